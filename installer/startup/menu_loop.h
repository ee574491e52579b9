// The installation menu: message 39 shown again and again, one task per key, until Esc or X.
#pragma once

namespace qv::installer::startup {

constexpr const char* installer_version = "1.12";

[[noreturn]] void install_menu_loop();
[[noreturn]] void installer_exit();

} // namespace qv::installer::startup
