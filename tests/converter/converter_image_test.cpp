// IR-TO-QV with C: a disk image: the reports read from C:\IR on the image and C:\QV\TEMP.WD
// written there, byte for byte the run on a directory drive (read back by mtools), fsck.fat
// clean; and an image another program holds refused before the run with its cause.
#include "converter_reports.h"
#include "fat_tools.h"
#include "held_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

using ConverterImageRun = converter_run_fixture;

const qv::test::image_kind c_kinds[] = {
    {"partitioned_fat16", 16, 34816, true, false},
    {"fat32", 32, 66 * 1024, false, false},
};

TEST_F(ConverterImageRun, WritesIntoTheImageWhatItWritesOnADirectory) {
    all_reports();
    const converter_result on_dir = run(answers("", "", "Y"));
    ASSERT_EQ(on_dir.status, 0) << on_dir.errors;
    const std::optional<std::string> expected = output();
    ASSERT_TRUE(expected.has_value());
    fs::remove(qv() / "TEMP.WD");
    for (const qv::test::image_kind& kind : c_kinds) {
        SCOPED_TRACE(kind.name);
        temp_dir images;
        const fs::path image = images.path / "c.img";
        ASSERT_TRUE(qv::test::make_image(image, kind));
        const std::uint64_t offset = qv::test::volume_offset(kind);
        ASSERT_TRUE(qv::test::put_tree(image, offset, root.path));
        const converter_result on_image =
            run(answers("", "", "Y"), {{"QV_DRIVES", "C=" + image.string()}});
        ASSERT_EQ(on_image.status, 0) << on_image.errors;
        EXPECT_EQ(on_image.console, on_dir.console);
        const auto written = qv::test::run_mtool("mtype", image, offset, {"::/QV/TEMP.WD"});
        ASSERT_EQ(written.exit_code, 0) << written.err;
        EXPECT_EQ(written.out, *expected);
        const std::string listing = qv::test::run_mtool("mdir", image, offset, {"-a", "::/"}).out;
        EXPECT_EQ(listing.find("HOLD"), std::string::npos) << listing;
        const auto check = qv::test::check_volume(image, offset);
        EXPECT_EQ(check.exit_code, 0) << check.out;
    }
}

// A full image is a full disk: the run fails as on one, the old output kept whole and no work
// file left on the image, which fsck.fat finds clean.
TEST_F(ConverterImageRun, AFullImageKeepsTheOldOutput) {
    std::string notes = notes_heading;
    while (notes.size() < 800 * 1024)
        notes += "Meeting with the planning group about the budget\n   Bring the figures\n\n";
    report("notes", notes);
    report("people", people_heading);
    report("schedule", schedule_heading);
    report("tasks", tasks_heading);
    write_file(qv() / "TEMP.WD", "an older output");
    temp_dir images;
    const fs::path image = images.path / "a.img";
    ASSERT_TRUE(qv::test::make_image(image, qv::test::image_kinds()[0]));
    ASSERT_TRUE(qv::test::put_tree(image, 0, root.path));
    const converter_result r = run(answers("", "", "Y"), {{"QV_DRIVES", "C=" + image.string()}});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.console.find("could not be written"), std::string::npos) << r.console;
    EXPECT_EQ(qv::test::run_mtool("mtype", image, 0, {"::/QV/TEMP.WD"}).out, "an older output");
    const std::string listing = qv::test::run_mtool("mdir", image, 0, {"-a", "::/", "::/QV"}).out;
    EXPECT_EQ(listing.find("$$$"), std::string::npos) << listing;
    const auto check = qv::test::check_volume(image, 0);
    EXPECT_EQ(check.exit_code, 0) << check.out;
}

TEST_F(ConverterImageRun, AnImageAnotherProgramHoldsIsRefusedNamingIt) {
    all_reports();
    const fs::path image = root.path / "c.img";
    ASSERT_TRUE(qv::test::make_image(image, {"fat16", 16, 32768, false, false}));
    ASSERT_TRUE(qv::test::put_tree(image, 0, root.path / "IR"));
    const qv::test::held_image holder(QV_IMAGE_HOLDER_BIN, image);
    ASSERT_TRUE(holder.held);
    const converter_result r = run(answers("", "", "Y"), {{"QV_DRIVES", "C=" + image.string()}});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors,
              "IR-TO-QV: QV_DRIVES: \"C=" + image.string() + "\": in use by another program\n");
}

} // namespace
