// A temporary host directory for the hostdos tests, mounted as drives, removed at the end.
#pragma once

#include "temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// DOS-side helpers over hostdos: the bytes of a text, a whole file read through a DOS name
// ("<not opened>" when it cannot be), text written to an open handle that is then closed, and
// every name a search finds.
std::span<const std::uint8_t> bytes_of(std::string_view text);
std::string read_dos(std::string_view path);
bool write_dos(int handle, std::string_view text);
std::vector<std::string> search_all(std::string_view pattern, int attribute = 0);
