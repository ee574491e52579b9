// A fresh virtual PC per test, a trace recorded in a temporary file, and program ends caught.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_settings.h"

// The machine of a test: defaults unless the test changes `host` before calling start().
struct Machine : ::testing::Test {
    qv::platform::host_settings host{};
    void SetUp() override;
    void TearDown() override;
    void start(); // machine_reset(host)
};

// Thrown by the program-end hook so that a test sees the exit status.
struct program_ended {
    int exit_code = 0;
};
// Installs the hook for the lifetime of the object.
struct catch_program_end {
    catch_program_end();
    ~catch_program_end();
};

std::filesystem::path unique_temp_path(const char* stem);

struct temp_trace {
    std::filesystem::path path = unique_temp_path("qv-plat-trace-");
    temp_trace();
    ~temp_trace();
    std::vector<std::string> lines() const;
    std::vector<std::string> lines_starting(const std::string& prefix) const;
};

struct temp_directory {
    std::filesystem::path path = unique_temp_path("qv-plat-dir-");
    temp_directory();
    ~temp_directory();
    temp_directory(const temp_directory&) = delete;
    temp_directory& operator=(const temp_directory&) = delete;
    void write(const std::string& name, const std::string& bytes = "x") const;
};

std::string read_whole_file(const std::filesystem::path& path);
