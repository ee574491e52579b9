/*
 * Prepares a temporary host directory as DOS drives and gives tests short ways to reach it from
 * both sides. A test writes host files below root, mounts them with a text in which "@" stands for
 * root, then reads, writes or searches through DOS names. Open files and drives are state shared
 * by the whole process, so both are reset before and after each test.
 */
#include "host_tree.h"

#include <array>

#include "hostdos/dos_files.h"
#include "hostdos/drives.h"

using namespace qv::hostdos;

namespace fs = std::filesystem;

void host_tree_test::SetUp() {
    ASSERT_FALSE(root.empty());
    dos_files_reset();
    drives_reset();
}

void host_tree_test::TearDown() {
    dos_files_reset();
    drives_reset();
}

void host_tree_test::write_host(const fs::path& relative, std::string_view bytes) const {
    qv::test::write_file(root / relative, bytes);
}

std::string host_tree_test::read_host(const fs::path& relative) const {
    return qv::test::read_file(root / relative);
}

std::string host_tree_test::at_root(std::string_view mounts) const {
    std::string text;
    for (char c : mounts) {
        if (c == '@') {
            text += root.string();
        } else {
            text += c;
        }
    }
    return text;
}

void host_tree_test::mount(std::string_view mounts) const {
    std::string bad_token;
    // A failed ASSERT leaves only this helper; the calling test is marked failed but runs on.
    ASSERT_TRUE(mount_drives(at_root(mounts), bad_token)) << bad_token;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string read_dos(std::string_view path) {
    int handle = dos_open(path, dos_open_mode::read);
    if (handle < 0) return "<not opened>";
    std::string text;
    std::array<std::uint8_t, 64> chunk{};
    // A result of 0 or below ends the loop, so a read error returns the text gathered so far.
    long got = 0;
    while ((got = dos_read(handle, chunk)) > 0) text.append(chunk.begin(), chunk.begin() + got);
    dos_close(handle);
    return text;
}

bool write_dos(int handle, std::string_view text) {
    // A short write counts as failure, and the handle is closed either way.
    bool written =
        handle >= 0 && dos_write(handle, bytes_of(text)) == static_cast<long>(text.size());
    if (handle >= 0) dos_close(handle);
    return written;
}

std::vector<std::string> search_all(std::string_view pattern, int attribute) {
    std::vector<std::string> names;
    dos_search search;
    std::string name;
    for (bool found = dos_find_first(pattern, attribute, search, name); found;
         found = dos_find_next(search, name)) {
        names.push_back(name);
    }
    return names;
}
