#include "host_tree.h"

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
    ASSERT_TRUE(mount_drives(at_root(mounts), bad_token)) << bad_token;
}
