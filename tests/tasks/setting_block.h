// Global settings records with a given string block, built byte by byte as the tests expect it.
#pragma once

#include <array>
#include <cstddef>
#include <string>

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

} // namespace qv::test
