// Round trips over every window-data file the suite holds (the disk's NOTE.WD and MENU.WD, the
// window-file fuzz seeds and the notes fuzz corpus): to JSON and back gives the file byte for
// byte when it is sound, and the file as the installer mends it when it is damaged; the
// importers' seeds make files that come back the same through JSON, and text through text.
#include "notes/json_notes.h"
#include "notes/markdown_notes.h"
#include "notes/note_io.h"
#include "notes/text_notes.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace qv::notes;
using qv::test::read_file;

namespace {

namespace fs = std::filesystem;

struct wd_sample {
    std::string name;
    std::string bytes;
};

std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Every window-data file: the disk's, and the seeds that hold one after their choice byte.
std::vector<wd_sample> window_data_samples() {
    std::vector<wd_sample> samples;
    for (const char* name : {"NOTE.WD", "MENU.WD"})
        samples.push_back({name, read_file(fs::path(QV_DISK_DIR) / name)});
    for (const fs::path& seed : files_in(QV_WINDOW_FILE_SEEDS))
        samples.push_back(
            {"fuzz_window_data/" + seed.filename().string(), read_file(seed).substr(1)});
    for (const fs::path& seed : files_in(QV_NOTES_SEEDS)) {
        const std::string bytes = read_file(seed);
        if (!bytes.empty() && bytes[0] == 3)
            samples.push_back({"fuzz_notes_import/" + seed.filename().string(), bytes.substr(1)});
    }
    return samples;
}

std::string through_json(const note_file& file) {
    note_file back;
    input_error error;
    EXPECT_TRUE(import_json(export_json(file), back, error)) << error.message;
    return window_data_file(back);
}

TEST(RoundTrips, WindowDataThroughJsonByteForByte) {
    const std::vector<wd_sample> samples = window_data_samples();
    ASSERT_GE(samples.size(), 6U);
    std::size_t sound = 0;
    for (const wd_sample& s : samples) {
        SCOPED_TRACE(s.name);
        ASSERT_FALSE(s.bytes.empty());
        const note_reading r = read_window_data(s.bytes);
        ASSERT_FALSE(r.refused) << r.refusal;
        const std::string mended = window_data_file(r.file);
        if (r.repairs.empty()) {
            ++sound;
            EXPECT_EQ(mended, s.bytes) << "a sound file is held unchanged";
        } else {
            EXPECT_NE(mended, s.bytes);
            EXPECT_TRUE(read_window_data(mended).repairs.empty()) << "mended once is sound";
        }
        EXPECT_EQ(through_json(r.file), mended);
    }
    EXPECT_GE(sound, 3U) << "the disk's files and the sound seeds";
}

TEST(RoundTrips, ImporterSeedsComeBackThroughJsonAndText) {
    std::size_t imported = 0;
    for (const fs::path& seed : files_in(QV_NOTES_SEEDS)) {
        SCOPED_TRACE(seed.filename().string());
        const std::string bytes = read_file(seed);
        ASSERT_FALSE(bytes.empty());
        const std::string input = bytes.substr(1);
        note_file file;
        input_error error;
        bool ok = false;
        if (bytes[0] == 0)
            ok = import_json(input, file, error);
        else if (bytes[0] == 1)
            ok = import_text(input, file, error);
        else if (bytes[0] == 2)
            ok = import_markdown(input, file, error);
        else
            continue;
        const bool meant_to_fail = seed.filename().string().find("refused") != std::string::npos;
        EXPECT_EQ(ok, !meant_to_fail) << error.line << ":" << error.column << " " << error.message;
        if (!ok) continue;
        ++imported;
        EXPECT_EQ(through_json(file), window_data_file(file));
        if (bytes[0] == 1) {
            note_file back;
            ASSERT_TRUE(import_text(export_text(file), back, error));
            EXPECT_EQ(window_data_file(back), window_data_file(file));
        }
    }
    EXPECT_GE(imported, 6U);
}

// The disk's notes are plain text the format holds: to text and back gives NOTE.WD itself.
TEST(RoundTrips, DiskNotesThroughText) {
    const std::string bytes = read_file(fs::path(QV_DISK_DIR) / "NOTE.WD");
    const note_reading r = read_window_data(bytes);
    ASSERT_FALSE(r.refused);
    note_file back;
    input_error error;
    ASSERT_TRUE(import_text(export_text(r.file), back, error)) << error.message;
    ASSERT_EQ(back.windows.size(), r.file.windows.size());
    for (std::size_t i = 0; i < back.windows.size(); ++i)
        EXPECT_EQ(back.windows[i].text, r.file.windows[i].text) << "window " << i + 1;
    note_file md_back;
    ASSERT_TRUE(import_markdown(export_markdown(r.file, "NOTE.WD"), md_back, error));
    EXPECT_EQ(window_data_file(md_back), bytes) << "Markdown keeps sizes and flags too";
}

} // namespace
