// A fresh virtual PC per test; temporary files, traces and program ends come from the shared
// test support.
#pragma once

#include <gtest/gtest.h>

#include "platform/dos.h" // program_end_hook
#include "platform/host_settings.h"
#include "program_end.h"
#include "temp_dir.h"
#include "trace_capture.h"

// The machine of a test: defaults unless the test changes `host` before calling start().
struct Machine : ::testing::Test {
    qv::platform::host_settings host{};
    void SetUp() override;
    void TearDown() override;
    void start(); // machine_reset(host)
};
