// The image engine against the FAT tools of the field, over every kind of image (FAT12 floppy,
// FAT12, FAT16 and FAT32, each on its own or behind a partition table): what mtools wrote is
// read back byte for byte, what the engine writes mtools reads back byte for byte, and fsck.fat
// finds the volume clean after every change.
#include "fat_tools.h"
#include "fatimage/fat_image.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <string>
#include <vector>

using namespace qv::fatimage;
using qv::test::image_kind;

namespace fs = std::filesystem;

namespace {

// Splits at backslashes and drops empty parts, so "\\QV\\BIG.BIN" gives {"QV", "BIG.BIN"} and a
// lone "\\" gives an empty list, the form in which list_directory is handed the root.
std::vector<std::string> parts_of(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // The last part has no backslash after it, so the loop leaves it here; a path ending in one
    // leaves nothing to add.
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// The DOS date of the host's today.
std::uint16_t today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so January 2027 arrives as 127 and 0 and is
    // passed on as 2027 and 1.
    return qv::formats::dos_date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// The same seed gives the same bytes on every run, since the standard fixes the output of mt19937;
// each 32-bit draw is cut to its low byte. The tests use different seeds so that one file's
// contents can't pass for another's.
std::string random_bytes(std::size_t count, unsigned seed) {
    std::mt19937 gen(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(gen());
    return bytes;
}

// Each test gets its own directory and a new image. The mtools helpers open the image file
// directly, so tests call them before mount() or after unmount_image(), and not while the engine
// holds the volume.
class fat_image_test : public ::testing::TestWithParam<image_kind> {
  protected:
    // Must stay declared before image, whose initializer reads dir.path; members are built in
    // order of declaration.
    qv::test::temp_dir dir{"qv-fat-"};
    fs::path image = dir.path / "disk.img";
    fat_volume volume;

    void SetUp() override { ASSERT_TRUE(qv::test::make_image(image, GetParam())); }
    // gtest calls this even when an assertion ended the test early. Most tests have already
    // unmounted by then, so unmounting a volume that is not mounted has to be harmless.
    void TearDown() override { unmount_image(volume); }

    std::uint64_t offset() const { return qv::test::volume_offset(GetParam()); }

    // A failed assertion in here only returns from this helper; the test body goes on. The second
    // option stays 0 for the partitioned kinds too, so the engine has to find the volume behind
    // the table by itself.
    void mount(bool read_only = false) {
        std::string cause;
        ASSERT_TRUE(mount_image(image, {read_only, 0}, volume, cause)) << cause;
    }

    // Puts a host file into the image with mcopy.
    void mcopy_in(const std::string& name, const std::string& bytes, const std::string& to) {
        const fs::path host = dir.path / name;
        qv::test::write_file(host, bytes);
        // The "::" prefix marks a path as lying in the image, so the host file is the source and
        // the image path the destination.
        const auto r = qv::test::run_mtool("mcopy", image, offset(), {host.string(), "::" + to});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }

    std::string mtype(const std::string& path) {
        const auto r = qv::test::run_mtool("mtype", image, offset(), {"::" + path});
        // ASSERT_EQ returns without a value and so can't be used in a function that returns a
        // string; a failure is recorded and the output is returned all the same.
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.out;
    }

    std::string mdir(const std::string& path) {
        // With -a hidden files are listed too.
        const auto r = qv::test::run_mtool("mdir", image, offset(), {"-a", "::" + path});
        return r.out;
    }

    // Unmounts first, so that fsck.fat judges the image as the engine leaves it on closing. A test
    // that wants to go on with the volume must call mount() again.
    void expect_clean() {
        unmount_image(volume);
        const auto r = qv::test::check_volume(image, offset());
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    }

    // Creates the file, or empties it if it exists, and writes everything in one call at offset 0.
    // With empty bytes the write has to return 0 and the file must still be there after the close.
    void write_whole(const std::string& path, const std::string& bytes) {
        fat_error error = fat_error::none;
        const int h = create_file(volume, parts_of(path), error);
        // Handles count from 0, so only a negative value means failure.
        ASSERT_GE(h, 0) << describe(error);
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        ASSERT_EQ(write_file(volume, h, 0, {data, bytes.size()}, error),
                  static_cast<long>(bytes.size()))
            << describe(error);
        ASSERT_EQ(close_file(volume, h), fat_error::none);
    }

    std::string read_whole(const std::string& path) {
        fat_error error = fat_error::none;
        const int h = open_file(volume, parts_of(path), false, error);
        EXPECT_GE(h, 0) << describe(error);
        // The error's text comes back in place of the contents, so the caller's comparison fails
        // and shows the reason.
        if (h < 0) return "<" + std::string(describe(error)) + ">";
        // The size is taken from the open handle, and the single read below has to fill all of it.
        std::string bytes(file_size(volume, h), '\0');
        const long got = read_file(
            volume, h, 0, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()}, error);
        EXPECT_EQ(got, static_cast<long>(bytes.size()));
        close_file(volume, h);
        return bytes;
    }

    // The volume's bytes at `at` from its start.
    std::vector<std::uint8_t> volume_bytes(std::uint64_t at, std::size_t count) {
        return qv::test::read_image_bytes(image, offset() + at, count);
    }
};

// gtest adds this to the name of each test, so the kinds need names that are not empty, not
// repeated and free of punctuation.
std::string kind_name(const ::testing::TestParamInfo<image_kind>& info) {
    return info.param.name;
}

TEST_P(fat_image_test, reads_what_mtools_wrote) {
    // Even with clusters of 64 KB these 153600 bytes need three, so reading them back has to
    // follow a chain through the FAT.
    const std::string big = random_bytes(150 * 1024, 1);
    const std::string small = "small file\r\n";
    mcopy_in("big.bin", big, "/BIG.BIN");
    mcopy_in("small.txt", small, "/small.txt");
    // One call makes both directories, and the parent has to come first.
    ASSERT_EQ(qv::test::run_mtool("mmd", image, offset(), {"::/SUB", "::/SUB/DEEPER"}).exit_code,
              0);
    mcopy_in("inner.dat", small + small, "/SUB/DEEPER/INNER.DAT");
    mcopy_in("long.txt", "long name", "/A long file name.text");
    mcopy_in("hidden.sys", "hidden", "/HIDDEN.SYS");
    ASSERT_EQ(qv::test::run_mtool("mattrib", image, offset(), {"+h", "::/HIDDEN.SYS"}).exit_code,
              0);
    mount(true);

    EXPECT_EQ(read_whole("\\BIG.BIN"), big);
    EXPECT_EQ(read_whole("\\SMALL.TXT"), small);
    EXPECT_EQ(read_whole("\\SUB\\DEEPER\\INNER.DAT"), small + small);
    // The short name drops the spaces, turns to upper case, keeps six characters and adds ~1, and
    // the extension is cut to three: "A long file name.text" becomes ALONGF~1.TEX.
    EXPECT_EQ(read_whole("\\ALONGF~1.TEX"), "long name") << "a long-named file by its short name";

    std::vector<fat_entry_info> root;
    ASSERT_EQ(list_directory(volume, {}, root), fat_error::none);
    std::vector<std::string> names;
    for (const auto& e : root) names.push_back(e.name);
    // The listing keeps the order of the directory's entries, here the order in which mtools added
    // them. The indexes below rely on it: 0 is BIG.BIN, 2 is SUB and 4 is HIDDEN.SYS.
    EXPECT_EQ(names, (std::vector<std::string>{"BIG.BIN", "SMALL.TXT", "SUB", "ALONGF~1.TEX",
                                               "HIDDEN.SYS"}))
        << "the volume label is no entry";
    EXPECT_TRUE(root[2].is_directory());
    EXPECT_EQ(root[0].size, big.size());
    EXPECT_NE(root[4].attributes & qv::formats::attr_hidden, 0) << "hidden files listed as hidden";

    fat_entry_info info;
    // A missing last part is not_found; an earlier part that is missing, or is a file, is
    // path_not_found.
    EXPECT_EQ(stat_path(volume, parts_of("\\SUB\\NONE"), info), fat_error::not_found);
    EXPECT_EQ(stat_path(volume, parts_of("\\NONE\\X"), info), fat_error::path_not_found);
    EXPECT_EQ(stat_path(volume, parts_of("\\BIG.BIN\\X"), info), fat_error::path_not_found);
    fat_error error = fat_error::none;
    EXPECT_LT(open_file(volume, parts_of("\\SUB"), false, error), 0);
    EXPECT_EQ(error, fat_error::is_directory);
}

TEST_P(fat_image_test, mtools_reads_what_the_engine_wrote) {
    mount();
    const std::uint64_t free_before = free_bytes(volume);
    // The 7 extra bytes leave the last cluster partly filled, so the end of the file must come
    // from its size and not from its chain.
    const std::string big = random_bytes(200 * 1024 + 7, 2);
    ASSERT_EQ(make_directory(volume, parts_of("\\QV")), fat_error::none);
    ASSERT_EQ(make_directory(volume, parts_of("\\QV\\NOTES")), fat_error::none);
    write_whole("\\QV\\BIG.BIN", big);
    write_whole("\\QV\\NOTES\\EMPTY.WD", "");
    // The day is read before the write and again in the check, so a midnight between the two
    // doesn't fail the test.
    const std::uint16_t today_before = today();
    write_whole("\\ROOT.TXT", "in the root\r\n");
    fat_entry_info stamped;
    ASSERT_EQ(stat_path(volume, parts_of("\\ROOT.TXT"), stamped), fat_error::none);
    EXPECT_TRUE(stamped.date == today_before || stamped.date == today())
        << "dated by the host clock: " << stamped.date;
    // Strictly less, because space goes in whole clusters and the directories take some as well:
    // with 512-byte clusters the 204807 bytes of big alone use 401 clusters, or 205312 bytes.
    EXPECT_LT(free_bytes(volume), free_before - big.size());
    EXPECT_EQ(read_whole("\\QV\\BIG.BIN"), big);

    // Many files grow a directory past its first cluster.
    for (int i = 0; i < 80; ++i)
        write_whole("\\QV\\NOTES\\N" + std::to_string(i) + ".WD", std::to_string(i));
    unmount_image(volume);

    EXPECT_EQ(mtype("/QV/BIG.BIN"), big);
    EXPECT_EQ(mtype("/ROOT.TXT"), "in the root\r\n");
    // N79.WD comes after ".", "..", EMPTY.WD and 79 others. At 32 bytes an entry it starts 2624
    // bytes into the directory, in its sixth 512-byte sector.
    EXPECT_EQ(mtype("/QV/NOTES/N79.WD"), "79");
    // mdir pads the name to eight characters and prints no dot; the 0 is the size.
    EXPECT_NE(mdir("/QV/NOTES").find("EMPTY    WD          0"), std::string::npos)
        << mdir("/QV/NOTES");
    expect_clean();
}

TEST_P(fat_image_test, the_engine_reads_back_what_it_wrote_in_pieces) {
    mount();
    fat_error error = fat_error::none;
    const int h = create_file(volume, parts_of("\\PIECES"), error);
    ASSERT_GE(h, 0);
    const std::string bytes = random_bytes(70000, 3);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // 777 is odd, so the pieces start at shifting places within a sector and often cross into the
    // next. The 90 full pieces cover 69930 bytes and the last one holds 70.
    for (std::size_t at = 0; at < bytes.size(); at += 777)
        ASSERT_EQ(write_file(volume, h, at,
                             {data + at, std::min<std::size_t>(777, bytes.size() - at)}, error),
                  static_cast<long>(std::min<std::size_t>(777, bytes.size() - at)));
    // A write past the end leaves zeros in the gap.
    ASSERT_EQ(write_file(volume, h, 80000, {data, 10}, error), 10);
    ASSERT_EQ(close_file(volume, h), fat_error::none);
    const std::string back = read_whole("\\PIECES");
    ASSERT_EQ(back.size(), 80010u);
    EXPECT_EQ(back.substr(0, 70000), bytes);
    // The gap must read as zeros, and not as whatever its clusters held before.
    EXPECT_EQ(back.substr(70000, 10000), std::string(10000, '\0'));
    EXPECT_EQ(back.substr(80000), bytes.substr(0, 10));

    // Truncated, then emptied by a create.
    const int t = open_file(volume, parts_of("\\PIECES"), true, error);
    // 5000 is no multiple of 512, so the cut falls inside a cluster: that one stays, and those
    // after it must be freed, or fsck.fat would report them as lost.
    ASSERT_EQ(truncate_file(volume, t, 5000), fat_error::none);
    ASSERT_EQ(close_file(volume, t), fat_error::none);
    EXPECT_EQ(read_whole("\\PIECES"), bytes.substr(0, 5000));
    unmount_image(volume);
    EXPECT_EQ(mtype("/PIECES"), bytes.substr(0, 5000));
    expect_clean();
    mount();
    // Creating over an existing file empties it, and its old clusters have to go back to the free
    // ones.
    write_whole("\\PIECES", "");
    EXPECT_EQ(read_whole("\\PIECES"), "");
    expect_clean();
}

TEST_P(fat_image_test, a_replace_keeps_the_long_name_of_its_target_and_a_delete_leaves_none) {
    // The order of these three copies matters: all three names shorten to LONGNA, so they become
    // LONGNA~1.TXT, LONGNA~2.TXT and LONGNA~3.TXT, the names the engine calls below use.
    mcopy_in("l1.txt", "old contents", "/Long Name Kept.txt");
    mcopy_in("l2.txt", "to delete", "/Long Name Gone.txt");
    mcopy_in("l3.txt", "to rename", "/Long Name Renamed.txt");
    mount();
    write_whole("\\HOLD$$$$", "new contents, longer than before");
    // The replace names its target by the short name; the new contents must end up under the
    // target's entry, and the hold file's own name must be gone.
    ASSERT_EQ(replace_file(volume, parts_of("\\HOLD$$$$"), parts_of("\\LONGNA~1.TXT")),
              fat_error::none);
    EXPECT_EQ(read_whole("\\LONGNA~1.TXT"), "new contents, longer than before");
    fat_entry_info info;
    EXPECT_EQ(stat_path(volume, parts_of("\\HOLD$$$$"), info), fat_error::not_found);
    ASSERT_EQ(delete_file(volume, parts_of("\\LONGNA~2.TXT")), fat_error::none);
    // The new name has no long form, so the entries that held the old long name have to go with
    // the rename.
    ASSERT_EQ(rename_entry(volume, parts_of("\\LONGNA~3.TXT"), parts_of("\\SHORT.TXT")),
              fat_error::none);
    unmount_image(volume);

    // Long-name entries carry a checksum of the short name they belong to, so this lookup works
    // only if the target kept its short name as well.
    EXPECT_EQ(mtype("/Long Name Kept.txt"), "new contents, longer than before");
    const std::string listing = mdir("/");
    EXPECT_EQ(listing.find("Long Name Gone"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("Long Name Renamed"), std::string::npos) << listing;
    EXPECT_EQ(mtype("/SHORT.TXT"), "to rename");
    expect_clean();
}

TEST_P(fat_image_test, a_replace_puts_the_finished_file_in_place_across_directories_and_sectors) {
    mount();
    ASSERT_EQ(make_directory(volume, parts_of("\\QV")), fat_error::none);
    // The target far from the hold file: another sector of the same directory.
    for (int i = 0; i < 20; ++i) write_whole("\\QV\\F" + std::to_string(i), "x");
    write_whole("\\QV\\TARGET", random_bytes(9000, 4));
    // F3 is the sixth entry after "." and "..", and TARGET the 23rd. A 512-byte sector holds 16
    // entries, so deleting F3 frees a slot in the first sector that the hold file can take, while
    // TARGET lies in the second.
    write_whole("\\QV\\F3", "");
    ASSERT_EQ(delete_file(volume, parts_of("\\QV\\F3")), fat_error::none);
    const std::string fresh = random_bytes(12345, 5);
    write_whole("\\QV\\HOLD$$$$", fresh);
    ASSERT_EQ(replace_file(volume, parts_of("\\QV\\HOLD$$$$"), parts_of("\\QV\\TARGET")),
              fat_error::none);
    // To a free name in another directory.
    write_whole("\\HOLD$$$$", "moved");
    // Nothing exists under the target name, so this replace amounts to a move from the root into
    // QV.
    ASSERT_EQ(replace_file(volume, parts_of("\\HOLD$$$$"), parts_of("\\QV\\NEW")), fat_error::none);
    EXPECT_EQ(read_whole("\\QV\\TARGET"), fresh);
    unmount_image(volume);
    EXPECT_EQ(mtype("/QV/TARGET"), fresh);
    EXPECT_EQ(mtype("/QV/NEW"), "moved");
    expect_clean();
}

TEST_P(fat_image_test, a_file_deleted_or_replaced_while_open_keeps_its_clusters_until_closed) {
    mount();
    const std::string old_bytes = random_bytes(5000, 6);
    write_whole("\\OPEN", old_bytes);
    fat_error error = fat_error::none;
    // This handle stays open across the replace below and must go on reading the old contents,
    // while the name already leads to the new ones.
    const int h = open_file(volume, parts_of("\\OPEN"), false, error);
    ASSERT_GE(h, 0);
    write_whole("\\HOLD$$$$", "replacement");
    ASSERT_EQ(replace_file(volume, parts_of("\\HOLD$$$$"), parts_of("\\OPEN")), fat_error::none);
    write_whole("\\OTHER", random_bytes(20000, 7)); // would reuse freed clusters
    std::string seen(old_bytes.size(), '\0');
    EXPECT_EQ(
        read_file(volume, h, 0, {reinterpret_cast<std::uint8_t*>(seen.data()), seen.size()}, error),
        static_cast<long>(old_bytes.size()));
    EXPECT_EQ(seen, old_bytes);
    // Only now may the old clusters be freed. If the close left them allocated, expect_clean would
    // find them as lost clusters.
    ASSERT_EQ(close_file(volume, h), fat_error::none);
    EXPECT_EQ(read_whole("\\OPEN"), "replacement");
    expect_clean();
}

TEST_P(fat_image_test, refusals_leave_the_volume_as_it_was) {
    mcopy_in("ro.txt", "read-only", "/RO.TXT");
    ASSERT_EQ(qv::test::run_mtool("mattrib", image, offset(), {"+r", "::/RO.TXT"}).exit_code, 0);
    mount();
    fat_error error = fat_error::none;
    struct refusal {
        const char* what;
        fat_error got;
        fat_error expected;
    };
    write_whole("\\FILE", "file");
    ASSERT_EQ(make_directory(volume, parts_of("\\DIR")), fat_error::none);
    ASSERT_EQ(make_directory(volume, parts_of("\\DIR2")), fat_error::none);
    // Each of these calls reports through the same variable, so its error is copied before the
    // next call overwrites it.
    const int opened = open_file(volume, parts_of("\\RO.TXT"), true, error);
    const fat_error open_error = error;
    const int created = create_file(volume, parts_of("\\RO.TXT"), error);
    const fat_error create_error = error;
    const int created_new = create_new_file(volume, parts_of("\\FILE"), error);
    const fat_error create_new_error = error;
    // The rows run from top to bottom while the array is built, before any result is checked.
    // \FILE is the source in three of them, so each refusal must leave it in place for the next. A
    // call that wrongly succeeds yields none, which matches no expected value. TOOLONGNAME is
    // refused because its 11 letters exceed the eight of a short name.
    const refusal refusals[] = {
        {"read-only file opened for writing", opened < 0 ? open_error : fat_error::none,
         fat_error::access_denied},
        {"read-only file emptied", created < 0 ? create_error : fat_error::none,
         fat_error::access_denied},
        {"existing file made new", created_new < 0 ? create_new_error : fat_error::none,
         fat_error::exists},
        {"read-only file deleted", delete_file(volume, parts_of("\\RO.TXT")),
         fat_error::access_denied},
        {"read-only file replaced", replace_file(volume, parts_of("\\FILE"), parts_of("\\RO.TXT")),
         fat_error::access_denied},
        {"directory deleted as a file", delete_file(volume, parts_of("\\DIR")),
         fat_error::is_directory},
        {"directory made twice", make_directory(volume, parts_of("\\DIR")), fat_error::exists},
        {"rename onto an existing name",
         rename_entry(volume, parts_of("\\FILE"), parts_of("\\RO.TXT")), fat_error::exists},
        {"directory moved to another",
         rename_entry(volume, parts_of("\\DIR"), parts_of("\\DIR2\\X")), fat_error::access_denied},
        {"rename into a file", rename_entry(volume, parts_of("\\FILE"), parts_of("\\FILE\\X")),
         fat_error::path_not_found},
        {"invalid name", make_directory(volume, parts_of("\\TOOLONGNAME")), fat_error::bad_name},
        {"missing file deleted", delete_file(volume, parts_of("\\NONE")), fat_error::not_found},
    };
    for (const refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.got, r.expected) << describe(r.got);
    }
    EXPECT_EQ(read_whole("\\RO.TXT"), "read-only");
    expect_clean();
}

TEST_P(fat_image_test, a_read_only_mount_refuses_every_change) {
    mcopy_in("f.txt", "kept", "/F.TXT");
    // Reads from the start of the image file and not from the volume's offset, so a partition
    // table is compared too. The count is an upper limit of 1 GiB.
    const std::vector<std::uint8_t> before = qv::test::read_image_bytes(image, 0, 1u << 30);
    mount(true);
    fat_error error = fat_error::none;
    EXPECT_LT(create_file(volume, parts_of("\\NEW"), error), 0);
    EXPECT_EQ(error, fat_error::write_protected);
    EXPECT_LT(open_file(volume, parts_of("\\F.TXT"), true, error), 0);
    EXPECT_EQ(error, fat_error::write_protected);
    EXPECT_EQ(delete_file(volume, parts_of("\\F.TXT")), fat_error::write_protected);
    EXPECT_EQ(make_directory(volume, parts_of("\\D")), fat_error::write_protected);
    EXPECT_EQ(rename_entry(volume, parts_of("\\F.TXT"), parts_of("\\G.TXT")),
              fat_error::write_protected);
    EXPECT_EQ(read_whole("\\F.TXT"), "kept");
    unmount_image(volume);
    // Compared after the unmount, so a write made while mounting, reading or closing would show
    // here as well.
    EXPECT_EQ(qv::test::read_image_bytes(image, 0, 1u << 30), before);
}

TEST_P(fat_image_test, a_full_disk_takes_what_fits_and_stays_sound) {
    mount();
    fat_error error = fat_error::none;
    const int h = create_file(volume, parts_of("\\FILL"), error);
    ASSERT_GE(h, 0);
    // Taken after the file is created, so that anything its directory entry cost is already
    // counted and the file's data can use all of the room.
    const std::uint64_t room = free_bytes(volume);
    const std::string chunk = random_bytes(1 << 20, 8);
    std::uint64_t written = 0;
    long put = 0;
    // Ends at the first write that takes less than a full chunk. With 1.5 MiB free, the first
    // takes 1048576 bytes and the second 524288. The 4 GiB bound stops the loop if the disk never
    // fills.
    do {
        put =
            write_file(volume, h, written,
                       {reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()}, error);
        ASSERT_GE(put, 0);
        written += static_cast<std::uint64_t>(put);
    } while (put == static_cast<long>(chunk.size()) && written < (1ull << 32));
    // A write that fits only in part returns the count it stored and sets the error too, so both
    // have to be looked at.
    EXPECT_EQ(error, fat_error::disk_full);
    EXPECT_EQ(written, room);
    EXPECT_EQ(free_bytes(volume), 0u);
    ASSERT_EQ(close_file(volume, h), fat_error::none);
    // A new directory needs a cluster of its own for "." and "..", so it fails even where the root
    // still has a free entry.
    EXPECT_EQ(make_directory(volume, parts_of("\\D")), fat_error::disk_full);
    unmount_image(volume);
    expect_clean();
    mount();
    ASSERT_EQ(delete_file(volume, parts_of("\\FILL")), fat_error::none);
    // Deleting the file has to give back every cluster it took.
    EXPECT_EQ(free_bytes(volume), room);
    expect_clean();
}

TEST_P(fat_image_test, a_writable_mount_holds_the_image_against_every_other) {
    mount();
    fat_volume other;
    std::string cause;
    // Both mounts are made by this one process, so the hold must belong to the mount and not to
    // the process.
    EXPECT_FALSE(mount_image(image, {false, 0}, other, cause));
    EXPECT_EQ(cause, "in use by another program");
    EXPECT_FALSE(mount_image(image, {true, 0}, other, cause));
    unmount_image(volume);
    // Readers share it; a writer waits for them all.
    ASSERT_TRUE(mount_image(image, {true, 0}, volume, cause)) << cause;
    ASSERT_TRUE(mount_image(image, {true, 0}, other, cause)) << cause;
    fat_volume writer;
    // Two readers are mounted at this point, and a writer is refused while they hold the image.
    EXPECT_FALSE(mount_image(image, {false, 0}, writer, cause));
    unmount_image(other);
}

// Runs each test above once for every kind of image.
INSTANTIATE_TEST_SUITE_P(kinds, fat_image_test, ::testing::ValuesIn(qv::test::image_kinds()),
                         kind_name);

} // namespace
