#include "store/settings_records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using namespace qv::installer::store;

namespace {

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
        bytes.at(w.offset) = static_cast<std::uint8_t>(w.value % 256);
        bytes.at(w.offset + 1) = static_cast<std::uint8_t>(w.value / 256);
    }
    return bytes;
}

template <std::size_t N>
void expect_same_bytes(const std::array<std::uint8_t, N>& record,
                       const std::vector<std::uint8_t>& expected) {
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
    for (std::size_t at = 4; at < settings.settings_name.size(); ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(settings.settings_name[at], '\0');
    }
}

} // namespace
