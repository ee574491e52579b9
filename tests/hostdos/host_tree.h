// A temporary host directory for the hostdos tests, mounted as drives, removed at the end.
#pragma once

#include "temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

class host_tree_test : public ::testing::Test {
  protected:
    qv::test::temp_dir dir{"hostdos-"};
    std::filesystem::path root = dir.path;

    void SetUp() override;
    void TearDown() override;

    // Writes `bytes` to the host file `relative` below root, creating its directories.
    void write_host(const std::filesystem::path& relative, std::string_view bytes) const;
    std::string read_host(const std::filesystem::path& relative) const;
    // Mounts `mounts` after replacing every "@" by the root directory; fails the test when refused.
    void mount(std::string_view mounts) const;
    std::string at_root(std::string_view mounts) const;
};
