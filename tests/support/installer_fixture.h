// A fresh virtual PC and fresh installer state for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_settings.h"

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

// Records the platform trace of a test in a temporary file.
struct trace_capture {
    std::filesystem::path path;
    trace_capture();
    ~trace_capture();
    std::vector<std::string> lines() const;
    std::vector<std::string> lines_starting(const std::string& prefix) const;
};

// A temporary directory removed at the end of the test.
struct temp_dir {
    std::filesystem::path path;
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
};

void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);
