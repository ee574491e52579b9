/*
 * Pins the installer's two built-in settings records to values written out by hand, once by raw
 * byte offset and once by field name. The sparse word lists are expanded into full byte images,
 * and both the records returned by the builtin functions and the shared settings object after
 * settings_reset() are compared with them. The named tables go through the header's own offsets
 * instead. A deliberate change of a default has to be made in the offset list and, if the field is
 * named, in the table as well.
 */
#include "store/settings_records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using namespace qv::installer::store;

namespace {

// The offset counts bytes from the start of the record, and the word fills that byte and the next.
// Entries must lie at least 2 apart, or the later one in the list overwrites part of the earlier.
struct word_at {
    std::size_t offset;
    std::uint16_t value;
};

// The records as the installer writes them when no settings file was read, written out by
// offset on purpose: a renamed or mistyped field in the defaults tables must show here.
const std::vector<word_at> expected_local = {
    {2, 101},  {4, 500},  {6, 5},   {10, 38},  {12, 10},   {18, 26518}, {30, 4},   {32, 4},
    {34, 5},   {38, 66},  {42, 7},  {46, 25},  {66, 7},    {68, 7},     {70, 15},  {72, 15},
    {74, 7},   {76, 7},   {78, 7},  {80, 120}, {82, 11},   {84, 120},   {86, 112}, {90, 7},
    {92, 8},   {94, 119}, {96, 7},  {98, 15},  {102, 1},   {104, 2},    {106, 3},  {108, 4},
    {110, 10}, {116, 1},  {118, 1}, {120, 1},  {122, 100}, {124, 1},    {126, 1},
};

// The last entry fills bytes 236 and 237, so the rest of the 398-byte record, from byte 238 on, is
// expected to be 0.
const std::vector<word_at> expected_global = {
    {6, 1},     {8, 1},     {10, 1},    {12, 1},   {14, 1},      {16, 7181}, {18, 226}, {20, 30000},
    {28, 3000}, {30, 1000}, {32, 1745}, {34, 1},   {36, 20},     {48, 1},    {52, 1},   {54, 1},
    {56, 1},    {64, 32},   {66, 78},   {68, 19},  {70, 1},      {72, 1},    {74, 1},   {76, 176},
    {78, 46},   {80, 254},  {82, 1},    {84, 3},   {86, 2},      {88, 1},    {100, 1},  {102, 1},
    {104, 1},   {106, 1},   {108, 10},  {110, 13}, {114, 30451}, {116, 27},  {118, 1},  {120, 1},
    {122, 20},  {124, 131}, {128, 1},   {130, 1},  {132, 1},     {134, 250}, {136, 10}, {138, 1},
    {142, 27},  {144, 50},  {152, 10},  {154, 10}, {156, 3},     {158, 1},   {160, 2},  {164, 1},
    {168, 2},   {170, 10},  {174, 60},  {176, 42}, {178, 46},    {180, 112}, {182, 64}, {202, 1},
    {204, 13},  {206, 126}, {208, 1},   {210, 2},  {212, 10},    {214, 500}, {216, 1},  {218, 1},
    {228, 1},   {230, 1},   {232, 2},   {234, 10}, {236, 100},
};

// Every other byte is 0; words are little-endian.
std::vector<std::uint8_t> expected_bytes(std::size_t size, const std::vector<word_at>& words) {
    std::vector<std::uint8_t> bytes(size, 0);
    for (const auto& w : words) {
        // Low byte first: 500 at offset 4 gives 244 in byte 4 and 1 in byte 5, as 1 * 256 + 244 =
        // 500. at() throws for an offset past the record, so a bad table entry fails the test
        // instead of writing outside the vector.
        bytes.at(w.offset) = static_cast<std::uint8_t>(w.value % 256);
        bytes.at(w.offset + 1) = static_cast<std::uint8_t>(w.value / 256);
    }
    return bytes;
}

template <std::size_t N>
void expect_same_bytes(const std::array<std::uint8_t, N>& record,
                       const std::vector<std::uint8_t>& expected) {
    // Ends this helper when the sizes differ, since the loop would then index past the end of the
    // expected bytes. It returns from the helper alone, so the caller still goes on to its next
    // record.
    ASSERT_EQ(record.size(), expected.size());
    for (std::size_t at = 0; at < N; ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(record[at], expected[at]);
    }
}

TEST(SettingsRecords, BuiltInRecordsHoldTheirDefaultsByteForByte) {
    {
        SCOPED_TRACE("local");
        expect_same_bytes(builtin_local_record(), expected_bytes(138, expected_local));
    }
    {
        SCOPED_TRACE("global");
        expect_same_bytes(builtin_global_record(), expected_bytes(398, expected_global));
    }
}

TEST(SettingsRecords, ResetPutsTheBuiltInRecordsAndNameInPlace) {
    // Junk goes into the fields first, so that a byte the reset fails to write is seen as 0x55 or
    // 'X' and not mistaken for a default left over from start-up.
    settings.local.fill(0x55);
    settings.global.fill(0x55);
    settings.local_is_new = true;
    settings.settings_name.fill('X');
    settings_reset();
    {
        SCOPED_TRACE("local");
        expect_same_bytes(settings.local, expected_bytes(138, expected_local));
    }
    {
        SCOPED_TRACE("global");
        expect_same_bytes(settings.global, expected_bytes(398, expected_global));
    }
    EXPECT_FALSE(settings.local_is_new);
    EXPECT_STREQ(settings.settings_name.data(), "TEMP");
    // Index 4 is the NUL that ends "TEMP". The string comparison stops there, so this loop is what
    // shows an 'X' left behind it.
    for (std::size_t at = 4; at < settings.settings_name.size(); ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(settings.settings_name[at], '\0');
    }
}

struct named_default {
    const char* name;
    std::size_t offset;
    std::uint16_t value;
};

// Each named field against the default that the code using it documents, so that a name on
// the wrong offset shows even where the record bytes are right.
const named_default local_named_defaults[] = {
    {"local_window_width", local_window_width, 38},
    {"local_window_height", local_window_height, 10},
    {"local_check", local_check, 26518},
    {"local_print_layout_1", local_print_layout_1, 4},
    {"local_print_layout_2", local_print_layout_2, 4},
    {"local_page_length", local_page_length, 66},
    {"local_print_layout_3", local_print_layout_3, 0},
};

// A default of 0, as for global_cursor_mode, has no entry in expected_global; naming it here is
// what ties the field to that 0.
const named_default global_named_defaults[] = {
    {"global_title_refresh", global_title_refresh, 1},
    {"global_edit_size", global_edit_size, 3000},
    {"global_message_size", global_message_size, 1745},
    {"global_use_ems", global_use_ems, 1},
    {"global_store_size", global_store_size, 20},
    {"global_cursor_mode", global_cursor_mode, 0},
    {"global_keep_video_mode", global_keep_video_mode, 0},
    {"global_look_for_mono_graphics", global_look_for_mono_graphics, 1},
    {"global_direct_modes", global_direct_modes, 1},
    {"global_save_after_mode_change", global_save_after_mode_change, 1},
    {"global_force_colour", global_force_colour, 0},
    {"global_direct_mode_3", global_direct_mode_3, 0},
    {"global_most_window_boxes", global_most_window_boxes, 32},
    {"global_background_char", global_background_char, 176},
    {"global_frame_kind(0)", global_frame_kind(0), 1},
    {"global_frame_kind(1)", global_frame_kind(1), 3},
    {"global_frame_kind(2)", global_frame_kind(2), 2},
    {"global_check", global_check, 30451},
    {"global_signal_duration", global_signal_duration, 1},
    {"global_signal_pitch", global_signal_pitch, 20},
    {"global_attention_sweep", global_attention_sweep, 1},
    {"global_window_numbers", global_window_numbers, 1},
};

TEST(SettingsRecords, NamedFieldsHoldTheirDocumentedDefaults) {
    const local_record local = builtin_local_record();
    const global_record global = builtin_global_record();
    for (const auto& d : local_named_defaults) {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(record_word(local, d.offset), d.value);
    }
    for (const auto& d : global_named_defaults) {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(record_word(global, d.offset), d.value);
    }
    // The run from 7, 7, 15, 15 to 120, 112 is the one expected_local holds at offsets 66 to 86,
    // here reached through local_colour_word() by index.
    const std::uint16_t colour_words[16] = {0, 0, 0, 0,   7,  7,   15,  15,
                                            7, 7, 7, 120, 11, 120, 112, 0};
    for (std::size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record_word(local, local_colour_word(i)), colour_words[i]);
    }
    // The string area runs from this offset to the end of the record and starts out as zero bytes,
    // not as words with defaults.
    for (std::size_t at = global_setting_strings; at < global_record_bytes; ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(global[at], 0);
    }
}

} // namespace
