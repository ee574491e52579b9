// The engine's changes killed at every write to the image: the tool runs under strace, which
// kills it at the n-th pwrite64 or pwritev (n = 1, 2, ... until a run is no longer killed).
// The target and the hold file lie in different sectors of the root, and the note's hold file
// and its free name in one. After every kill fsck.fat finds at most lost clusters, the volume
// mounts, and every file the run changes is its old or its new contents, whole.
#include "fat_tools.h"
#include "fatimage/fat_image.h"
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>

using namespace qv::fatimage;
using qv::test::image_kind;

namespace {

namespace fs = std::filesystem;

const char* strace_path = "/usr/bin/strace";

std::string pattern(std::size_t count, std::uint8_t seed) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(seed + i * 7);
    return bytes;
}

// The file's contents, or nullopt when the volume has no such file.
std::optional<std::string> contents(fat_volume& v, const std::vector<std::string>& path) {
    fat_error error = fat_error::none;
    const int h = open_file(v, path, false, error);
    if (h < 0) return std::nullopt;
    std::string bytes(file_size(v, h), '\0');
    read_file(v, h, 0, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()}, error);
    close_file(v, h);
    return bytes;
}

class killed_rewrite_test : public ::testing::TestWithParam<image_kind> {};

TEST_P(killed_rewrite_test, leaves_old_or_new_files_and_at_most_lost_clusters) {
    if (::access(strace_path, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    const image_kind& kind = GetParam();
    const std::uint64_t offset = qv::test::volume_offset(kind);
    qv::test::temp_dir dir("qv-fat-kill-");
    const fs::path sound = dir.path / "sound.img";
    ASSERT_TRUE(qv::test::make_image(sound, kind));
    const std::string old_target = pattern(12000, 9);
    qv::test::write_file(dir.path / "t", old_target);
    qv::test::write_file(dir.path / "o", "old");
    ASSERT_EQ(qv::test::run_mtool("mcopy", sound, offset,
                                  {(dir.path / "t").string(), "::/Target file.txt"})
                  .exit_code,
              0);
    ASSERT_EQ(qv::test::run_mtool("mcopy", sound, offset, {(dir.path / "o").string(), "::/OLD.TXT"})
                  .exit_code,
              0);
    // Twenty files after the target put the hold file in another sector of the directory.
    std::vector<std::string> fillers;
    for (int i = 0; i < 20; ++i) {
        fillers.push_back((dir.path / ("F" + std::to_string(i))).string());
        qv::test::write_file(fillers.back(), "filler");
    }
    fillers.push_back("::/");
    ASSERT_EQ(qv::test::run_mtool("mcopy", sound, offset, fillers).exit_code, 0);
    const std::string partition = kind.partitioned ? "1" : "0";

    int kills = 0;
    for (const std::string call : {"pwrite64", "pwritev"}) {
        for (int n = 1; n < 500; ++n) {
            SCOPED_TRACE(call + " #" + std::to_string(n));
            const fs::path image = dir.path / "disk.img";
            fs::copy_file(sound, image, fs::copy_options::overwrite_existing);
            const auto r = qv::test::run_program_with_args(
                strace_path,
                {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                 "inject=" + call + ":signal=KILL:when=" + std::to_string(n), QV_FAT_REWRITE_TOOL,
                 image.string(), partition},
                {{"ASAN_OPTIONS", "detect_leaks=0"}});
            const auto check = qv::test::check_volume(image, offset);
            EXPECT_TRUE(check.exit_code == 0 || qv::test::fsck_found_only_lost_clusters(check.out))
                << check.out;
            fat_volume v;
            std::string cause;
            ASSERT_TRUE(mount_image(image, {true, kind.partitioned ? 1 : 0}, v, cause)) << cause;
            const auto target = contents(v, {"TARGET~1.TXT"});
            ASSERT_TRUE(target.has_value());
            EXPECT_TRUE(*target == old_target || *target == pattern(30000, 1))
                << target->size() << " bytes";
            const auto fresh = contents(v, {"NEW.TXT"});
            EXPECT_TRUE(!fresh || *fresh == pattern(9000, 2)) << fresh->size() << " bytes";
            const auto note = contents(v, {"QV", "NOTE.WD"});
            EXPECT_TRUE(!note || *note == pattern(5000, 3)) << note->size() << " bytes";
            const auto old = contents(v, {"OLD.TXT"});
            EXPECT_TRUE(!old || *old == "old");
            unmount_image(v);
            if (r.signal != SIGKILL) {
                ASSERT_EQ(r.exit_code, 0) << r.err;
                EXPECT_EQ(*target, pattern(30000, 1));
                EXPECT_FALSE(old.has_value());
                EXPECT_EQ(check.exit_code, 0) << check.out;
                const std::string listing = qv::test::run_mtool("mdir", image, offset, {"::/"}).out;
                EXPECT_NE(listing.find("Target file.txt"), std::string::npos) << listing;
                break;
            }
            ++kills;
        }
    }
    EXPECT_GE(kills, 10);
}

std::string kind_name(const ::testing::TestParamInfo<image_kind>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(kinds, killed_rewrite_test,
                         ::testing::Values(qv::test::image_kinds()[0], qv::test::image_kinds()[5],
                                           qv::test::image_kinds()[3]),
                         kind_name);

} // namespace
