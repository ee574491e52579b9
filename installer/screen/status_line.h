// The installer title on the status line.
#pragma once

constexpr const char* installer_title = " QUORVEL Installation - Select menu letter";

void show_status_line();
