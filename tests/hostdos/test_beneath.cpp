/*
 * Checks that opening a path relative to a directory descriptor reaches entries below that
 * directory and refuses paths or symbolic links that lead out of it. The fixture lays out a mount
 * directory beside a secret file, fills it with links that stay inside, leave, loop or dangle, and
 * opens the directory as the root for resolving. One table of cases then runs twice, through
 * openat2 and through the walk, so both must give the same entries and the same errno values.
 */
#include "hostdos/beneath.h"

#include "host_tree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv::hostdos;

namespace fs = std::filesystem;

namespace {

// Both ways of resolving beneath a root: the kernel's openat2 and the walk used without it.
class open_beneath_test : public host_tree_test, public ::testing::WithParamInterface<bool> {
  protected:
    // Stays -1 if SetUp stops early; TearDown still runs then, and closing -1 merely fails.
    int root_fd = -1;

    void SetUp() override {
        host_tree_test::SetUp();
        // This switch is shared by the whole process, so TearDown calls beneath_reset to keep the
        // choice from leaking into other tests.
        beneath.use_openat2 = GetParam();
        write_host("secret.txt", "secret");
        write_host("mount/a.txt", "a");
        write_host("mount/sub/b.txt", "b");
        // A relative target is resolved from the directory holding the link: "../a.txt" in
        // mount/sub stays inside mount, while "../../secret.txt" leaves it.
        const std::pair<const char*, std::string> links[] = {
            {"mount/sub/up", "../a.txt"},
            {"mount/sub/out", "../../secret.txt"},
            {"mount/abs", (root / "mount" / "a.txt").string()},
            {"mount/abs_out", (root / "secret.txt").string()},
            {"mount/dirlink", "sub"},
            {"mount/dirlink_slash", "sub/"},
            {"mount/file_slash", "a.txt/"},
            {"mount/outdir", ".."},
            {"mount/loop", "loop"},
            {"mount/chain1", "chain2"},
            {"mount/chain2", "sub/../a.txt"},
            {"mount/dangling_in", "sub/new_in.txt"},
            {"mount/dangling_out", "../new_out.txt"},
        };
        for (const auto& [link, target] : links) fs::create_symlink(target, root / link);
        root_fd = ::open((root / "mount").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(root_fd, 0);
    }

    void TearDown() override {
        ::close(root_fd);
        beneath_reset();
        host_tree_test::TearDown();
    }
};

// Compares device and inode, because the path opened and the path expected may spell the same
// entry differently.
bool same_entry(int fd, const fs::path& host) {
    struct stat opened {};
    struct stat expected {};
    return ::fstat(fd, &opened) == 0 && ::stat(host.c_str(), &expected) == 0 &&
           opened.st_dev == expected.st_dev && opened.st_ino == expected.st_ino;
}

TEST_P(open_beneath_test, reaches_only_entries_beneath_the_root) {
    struct open_case {
        const char* relative;
        int flags;
        const char* reached; // below root, or nullptr when refused
        int error;           // errno when refused
    };
    const int read = O_RDONLY | O_CLOEXEC;
    const int dir = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    const int create = O_WRONLY | O_CREAT | O_CLOEXEC;
    // Leaving the root gives EXDEV, and so does an absolute link even when its target lies inside,
    // as "abs" shows. Creating through a dangling link makes the target if that is inside. The
    // trailing slash in file_slash asks for a directory, hence ENOTDIR.
    const open_case cases[] = {
        {"a.txt", read, "mount/a.txt", 0},
        {"sub/b.txt", read, "mount/sub/b.txt", 0},
        {"sub/up", read, "mount/a.txt", 0},
        {"sub/../a.txt", read, "mount/a.txt", 0},
        {"dirlink/b.txt", read, "mount/sub/b.txt", 0},
        {"dirlink_slash/b.txt", read, "mount/sub/b.txt", 0},
        {"chain1", read, "mount/a.txt", 0},
        {".", dir, "mount", 0},
        {"", dir, "mount", 0},
        {"dirlink", dir, "mount/sub", 0},
        {"dirlink", O_PATH, "mount/sub", 0},
        {"sub/up", O_PATH, "mount/a.txt", 0},
        {"dangling_in", create, "mount/sub/new_in.txt", 0},
        {"..", dir, nullptr, EXDEV},
        {"sub/../../secret.txt", read, nullptr, EXDEV},
        {"sub/out", read, nullptr, EXDEV},
        {"sub/out", O_PATH, nullptr, EXDEV},
        {"abs", read, nullptr, EXDEV},
        {"abs_out", O_RDWR, nullptr, EXDEV},
        {"outdir", dir, nullptr, EXDEV},
        {"outdir/secret.txt", read, nullptr, EXDEV},
        {"dangling_out", create, nullptr, EXDEV},
        {"loop", read, nullptr, ELOOP},
        {"missing", read, nullptr, ENOENT},
        {"a.txt/x", read, nullptr, ENOTDIR},
        {"file_slash", read, nullptr, ENOTDIR},
    };
    for (const open_case& c : cases) {
        SCOPED_TRACE(c.relative);
        errno = 0;
        int fd = open_beneath(root_fd, c.relative, c.flags, 0644);
        // Saved at once, since later calls may change errno.
        int error = errno;
        if (c.reached == nullptr) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(error, c.error);
        } else {
            ASSERT_GE(fd, 0) << std::strerror(error);
            EXPECT_TRUE(same_entry(fd, root / c.reached));
        }
        if (fd >= 0) ::close(fd);
    }
    // The refused opens for writing must have left no trace outside mount. symlink_status does not
    // follow links, so even a dangling link at that name would be noticed.
    EXPECT_EQ(read_host("secret.txt"), "secret");
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "new_out.txt")));
}

INSTANTIATE_TEST_SUITE_P(kernel_and_walk, open_beneath_test, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "openat2" : "walk";
                         });

} // namespace
