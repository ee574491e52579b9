// Global settings records with a given string block, built byte by byte as the tests expect it.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>

#include "temp_dir.h"

#include "store/settings_records.h"

#include <gtest/gtest.h>

namespace qv::test {

using strings13 = std::array<std::string, 13>;

// The built-in global record whose block holds each string and its NUL in turn, zeros behind.
inline qv::installer::store::global_record record_with(const strings13& strings) {
    qv::installer::store::global_record rec = qv::installer::store::builtin_global_record();
    std::size_t at = 240;
    for (const std::string& s : strings) {
        for (char c : s) rec.at(at++) = static_cast<std::uint8_t>(c);
        rec.at(at++) = 0;
    }
    EXPECT_LE(at, 396u) << "the test's own block must fit";
    return rec;
}

// "s0", "s1", ... "s12": strings whose place is plain to see.
inline strings13 numbered_strings() {
    strings13 s;
    for (std::size_t k = 0; k < s.size(); ++k) s[k] = "s" + std::to_string(k);
    return s;
}

template <std::size_t N> std::string bytes_of(const std::array<std::uint8_t, N>& rec) {
    return {rec.begin(), rec.end()};
}

// The printer texts of type J as the manuals write them, one backslash and three digits per
// control code.
inline strings13 j_printer_texts() {
    strings13 s{};
    s[8] = "\\027(s3B";
    s[9] = "\\027&dD";
    s[10] = "\\027(s0B\\027&d@";
    return s;
}

// NORM.LA of the disk in `disk` as the installer holds it once read: the built-in record, which
// names no colour set, with set 1 of SCREEN loaded into it; then the page layout given.
inline std::string disk_local_with_layout(const std::filesystem::path& disk,
                                          std::uint16_t page_length, std::uint16_t layout) {
    using namespace qv::installer::store;
    const std::string screen = read_file(disk / "SCREEN");
    local_record rec = builtin_local_record();
    for (std::size_t i = 0; i < 16; ++i)
        rec[local_colour_word(i)] = static_cast<std::uint8_t>(screen.at(i));
    set_record_word(rec, local_loaded_set, 1);
    set_record_word(rec, local_page_length, page_length);
    for (std::size_t offset : {30u, 32u, 40u}) set_record_word(rec, offset, layout);
    return bytes_of(rec);
}

} // namespace qv::test
