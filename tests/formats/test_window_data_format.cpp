// The shared window-data rules over a buffer: the settings name, the limits, the ends of loaded
// data and the check's repairs, the same the installer makes in its store.
#include "px_file_builder.h"

#include "formats/window_data_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace qv::formats;
using namespace qv::test;

namespace {

TEST(WindowDataFormat, NamesLimitsAndSizes) {
    EXPECT_TRUE(settings_name_fits("NORM"));
    EXPECT_TRUE(settings_name_fits("EIGHTCHR"));
    EXPECT_FALSE(settings_name_fits("NINECHARS"));
    // Nine bytes without a NUL: the check has to give up within them, as nothing marks the end of
    // the name.
    const char no_nul[9] = {'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A'};
    EXPECT_FALSE(settings_name_fits(no_nul));

    // The capacity itself is already too much, so 71679 is the largest size that fits in 71680.
    EXPECT_TRUE(window_data_fits(71679, 71680));
    EXPECT_FALSE(window_data_fits(71680, 71680));

    // The first 32 bytes are header and not counted, so 100 gives 68. A file of exactly 32 still
    // counts as 1 byte, the lone NUL of an empty store, while a shorter one gives 0.
    EXPECT_EQ(window_data_bytes(0), 0U);
    EXPECT_EQ(window_data_bytes(31), 0U);
    EXPECT_EQ(window_data_bytes(32), 1U) << "the header alone: an empty store";
    EXPECT_EQ(window_data_bytes(33), 1U);
    EXPECT_EQ(window_data_bytes(100), 68U);
}

// The header and a record's first bytes as the files hold them: the name NUL-padded to 32
// bytes, its last byte a NUL however long the name; then NUL, width, height, flags.
TEST(WindowDataFormat, HeaderAndRecordStartBytes) {
    const auto bytes = [](const auto& array) { return std::string(array.begin(), array.end()); };
    EXPECT_EQ(std::string(default_settings_name), "NORM");
    EXPECT_EQ(bytes(window_file_header(default_settings_name)), settings_header("NORM"));
    EXPECT_EQ(bytes(window_file_header("")), std::string(32, '\0'));
    EXPECT_EQ(bytes(window_file_header(std::string(40, 'x'))), std::string(31, 'x') + nul);
    EXPECT_EQ(bytes(window_record_start(78, 9, 4)), std::string("\0\x4e\x09\x04", 4));
}

TEST(WindowDataFormat, EndsOfLoadedData) {
    std::string data = "Xabc" + nul;
    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    const window_bytes access = window_bytes_in(bytes.data());
    // The result tells whether a byte had to be changed: the X at the start becomes NUL on the
    // first call, and the second call finds nothing left to mend.
    EXPECT_TRUE(mend_data_ends(access, 0, 4));
    EXPECT_EQ(bytes[0], 0);
    EXPECT_FALSE(mend_data_ends(access, 0, 4));
    EXPECT_TRUE(window_header_valid(access, 0));
    bytes[2] = 0;
    EXPECT_FALSE(window_header_valid(access, 0));
}

// The check the installer runs after every load and before every save, over memory.
TEST(WindowDataFormat, CheckRepairsAsTheStoreDoes) {
    const std::string abc = window(5, 5, 4, "abc");
    struct check_case {
        const char* what;
        std::string data;
        bool damaged;
        std::string checked;
    };
    const check_case cases[] = {
        {"undamaged", abc + window(3, 3, 3, "") + nul, false, abc + window(3, 3, 3, "") + nul},
        {"empty store", nul, false, nul},
        {"NULs only", std::string(200, '\0'), true, window(8, 1, 4, std::string(195, '!')) + nul},
        {"a run of NULs inside", abc + std::string(10, '\0') + "\x05\x05\x04z" + nul, true,
         abc + window(8, 1, 4, std::string(6, '!') + "\x05\x05\x04z") + nul},
        {"cut inside the first header", nul + "\x05\x05" + nul, true, nul},
        {"a stray NUL before the final one", abc + window(6, 6, 4, "x") + nul + nul, true,
         abc + window(8, 1, 4, "\x01\x04") + nul},
        {"a window of width 0", window(0, 3, 4, "x") + nul, true, window(8, 1, 4, "x") + nul},
        {"no final NUL", abc + "de", true, abc + "d" + nul},
    };
    for (const check_case& c : cases) {
        // The same with the NULs searched for and found byte by byte.
        for (bool search : {true, false}) {
            SCOPED_TRACE(c.what + std::string(search ? ", searched" : ", byte by byte"));
            std::vector<std::uint8_t> bytes(c.data.begin(), c.data.end());
            // The installer's store begins at a position above 0; so does this one.
            bytes.insert(bytes.begin(), 'S');
            window_range range{1, static_cast<std::uint32_t>(c.data.size()),
                               static_cast<std::uint32_t>(c.data.size() + 10)};
            window_bytes access = window_bytes_in(bytes.data());
            if (!search) access.find_nul = nullptr;
            EXPECT_EQ(check_window_data(access, range), c.damaged);
            EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + range.end + 1), c.checked);
            EXPECT_EQ(bytes[0], 'S');
        }
    }
}

// Access that counts the bytes asked for one by one.
struct counted_bytes {
    std::uint8_t* data;
    int gets = 0;
};

// The walk finds each window's end by the search when there is one, without asking for its text
// byte by byte, and stops at the end of the data.
TEST(WindowDataFormat, WalkSearchesForTheNextSeparator) {
    std::string data = "S" + window(5, 5, 4, std::string(300, 'a')) + window(6, 6, 4, "b") + nul;
    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    counted_bytes counted{bytes.data()};
    window_bytes access = window_bytes_in(bytes.data());
    access.context = &counted;
    access.get = [](void* context, std::uint32_t p) {
        auto* c = static_cast<counted_bytes*>(context);
        ++c->gets;
        return c->data[p];
    };
    access.find_nul = [](void* context, std::uint32_t p, std::uint32_t end) {
        const std::uint8_t* d = static_cast<counted_bytes*>(context)->data;
        const void* nul = std::memchr(d + p, 0, end - p);
        if (nul == nullptr) return end;
        return static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - d);
    };
    const window_range range{1, static_cast<std::uint32_t>(data.size() - 1),
                             static_cast<std::uint32_t>(data.size())};
    EXPECT_EQ(next_window(access, range, 0), 1U);
    EXPECT_EQ(next_window(access, range, 1), 305U);
    EXPECT_EQ(next_window(access, range, 305), range.end);
    EXPECT_EQ(next_window(access, range, range.end), range.end);
    // A window at the last position before the end: nothing to search.
    EXPECT_EQ(next_window(access, range, range.end - 1), range.end);
    EXPECT_EQ(counted.gets, 0);
    // The end found inside text that runs to the end of the data.
    const window_range cut{1, 200, 300};
    EXPECT_EQ(next_window(access, cut, 1), 200U);
    access.find_nul = nullptr;
    EXPECT_EQ(next_window(access, cut, 1), 200U);
    EXPECT_EQ(counted.gets, 198);
}

} // namespace
