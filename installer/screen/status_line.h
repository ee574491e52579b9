// The installer title on the status line.
#pragma once

namespace qv::installer::screen {

constexpr const char* installer_title = " QUORVEL Installation - Select menu letter";

void show_status_line();

} // namespace qv::installer::screen
