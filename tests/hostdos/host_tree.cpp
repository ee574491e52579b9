#include "host_tree.h"

#include "hostdos/dos_files.h"
#include "hostdos/drives.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace qv::hostdos;

namespace fs = std::filesystem;

void host_tree_test::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "hostdos-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    dos_files_reset();
    drives_reset();
}

void host_tree_test::TearDown() {
    dos_files_reset();
    drives_reset();
    std::error_code error;
    fs::remove_all(root, error);
}

void host_tree_test::write_host(const fs::path& relative, std::string_view bytes) const {
    fs::path path = root / relative;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string host_tree_test::read_host(const fs::path& relative) const {
    std::ifstream in(root / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
