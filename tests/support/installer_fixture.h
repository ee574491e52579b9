// A fresh virtual PC and fresh installer state for each test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/host_settings.h"
#include "program_end.h"
#include "temp_dir.h"
#include "trace_capture.h"

namespace qv::test {

// Builds the machine from `host` (front end none, virtual time) and resets every module of the
// installer. Tests push keys with keyboard_push.
void reset_installer(const qv::platform::host_settings& host = qv::platform::host_settings{});
// The same with drive C: mounted on `dir` (mount options such as ",ro" or ",free=8" appended)
// and the data directory at its root, C:\.
void reset_installer_on_drive(const std::filesystem::path& dir, const std::string& options = "",
                              std::uint16_t ems_pages = 0);

// Character and attribute of a screen cell (1-based).
std::uint8_t cell_char(int row, int column);
std::uint8_t cell_attr(int row, int column);
// The characters of a screen row from `column` on, `count` of them.
std::string row_text(int row, int column = 1, int count = 80);

} // namespace qv::test
