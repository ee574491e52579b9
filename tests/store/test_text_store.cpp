/*
 * Checks a store of NUL-separated text windows by running the same tests in two placements,
 * conventional memory and expanded memory. store_machine lays out the global text_store and
 * buffers; the fixtures call its build in SetUp, and a test then writes window records, calls the
 * store and compares positions, bytes and return codes. Windows travel between the store and the
 * near edit buffer by loading and appending, so many tests look at both sides. Because the state
 * is global, build has to run before positions are taken from text_store, and a test that turns
 * the range checks off turns them on again.
 */
#include "installer_fixture.h"

#include "platform/ems.h"
#include "platform/memory.h"
#include "store/near_buffers.h"
#include "store/settings_records.h"
#include "store/text_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace qv::platform;
using namespace qv::installer::store;
using namespace qv::test;

namespace {

enum class placement { conventional, expanded };

// With these sizes the expanded store has resident_end 103, store_start 4111 and store_limit
// 75791, so it reaches into its fifth 16 KB page, one more than the frame shows at a time.
constexpr std::uint32_t resident_bytes = 100;
constexpr std::uint32_t room_bytes = 71680;
constexpr std::uint32_t page = 16384;
constexpr std::uint16_t edit_offset = 0x2000;
constexpr std::uint16_t edit_size = 3000;

// A window record: separator, width, height, flags, text.
std::string window(std::uint8_t width, std::uint8_t height, std::uint8_t flags,
                   const std::string& text) {
    // The separator is built by count because a string literal would end at its NUL. Width, height
    // and flags should be nonzero unless damage is wanted, since a NUL there reads as another
    // separator. window(5, 5, 4, "ab") is 6 bytes long.
    return std::string(1, '\0') + static_cast<char>(width) + static_cast<char>(height) +
           static_cast<char>(flags) + text;
}

// The i / 251 term breaks the period of 256 that i * 7 alone would have. Bytes 0 and 16384 differ
// by 65, so data taken from the wrong 16 KB page does not compare equal.
std::string pattern(std::uint32_t count, std::uint32_t seed) {
    std::string bytes(count, '\0');
    for (std::uint32_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251 + seed) & 0xFF);
    return bytes;
}

// A machine and a store as the memory layout leaves them: 100 bytes of resident messages, the
// screen save area, an empty window area of 71680 bytes; edit and message buffers at their
// near places.
struct store_machine {
    placement where = placement::conventional;
    int handle = -1;

    // Returns void because ASSERT_GT needs that. The host gets its 8 expanded pages before the
    // reset, so that the allocation further down has pages to take.
    void build(placement chosen) {
        where = chosen;
        host_settings host;
        if (expanded()) host.ems_pages = 8;
        reset_installer(host);

        buffers.edit_buffer = near_ptr(edit_offset);
        buffers.edit_size = edit_size;
        // An edit buffer with its end at its start holds no window yet; a test that reads
        // edit_contents first fills the buffer or has the store fill it.
        buffers.edit_end = buffers.edit_buffer;
        // The 4 bytes between the buffers leave room for the NUL behind a full window: 3000 bytes
        // fill edit_buffer[0] to [2999] and the NUL lands at [3000].
        buffers.message_buffer = near_ptr(edit_offset + edit_size + 4);
        buffers.message_size = 1745;
        buffers.transfer_buffer = buffers.edit_buffer;
        buffers.transfer_size = edit_size + 1745;

        if (expanded()) {
            handle = ems_allocate(8);
            ASSERT_GT(handle, 0);
            // The placement flag, handle and frame segment are set before store_map(0), which puts
            // the first logical pages into the frame. expect_standard_mapping later compares
            // against that state.
            text_store.in_expanded_memory = true;
            text_store.ems_handle = static_cast<std::uint16_t>(handle);
            text_store.ems_frame_segment = ems_frame_segment();
            store_map(0);
            // A base above 0 keeps position 0 out of the store, where it serves as "no window" in
            // walking and loading.
            text_store.base = 4;
        } else {
            // 0x30000 is a multiple of 16384, so page boundaries lie at nearly the same distance
            // from the store's start in both placements: 12277 bytes here, 12273 in expanded
            // memory.
            text_store.base = 0x30000;
        }
        // resident_end is the last resident byte itself, not the one after it: base 4 with 100
        // bytes gives 103.
        text_store.resident_end = text_store.base + resident_bytes - 1;
        text_store.screen_save = text_store.resident_end + 4;
        // The 4000 bytes saved from the screen occupy resident_end + 4 to resident_end + 4003,
        // which leaves 4 bytes free before the first window.
        text_store.store_start = text_store.resident_end + 4008;
        text_store.store_end = text_store.store_start;
        text_store.store_limit = text_store.store_start + room_bytes;
    }

    bool expanded() const { return where == placement::expanded; }

    // The window data followed by its terminating NUL.
    static void fill_windows(const std::string& data) {
        // store_end is the position of the terminating NUL, not the one behind it. An empty string
        // therefore gives an empty store: one NUL at store_start and store_end equal to
        // store_start.
        put_bytes(text_store.store_start, data + std::string(1, '\0'));
        text_store.store_end = text_store.store_start + static_cast<store_pos>(data.size());
    }

    // Goes through store_put_byte, so with the checks on, bytes outside 1 to store_limit are
    // dropped silently, and in expanded memory the frame's mapping may change.
    static void put_bytes(store_pos first, const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            store_put_byte(first + static_cast<store_pos>(i), static_cast<std::uint8_t>(bytes[i]));
    }

    // Reads through the store as well: with the checks on, a position outside 1 to store_limit
    // comes back as 0. In expanded memory this can change the mapping, so mapping checks go before
    // it.
    static std::string bytes_at(store_pos first, std::uint32_t count) {
        std::string bytes(count, '\0');
        for (std::uint32_t i = 0; i < count; ++i)
            bytes[i] = static_cast<char>(store_get_byte(first + i));
        return bytes;
    }

    // The edit buffer up to its edit end, which must hold a NUL.
    static std::string edit_contents() {
        // The length comes from the two pointers and not from a search for NUL, because a window
        // begins with one.
        EXPECT_EQ(*buffers.edit_end, 0);
        return std::string(reinterpret_cast<const char*>(buffers.edit_buffer),
                           static_cast<std::size_t>(buffers.edit_end - buffers.edit_buffer));
    }

    // The first 16 KB boundary at least 100 bytes into the window area.
    static store_pos boundary_in_room() {
        // Adding page - 1 before the division rounds up. With store_start 4111, 4111 + 100 + 16383
        // is 20594, which gives page 1 and position 16384.
        return (text_store.store_start + 100 + page - 1) / page * page;
    }

    // The byte behind position p: conventional memory at that linear address, or the byte at
    // that offset of the store's expanded-memory allocation.
    std::uint8_t& raw_byte(store_pos p) const {
        // Looks past the store's own access functions, so the result does not depend on the range
        // checks or on what the frame shows.
        if (!expanded()) return memory.bytes[p];
        const ems_handle_record& record = ems.handles[static_cast<std::size_t>(handle)];
        // The handle's page list turns a logical page into a board page. Position 3 * page + 5 is
        // byte 5 of the board page listed at index 3.
        return ems.pages[record.pages[p / page]][p % page];
    }

    // Expanded placement: the frame shows logical pages 0-3 of the store's allocation.
    void expect_standard_mapping() const {
        if (!expanded()) return;
        EXPECT_EQ(text_store.mapped_page, 0);
        const ems_handle_record& record = ems.handles[static_cast<std::size_t>(handle)];
        for (int physical = 0; physical < ems_physical_pages; ++physical)
            EXPECT_EQ(ems.mapped[static_cast<std::size_t>(physical)],
                      record.pages[static_cast<std::size_t>(physical)])
                << "physical page " << physical;
    }
};

// store_machine is a base class so that test bodies can use its helpers by plain name. SetUp
// builds the layout again for each test and placement, which keeps changes to the global store
// from reaching the next test.
struct TextStore : ::testing::TestWithParam<placement>, store_machine {
    void SetUp() override { build(GetParam()); }
};
struct ConventionalStore : ::testing::Test, store_machine {
    void SetUp() override { build(placement::conventional); }
};
struct ExpandedStore : ::testing::Test, store_machine {
    void SetUp() override { build(placement::expanded); }
};

// The returned word becomes part of the test's name, where GoogleTest accepts letters, digits and
// underscores but no spaces.
std::string placement_name(const ::testing::TestParamInfo<placement>& info) {
    return info.param == placement::expanded ? "expanded" : "conventional";
}

// Positions ---------------------------------------------------------------------------------

TEST_P(TextStore, BytePrimitivesStayInsideOneToLimit) {
    // store_limit is itself a valid position, and so is 1, although 1 lies below the window area:
    // the check covers the whole store, not just the windows.
    store_put_byte(text_store.store_limit, 0x5A);
    store_put_byte(1, 0x11);
    EXPECT_EQ(store_get_byte(text_store.store_limit), 0x5A);
    EXPECT_EQ(store_get_byte(1), 0x11);
    EXPECT_EQ(raw_byte(text_store.store_limit), 0x5A);

    // Outside 1 ... store_limit nothing is written and reads give 0.
    raw_byte(text_store.store_limit + 1) = 0x77;
    // Position 0 may hold anything after the build, so its value is noted first and compared after
    // the refused write.
    std::uint8_t at_zero = raw_byte(0);
    store_put_byte(text_store.store_limit + 1, 0x22);
    store_put_byte(0, 0x33);
    EXPECT_EQ(store_get_byte(text_store.store_limit + 1), 0);
    EXPECT_EQ(store_get_byte(0), 0);
    EXPECT_EQ(raw_byte(text_store.store_limit + 1), 0x77);
    EXPECT_EQ(raw_byte(0), at_zero);
}

TEST_P(TextStore, PositionsAreLinearAddressesOrOffsetsIntoTheAllocation) {
    // The positions include one just inside the fourth page and one at the start of the fifth,
    // which the frame cannot show together with page 0.
    const store_pos positions[] = {text_store.store_start, 3 * page + 5, 4 * page,
                                   text_store.store_limit};
    for (store_pos p : positions) {
        // In expanded memory the number p is also a valid linear address. Comparing that address
        // before and after shows that the write went to the board and not to conventional memory.
        std::uint8_t conventional_before = mem_get(p);
        store_put_byte(p, 0xA7);
        EXPECT_EQ(raw_byte(p), 0xA7) << p;
        if (expanded()) {
            EXPECT_EQ(mem_get(p), conventional_before) << p;
        }
    }
}

// Blocks of positions ------------------------------------------------------------------------

// What store access can change or leave behind: conventional memory, the board's pages, the
// frame's mapping and the store's note of it.
struct store_image {
    std::vector<std::uint8_t> bytes;
    std::vector<std::array<std::uint8_t, 16384>> pages;
    std::array<int, ems_physical_pages> mapped;
    std::int32_t mapped_page;
    std::int64_t mapped_base;
    // Compares all five members, so a block function has to leave the same frame mapping and the
    // same note of it as the byte loop, not just the same data.
    bool operator==(const store_image&) const = default;
};

store_image store_image_now() {
    return {std::vector<std::uint8_t>(memory.bytes.begin(), memory.bytes.end()), ems.pages,
            ems.mapped, text_store.mapped_page, text_store.mapped_base};
}

// Counterpart of store_image_now. State that store access comes to change has to be added to the
// struct and to both functions, or one run will influence the next.
void restore(const store_image& saved) {
    std::copy(saved.bytes.begin(), saved.bytes.end(), memory.bytes.begin());
    ems.pages = saved.pages;
    ems.mapped = saved.mapped;
    text_store.mapped_page = saved.mapped_page;
    text_store.mapped_base = saved.mapped_base;
}

struct span_case {
    const char* name;
    store_pos first;
    std::uint32_t count;
    // Cases with this off reach positions that the range check would otherwise refuse.
    bool checks = true;
};

// Ranges at the edges of the store, of its pages and (checks off) of its allocation.
std::vector<span_case> span_cases() {
    const store_pos s = text_store.store_start;
    const store_pos limit = text_store.store_limit;
    const store_pos boundary = store_machine::boundary_in_room();
    return {
        {"nothing", boundary, 0},
        {"inside one page", s, 50},
        {"across a page boundary", boundary - 100, 300},
        {"across several pages", s, 40000},
        {"from position 0", 0, 10},
        {"across the limit", limit - 10, 20},
        {"above the limit", limit + 1, 5},
        {"across the limit, checks off", limit - 10, 20, false},
        {"across the end of the allocation, checks off", 8 * page - 10, 30, false},
    };
}

// The store's own bytes and the memory around it patterned, a few NULs among them.
void pattern_store_memory() {
    // Covers the full 8 pages, including what lies below store_start and above store_limit, so
    // that stray accesses around the windows show up too.
    for (store_pos p = 0; p < 8 * page; ++p) {
        auto b = static_cast<std::uint8_t>((p * 11 + p / 241) & 0xFF);
        // Forces a NUL at each multiple of 997, position 0 included, so that searches for NUL have
        // something to find in the long ranges.
        if (p % 997 == 0) b = 0;
        if (text_store.in_expanded_memory) {
            // With the checks on, position 0 and everything above store_limit would be left
            // unpatterned.
            store_checks(false);
            store_put_byte(p, b);
            store_checks(true);
        } else {
            // Rounds base down to a page boundary so that the pattern also covers the bytes in
            // front of the store. With base 0x30000 it fills 0x30000 to 0x4FFFF.
            memory.bytes[p + text_store.base - text_store.base % page] = b;
        }
    }
}

TEST_P(TextStore, BlocksMoveAsBytePrimitivesDo) {
    pattern_store_memory();
    // Patterning leaves the last pages in the frame. Resetting first makes the image that each run
    // starts from hold the standard mapping.
    store_map_reset();
    const store_image before = store_image_now();
    for (const span_case& c : span_cases()) {
        SCOPED_TRACE(c.name);
        store_checks(c.checks);
        const store_pos end = c.first + c.count;

        // Reads.
        restore(before);
        // The extra element keeps 0xEE in both vectors, so a block read that writes one byte too
        // many fails the comparison. It also gives data() a real address when count is 0.
        std::vector<std::uint8_t> single(c.count + 1, 0xEE);
        // The loop of single reads is the reference: its bytes and the mapping it leaves are what
        // the block read must reproduce from the same starting image.
        for (std::uint32_t i = 0; i < c.count; ++i) single[i] = store_get_byte(c.first + i);
        const store_image after_single_reads = store_image_now();
        restore(before);
        std::vector<std::uint8_t> block(c.count + 1, 0xEE);
        store_get_bytes(c.first, block.data(), c.count);
        EXPECT_EQ(block, single);
        EXPECT_TRUE(store_image_now() == after_single_reads) << "reads";

        // Writes.
        const std::string source = pattern(c.count, 77);
        const auto* from = reinterpret_cast<const std::uint8_t*>(source.data());
        restore(before);
        for (std::uint32_t i = 0; i < c.count; ++i) store_put_byte(c.first + i, from[i]);
        const store_image after_single_writes = store_image_now();
        // Without this the block write would run over bytes that are already correct, and a write
        // that did nothing would pass.
        restore(before);
        store_put_bytes(c.first, from, c.count);
        EXPECT_TRUE(store_image_now() == after_single_writes) << "writes";

        // Searches: for a NUL, for the byte half way, for a byte found nowhere.
        std::vector<std::uint8_t> values{0};
        // Taken from the single reads, so it exists in the range; an empty range has no middle
        // byte and skips this search.
        if (c.count != 0) values.push_back(single[c.count / 2]);
        // Adds the smallest nonzero value missing from the range. The guard element is left out of
        // the search, and if all values occur, no such search is made.
        for (unsigned v = 1; v < 256; ++v)
            if (std::find(single.begin(), single.begin() + c.count, v) ==
                single.begin() + c.count) {
                values.push_back(static_cast<std::uint8_t>(v));
                break;
            }
        for (std::uint8_t v : values) {
            restore(before);
            // A search without a hit ends at the position behind the range. With the checks on,
            // positions outside the store read as 0, so a search for NUL across the limit stops at
            // limit + 1 at the latest.
            store_pos q = c.first;
            while (q < end && store_get_byte(q) != v) ++q;
            const store_image after_single_search = store_image_now();
            restore(before);
            EXPECT_EQ(store_find_byte(c.first, end, v), q) << int{v};
            EXPECT_TRUE(store_image_now() == after_single_search) << "search for " << int{v};
        }
    }
    // The last cases run with the checks off, and the setting is global.
    store_checks(true);
}

// Window walking ----------------------------------------------------------------------------

TEST_P(TextStore, WindowWalkingAtTheEnds) {
    std::string w1 = window(20, 3, 4, "first");
    std::string w2 = window(30, 5, 4, std::string(100, 'x'));
    std::string w3 = window(10, 2, 4, "third");
    fill_windows(w1 + w2 + w3);
    const store_pos s = text_store.store_start;
    // The windows are 9, 104 and 9 bytes long, so they start at s, s + 9 and s + 113, and the end
    // is s + 122.
    const store_pos p2 = s + static_cast<store_pos>(w1.size());
    const store_pos p3 = p2 + static_cast<store_pos>(w2.size());
    const store_pos end = text_store.store_end;

    struct walk {
        const char* what;
        store_pos got;
        store_pos expected;
    };
    // Position 0 stands for "before the first window" in both directions: next(0) is the first
    // window and prev of the first is 0. Going forward from the end stays at the end, while going
    // back from it gives the last window.
    const walk walks[] = {
        {"next(0)", store_next_window(0), s},        {"next(first)", store_next_window(s), p2},
        {"next(second)", store_next_window(p2), p3}, {"next(last)", store_next_window(p3), end},
        {"next(end)", store_next_window(end), end},  {"prev(0)", store_prev_window(0), 0},
        {"prev(start)", store_prev_window(s), 0},    {"prev(second)", store_prev_window(p2), s},
        {"prev(end)", store_prev_window(end), p3},
    };
    for (const walk& w : walks) EXPECT_EQ(w.got, w.expected) << w.what;
}

TEST_P(TextStore, WindowsLongerThanOneScanAreWalked) {
    // 40000 text bytes: no NUL within the first 32768 positions of either scan.
    std::string long_window = window(40, 10, 4, std::string(40000, 'L'));
    std::string last = window(10, 2, 4, "end");
    fill_windows(window(5, 5, 4, "a") + long_window + last);
    // The window in front is 4 bytes of separator and header plus one letter, hence 5. The last
    // window follows 40004 bytes later.
    const store_pos p_long = text_store.store_start + 5;
    const store_pos p_last = p_long + static_cast<store_pos>(long_window.size());
    EXPECT_EQ(store_next_window(p_long), p_last);
    EXPECT_EQ(store_prev_window(p_last), p_long);
    EXPECT_EQ(store_prev_window(text_store.store_end), p_last);
}

TEST_P(TextStore, GoToLastWindowOnAnEmptyStoreLeavesTheEditBuffer) {
    // Nine bytes are the 8 of the window and the literal's own NUL, which edit_end then points at.
    std::memcpy(buffers.edit_buffer, "\0\x07\x07\x04kept", 9);
    buffers.edit_end = buffers.edit_buffer + 8;
    // Stale values on purpose, so that the zeros expected below must come from the call.
    text_store.current_window = 77;
    text_store.window_number = 5;
    go_to_last_window();
    EXPECT_EQ(text_store.current_window, 0u);
    EXPECT_EQ(text_store.window_number, 0);
    EXPECT_EQ(edit_contents(), std::string("\0\x07\x07\x04kept", 8));
}

// Ranges ------------------------------------------------------------------------------------

struct read_case {
    const char* name;
    std::uint32_t count;
    int result;
};

TEST_P(TextStore, ReadOfFewerThan32768Bytes) {
    const read_case cases[] = {
        {"32767 bytes", 32767, 1},
        {"32768 bytes", 32768, 0},
        {"one byte", 1, 1},
    };
    // Starting below a page boundary, so that an expanded read crosses frame pages.
    const store_pos first = boundary_in_room() - 100;
    const std::string data = pattern(32768, 3);
    put_bytes(first, data);
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Covers one byte more than the largest range. The filler shows whether a refused read
        // left the destination alone, and it runs over the message buffer, which this test does
        // not use.
        std::memset(buffers.edit_buffer, 0xEE, 32769);
        // The last position is inclusive, so count bytes end at first + count - 1.
        EXPECT_EQ(store_read(first, first + c.count - 1, buffers.edit_buffer), c.result);
        std::string got(reinterpret_cast<const char*>(buffers.edit_buffer), c.count);
        EXPECT_EQ(got, c.result == 1 ? data.substr(0, c.count) : std::string(c.count, '\xEE'));
    }
}

TEST_P(TextStore, ReadRefusesRangesOutsideTheStore) {
    struct bad_read {
        const char* name;
        store_pos first;
        store_pos last;
    };
    const store_pos s = text_store.store_start;
    // The range from s to s + 65536 lies inside the 71680-byte window area, so its length alone
    // must refuse it. It has 65537 bytes, which a 16-bit count would take for 1.
    const bad_read cases[] = {
        {"first 0", 0, 10},
        {"last past the limit", text_store.store_limit - 5, text_store.store_limit + 1},
        {"reversed", s + 50000, s + 10000}, // 25537 bytes if counted modulo 65536
        {"64 KB and more", s, s + 65536},
    };
    for (const bad_read& c : cases) {
        std::memset(buffers.edit_buffer, 0xEE, 16);
        EXPECT_EQ(store_read(c.first, c.last, buffers.edit_buffer), 0) << c.name;
        EXPECT_EQ(buffers.edit_buffer[0], 0xEE) << c.name;
    }
    // The range is a valid single byte here, so the refusal comes from the null destination.
    EXPECT_EQ(store_read(s, s, nullptr), 0);
}

struct write_case {
    const char* name;
    std::uint32_t count;
    std::int64_t last_from_limit; // position of the last byte relative to store_limit
    bool written;
};

TEST_P(TextStore, WriteCopiesAtMost32768BytesUpToTheLimit) {
    const write_case cases[] = {
        {"32768 bytes", 32768, -20000, true},
        {"32769 bytes", 32769, -20000, false},
        {"ending at the limit", 100, 0, true},
        {"ending past the limit", 100, 1, false},
    };
    std::string data = pattern(32769, 9);
    std::memcpy(near_ptr(0x4000), data.data(), data.size());
    for (const write_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works back from the last byte. For 100 bytes ending at the limit p is store_limit - 99;
        // with last_from_limit 1 it is store_limit - 98, and the final byte falls one past the
        // limit.
        auto p = static_cast<store_pos>(text_store.store_limit + c.last_from_limit - c.count + 1);
        // Known filler makes a refused write visible. In the case that runs past the limit, the
        // final byte of the filler is dropped too.
        put_bytes(p, std::string(c.count, '\x01'));
        store_write(near_ptr(0x4000), near_ptr(0x4000) + c.count - 1, p);
        std::string expected = c.written ? data.substr(0, c.count) : std::string(c.count, '\x01');
        // The byte past the limit would read as 0 whatever happened, so that case compares 99
        // bytes instead of 100.
        std::uint32_t inside = c.last_from_limit > 0 ? c.count - 1 : c.count;
        EXPECT_EQ(bytes_at(p, inside), expected.substr(0, inside));
    }
}

// The resident messages are staged 4 bytes below their place in a conventional store.
TEST_F(ConventionalStore, WriteFromOverlappingNearBytes) {
    // The destination starts 4 bytes above the source, so a plain ascending copy would overwrite
    // source bytes before reading them and repeat the first 4 throughout.
    text_store.base = data_segment_linear + 0x8000 + 4;
    // The limit moves along with the base, so that the 10000 destination bytes are within the
    // range that store_write accepts.
    text_store.store_limit = text_store.base + 20000;
    std::uint8_t* staged = near_ptr(0x8000);
    std::string data = pattern(10000, 5);
    std::memcpy(staged, data.data(), data.size());
    store_write(staged, staged + data.size() - 1, text_store.base);
    EXPECT_EQ(bytes_at(text_store.base, 10000), data);
}

// Moves -------------------------------------------------------------------------------------

struct move_case {
    const char* name;
    std::int32_t dest_from_first;
};

// Longer than a page. Starting 100 bytes below a boundary, the source takes 100 bytes from one
// page, the whole next page of 16384 and 3516 from a third.
constexpr std::uint32_t move_count = 20000;

// An overlapping move upwards must copy from the last byte down and one downwards from the first
// byte up, or source bytes are lost before they are read. Offsets below 20000 overlap; 30000
// leaves a gap.
const move_case move_cases[] = {
    {"descending, destination inside the source", 3000},
    {"descending by one byte", 1},
    {"ascending, destination below and overlapping", -3000},
    {"ascending by one byte", -1},
    {"ascending, apart", 30000},
    {"onto itself", 0},
};

TEST_P(TextStore, MoveOf20000BytesAcrossPageBoundaries) {
    // The source starts 100 bytes below a 16 KB boundary and the region around it is patterned,
    // so that any byte moved wrong, or any byte outside the destination touched, shows.
    const store_pos first = boundary_in_room() - 100;
    const store_pos region = first - 3000;
    // Reaches 3000 bytes below the source, for the lowest destination, and 100 bytes past the end
    // of the highest one, first + 49999. That makes 53100 bytes.
    const std::uint32_t region_bytes = 3000 + 30000 + move_count + 100;
    for (const move_case& c : move_cases) {
        SCOPED_TRACE(c.name);
        std::string before = pattern(region_bytes, 11);
        put_bytes(region, before);
        // The conversion of a negative offset is harmless: adding -3000 as a store_pos still gives
        // first - 3000.
        store_pos dest = first + static_cast<store_pos>(c.dest_from_first);
        EXPECT_EQ(store_move(first, first + move_count - 1, dest), 1);
        expect_standard_mapping(); // before any other access maps for itself
        std::string expected = before;
        // memmove allows overlap, so it gives the right result for each direction and serves as
        // the model.
        std::memmove(expected.data() + (dest - region), before.data() + (first - region),
                     move_count);
        EXPECT_EQ(bytes_at(region, region_bytes), expected);
    }
}

// The same moves, one after another, from the same place relative to a page boundary.
TEST(TextStoreMoves, SameBytesInBothPlacements) {
    std::string results[2];
    for (placement where : {placement::conventional, placement::expanded}) {
        // A new machine is built for each placement. Positions count from a page boundary and not
        // from store_start, because the distance between the two differs by 4 bytes between the
        // placements.
        store_machine machine;
        machine.build(where);
        const store_pos first = store_machine::boundary_in_room() - 100;
        const store_pos region = first - 3000;
        const std::uint32_t region_bytes = 3000 + 30000 + move_count + 100;
        store_machine::put_bytes(region, pattern(region_bytes, 23));
        // The region is not patterned again between moves, so each one works on what the last one
        // left and an early difference stays in the result.
        for (const move_case& c : move_cases)
            EXPECT_EQ(store_move(first, first + move_count - 1,
                                 first + static_cast<store_pos>(c.dest_from_first)),
                      1);
        // The comparison yields 0 for conventional and 1 for expanded, which picks the slot.
        results[where == placement::expanded] = store_machine::bytes_at(region, region_bytes);
    }
    EXPECT_EQ(results[0], results[1]);
    // Guards against both placements agreeing merely because no move changed anything.
    EXPECT_NE(results[0], pattern(3000 + 30000 + move_count + 100, 23));
}

TEST_P(TextStore, MoveRefusesEmptyReversedAndOutsideRanges) {
    struct bad_move {
        const char* name;
        store_pos first;
        store_pos last;
        store_pos dest;
    };
    const store_pos s = text_store.store_start;
    const store_pos limit = text_store.store_limit;
    // Ranges are inclusive, so last = first - 1 is an empty one. The final case moves 11 bytes to
    // limit - 9, which would end at limit + 1, although its start is valid.
    const bad_move cases[] = {
        {"reversed", s + 10, s + 9, s + 100},
        {"first 0", 0, 10, s},
        {"last past the limit", limit - 10, limit + 1, s},
        {"destination 0", s, s + 10, 0},
        {"destination past the limit", s, s + 10, limit + 1},
        {"destination range past the limit", s, s + 10, limit - 9},
    };
    // Patterns at both ends of the window area, where these moves would write, show that a refusal
    // came before the first byte was copied.
    put_bytes(s, pattern(200, 2));
    put_bytes(limit - 200, pattern(201, 4));
    for (const bad_move& c : cases) {
        EXPECT_EQ(store_move(c.first, c.last, c.dest), 0) << c.name;
        EXPECT_EQ(bytes_at(s, 200), pattern(200, 2)) << c.name;
        EXPECT_EQ(bytes_at(limit - 200, 201), pattern(201, 4)) << c.name;
    }
    // The destination range may end exactly at the limit.
    EXPECT_EQ(store_move(s, s + 10, limit - 10), 1);
    EXPECT_EQ(bytes_at(limit - 10, 11), pattern(200, 2).substr(0, 11));
}

// The screen save: video memory given as linear positions, checks off around the move.
TEST_F(ConventionalStore, MoveFromVideoMemoryWithChecksOff) {
    std::string screen = pattern(4000, 13);
    for (std::uint32_t i = 0; i < 4000; ++i)
        mem_put(colour_video_linear + i, static_cast<std::uint8_t>(screen[i]));
    // The source lies outside 1 to store_limit, so the move is refused while the checks are on,
    // even though the destination is inside the store.
    EXPECT_EQ(store_move(colour_video_linear, colour_video_linear + 3999, text_store.screen_save),
              0);
    EXPECT_NE(bytes_at(text_store.screen_save, 4000), screen);
    store_checks(false);
    EXPECT_EQ(store_move(colour_video_linear, colour_video_linear + 3999, text_store.screen_save),
              1);
    store_checks(true);
    EXPECT_EQ(bytes_at(text_store.screen_save, 4000), screen);
    EXPECT_TRUE(text_store.checks_on);
}

// Room and appending ------------------------------------------------------------------------

TEST_P(TextStore, HasRoomNeedsSixBytesMoreThanAsked) {
    struct room_case {
        std::uint32_t n;
        std::uint32_t free;
        int result;
    };
    // Free space is store_limit - store_end. A request for 100 passes with 106 bytes free and
    // fails with 105, and asking for the whole window area fails because the 6 extra bytes are
    // missing.
    const room_case cases[] = {
        {100, 105, 0}, {100, 106, 1}, {0, 5, 0}, {0, 6, 1}, {room_bytes, room_bytes, 0},
    };
    for (const room_case& c : cases) {
        text_store.store_end = text_store.store_limit - c.free;
        EXPECT_EQ(store_has_room(c.n), c.result) << "n " << c.n << ", free " << c.free;
    }
}

TEST_P(TextStore, AppendWindowsThenGoToTheLast) {
    fill_windows("");
    std::string first = window(20, 4, 4, "one");
    std::string second = window(30, 6, 4, "second window");
    for (const std::string& w : {first, second}) {
        // edit_end is not set here, so the append has to find the window's length in the buffer
        // itself, looking past the leading separator for the closing NUL.
        std::memcpy(buffers.edit_buffer, w.data(), w.size());
        buffers.edit_buffer[w.size()] = 0;
        EXPECT_NE(store_append_window(), 0);
    }
    const store_pos s = text_store.store_start;
    EXPECT_EQ(text_store.store_end, s + first.size() + second.size());
    EXPECT_EQ(bytes_at(s, static_cast<std::uint32_t>(first.size() + second.size() + 1)),
              first + second + std::string(1, '\0'));
    // The windows are 7 and 17 bytes long. The second starts at s + 7 and has number 1, because
    // numbering starts at 0, and the end moves to s + 24.
    EXPECT_EQ(text_store.current_window, s + first.size());
    EXPECT_EQ(text_store.window_number, 1);
    EXPECT_EQ(edit_contents(), second);

    // Replaces the edit buffer's contents, so that the second window found below must have been
    // loaded again from the store.
    make_empty_window();
    go_to_last_window();
    EXPECT_EQ(text_store.current_window, s + first.size());
    EXPECT_EQ(edit_contents(), second);
    EXPECT_EQ(load_window(store_prev_window(text_store.current_window)), 1);
    EXPECT_EQ(edit_contents(), first);
}

TEST_P(TextStore, AppendWithoutRoomLeavesTheStore) {
    std::string w = window(20, 4, 4, "0123456789"); // len 14: needs 20 bytes free
    fill_windows(window(5, 5, 4, "x"));
    // One byte short: the 14 bytes of the window and the 6 of margin need 20.
    text_store.store_limit = text_store.store_end + 19;
    std::memcpy(buffers.edit_buffer, w.data(), w.size() + 1);
    EXPECT_EQ(store_append_window(), 0);
    // store_end is still behind the 5-byte window already there, and the bytes from it on are
    // still zero, so nothing was copied before the refusal.
    EXPECT_EQ(text_store.store_end, text_store.store_start + 5);
    EXPECT_EQ(bytes_at(text_store.store_end, 15), std::string(15, '\0'));

    text_store.store_limit = text_store.store_end + 20;
    EXPECT_NE(store_append_window(), 0);
    EXPECT_EQ(text_store.store_end, text_store.store_start + 5 + 14);
}

// Loading -----------------------------------------------------------------------------------

struct load_case {
    const char* name;
    std::uint32_t window_bytes; // separator, header and text
    int result;
    std::uint32_t loaded_bytes; // edit end - edit buffer
};

// An overflowing window is cut to 2986 bytes: 4 of separator and header, 14 of the overflow mark
// and 2968 of the text. One that fills edit_size exactly still loads whole.
const load_case load_cases[] = {
    {"small", 40, 1, 40},
    {"exactly edit_size", edit_size, 1, edit_size},
    {"edit_size + 1 overflows", edit_size + 1, 0, edit_size - 14},
    {"much longer", 20000, 0, edit_size - 14},
};

TEST_P(TextStore, LoadWindowFitsOrOverflows) {
    for (const load_case& c : load_cases) {
        SCOPED_TRACE(c.name);
        std::string text = pattern(c.window_bytes - 4, 17);
        // A NUL in the text would end the window early and look like the start of another.
        for (char& ch : text)
            if (ch == 0) ch = 'z';
        std::string w = window(30, 8, 4, text);
        fill_windows(window(5, 5, 4, "before") + w + window(6, 6, 4, "after"));
        // The window in front takes 10 bytes, 4 of separator and header and 6 letters.
        const store_pos p = text_store.store_start + 10;
        // Filler up to the start of the message buffer makes sure that the NUL found at edit_end
        // was written by the load.
        std::memset(buffers.edit_buffer, 0xEE, edit_size + 4);

        EXPECT_EQ(load_window(p), c.result);
        ASSERT_EQ(static_cast<std::uint32_t>(buffers.edit_end - buffers.edit_buffer),
                  c.loaded_bytes);
        std::string expected = w;
        if (c.result == 0)
            expected = w.substr(0, 4) + "** OVERFLOW **" + text.substr(0, edit_size - 32);
        EXPECT_EQ(edit_contents(), expected);
        EXPECT_EQ(bytes_at(p, c.window_bytes), w); // the store copy is untouched
        // Cutting a long window is not treated as damage, and load_depth is back at 0 after either
        // outcome.
        EXPECT_FALSE(text_store.damaged);
        EXPECT_EQ(text_store.load_depth, 0);
    }
}

TEST_P(TextStore, LoadClampsTheBoxSizeInTheEditBufferOnly) {
    struct clamp_case {
        std::uint8_t width, height, edit_width, edit_height;
    };
    // The largest box is 78 by 21. The first case sits on both bounds and the second one above
    // them; small sizes pass unchanged.
    const clamp_case cases[] = {
        {78, 21, 78, 21}, {79, 22, 78, 21}, {255, 255, 78, 21}, {1, 1, 1, 1}};
    for (const clamp_case& c : cases) {
        fill_windows(window(c.width, c.height, 4, "text"));
        EXPECT_EQ(load_window(text_store.store_start), 1);
        EXPECT_EQ(buffers.edit_buffer[1], c.edit_width);
        EXPECT_EQ(buffers.edit_buffer[2], c.edit_height);
        EXPECT_EQ(store_get_byte(text_store.store_start + 1), c.width);
        EXPECT_EQ(store_get_byte(text_store.store_start + 2), c.height);
    }
}

TEST_P(TextStore, LoadOfNoWindowLeavesTheEditBuffer) {
    fill_windows(window(5, 5, 4, "only"));
    std::memcpy(buffers.edit_buffer, "\0\x09\x09\x04same", 9);
    buffers.edit_end = buffers.edit_buffer + 8;
    // Neither "no window" nor the end of the store is a window to load, and both are refused
    // before the edit buffer is touched.
    EXPECT_EQ(load_window(0), 0);
    EXPECT_EQ(load_window(text_store.store_end), 0);
    EXPECT_EQ(edit_contents(), std::string("\0\x09\x09\x04same", 8));
    EXPECT_EQ(text_store.load_depth, 0);
}

TEST_P(TextStore, LoadCurrentWindow) {
    std::string w2 = window(12, 3, 4, "current");
    fill_windows(window(5, 5, 4, "a") + w2);
    text_store.current_window = text_store.store_start + 5;
    EXPECT_EQ(load_current_window(), 1);
    EXPECT_EQ(edit_contents(), w2);
}

// Repair ------------------------------------------------------------------------------------

std::size_t tones(const trace_capture& trace) {
    std::size_t count = 0;
    for (const std::string& line : trace.lines_starting("tone ")) {
        // rfind with start 0 can match only at the front, so this tests the line's prefix: the
        // tone's first number must be 800.
        EXPECT_EQ(line.rfind("tone 800 ", 0), 0u) << line;
        ++count;
    }
    return count;
}

TEST_P(TextStore, RepairOfAdjacentNulsWithTonesOncePerCheck) {
    trace_capture trace;
    // Window 2 has NULs where its header and the start of its text belong.
    std::string w1 = window(5, 5, 4, "ab");
    // The run of 6 NULs covers the separator, the three header bytes and two text bytes; the z
    // behind it shows where the repair stops.
    std::string damaged = std::string(6, '\0') + "z";
    std::string w3 = window(7, 7, 4, "cd");
    // The literal is split because e and f are hex digits and would otherwise extend the \x04
    // escape.
    std::string damaged_again = std::string(2, '\0') + "\x03\x04"
                                                       "ef";
    fill_windows(w1 + damaged + w3 + damaged_again);
    const store_pos p = text_store.store_start + 6;

    // Loading at the second NUL of the run repairs from its first.
    EXPECT_EQ(load_window(p + 1), 1);
    // The separator stays, the header becomes 8, 1, 4 and each NUL in the text becomes an
    // exclamation mark. The length is unchanged, so the windows behind it keep their positions.
    EXPECT_EQ(bytes_at(p, 7), std::string("\0\x08\x01\x04!!z", 7));
    EXPECT_EQ(edit_contents(), std::string("\0\x08\x01\x04!!z", 7));
    EXPECT_EQ(bytes_at(text_store.store_start, 6), w1);
    EXPECT_TRUE(text_store.damaged);
    EXPECT_EQ(text_store.load_depth, 0);
    EXPECT_EQ(tones(trace), 3u);

    // A second damaged window in the same check is repaired silently.
    const store_pos p4 = p + 7 + static_cast<store_pos>(w3.size());
    // The header is replaced as a whole: the 3 in the height byte was not a NUL and still becomes
    // 1. The tone count stays at 3 because the damaged flag is already set.
    EXPECT_EQ(load_window(p4), 1);
    EXPECT_EQ(bytes_at(p4, 6), std::string("\0\x08\x01\x04"
                                           "ef",
                                           6));
    EXPECT_EQ(tones(trace), 3u);
    EXPECT_EQ(store_get_byte(text_store.store_end), 0);
    EXPECT_EQ(store_next_window(p), p + 7);

    // The next check sounds them again.
    text_store.damaged = false;
    // Damages the window that was just repaired by putting a NUL in its width byte, which brings
    // the total to 6 tones.
    put_bytes(p + 1, std::string(1, '\0'));
    EXPECT_EQ(load_window(p), 1);
    EXPECT_EQ(tones(trace), 6u);
}

TEST_P(TextStore, RepairNearTheEndKeepsTheTerminatingNul) {
    // A damaged last window two bytes long: the repaired window must start 4 bytes before the
    // end, over the tail of the window before it.
    fill_windows(window(5, 5, 4, "ab") + std::string("\0\x07", 2));
    const store_pos s = text_store.store_start;
    EXPECT_EQ(load_window(s + 6), 1);
    EXPECT_EQ(text_store.store_end, s + 8);
    EXPECT_EQ(bytes_at(s, 9), std::string("\0\x05\x05\x04\0\x08\x01\x04\0", 9));
    EXPECT_EQ(edit_contents(), std::string("\0\x08\x01\x04", 4));
    EXPECT_EQ(store_next_window(s), s + 4);
    EXPECT_EQ(store_next_window(s + 4), text_store.store_end);
}

TEST_P(TextStore, DamagedStoreOfFewerThanFourBytesIsEmptied) {
    trace_capture trace;
    // Together with the separator these make stores of 1, 2 and 3 bytes, too short for even a
    // separator and header, so there is nothing to rebuild.
    const std::string tiny[] = {std::string(), std::string("\x05", 1), std::string("\x05\x05", 2)};
    for (const std::string& rest : tiny) {
        SCOPED_TRACE(rest.size() + 1);
        // Each case counts as a check of its own and sounds 3 tones, which gives the 9 expected at
        // the end.
        text_store.damaged = false;
        fill_windows(std::string(1, '\0') + rest);
        EXPECT_EQ(load_window(text_store.store_start), 0);
        EXPECT_EQ(text_store.store_end, text_store.store_start);
        EXPECT_EQ(edit_contents(), std::string("\0\x26\x0A\x04", 4)); // the empty window
        EXPECT_TRUE(text_store.damaged);
    }
    EXPECT_EQ(tones(trace), 9u);
}

// Edit buffer -------------------------------------------------------------------------------

TEST_P(TextStore, MakeEmptyWindowUsesTheLocalDefaults) {
    // Only the low byte of each word reaches the window: 0x1250 gives width 0x50 and 0x0307 gives
    // height 7. The width of 80 also shows that the limit of 78 applied on loading does not apply
    // here.
    set_record_word(settings.local, local_window_width, 0x1250);
    set_record_word(settings.local, local_window_height, 0x0307);
    make_empty_window();
    EXPECT_EQ(edit_contents(), std::string("\0\x50\x07\x04", 4));
}

TEST_P(TextStore, EditFromMessageThenAppend) {
    struct message_case {
        std::uint32_t text_bytes; // header and text
        int result;
    };
    // With the separator added, the first case is exactly 3000 bytes and fits, while the second is
    // 3001 and is refused. The short one comes last because the append after the loop uses the
    // edit buffer it leaves.
    const message_case cases[] = {{edit_size - 1, 1}, {edit_size, 0}, {6, 1}};
    // Raised from 1745, so that the two long messages are within the message buffer's stated size.
    buffers.message_size = 4000;
    for (const message_case& c : cases) {
        SCOPED_TRACE(c.text_bytes);
        std::string body = std::string("\x14\x03\x04", 3) + std::string(c.text_bytes - 3, 'm');
        buffers.message_buffer[0] = 0;
        std::memcpy(buffers.message_buffer + 1, body.data(), body.size() + 1);
        // Puts a known window in place, so that a refused message can be seen to leave both the
        // contents and edit_end alone.
        std::memcpy(buffers.edit_buffer, "\0\x09\x09\x04old", 8);
        buffers.edit_end = buffers.edit_buffer + 7;
        EXPECT_EQ(edit_from_message(), c.result);
        std::string expected =
            c.result == 1 ? std::string(1, '\0') + body : std::string("\0\x09\x09\x04old", 7);
        EXPECT_EQ(edit_contents(), expected);
    }

    fill_windows("");
    EXPECT_NE(store_append_window(), 0);
    EXPECT_EQ(bytes_at(text_store.store_start, 8), std::string("\0\x14\x03\x04mmm\0", 8));
}

// Expanded placement ------------------------------------------------------------------------

TEST_F(ExpandedStore, MappingCallSkippedWhileTheFirstPageIsMapped) {
    store_map(2 * page + 10);
    EXPECT_EQ(text_store.mapped_page, 2);
    ems.mapped[3] = -1; // would be remapped by another call
    // Still inside logical page 2, so the mapping is taken as current and the -1 survives. The
    // next call starts at page 3, which differs, and the frame then shows pages 3 to 6.
    store_map(2 * page + 16000);
    EXPECT_EQ(ems.mapped[3], -1);
    store_map(3 * page);
    const ems_handle_record& record = ems.handles[static_cast<std::size_t>(handle)];
    EXPECT_EQ(ems.mapped[0], record.pages[3]);
    EXPECT_EQ(ems.mapped[3], record.pages[6]);
    store_map_reset();
    expect_standard_mapping();
}

// Backward views below position 49152 start at pages below 0; the page right below 0 must not
// be taken for "nothing mapped".
TEST_F(ExpandedStore, BackwardViewFromTheFirstPages) {
    // The text length is chosen so that the second window starts at exactly 40000: with
    // store_start 4111 the first window is 35889 bytes long. Position 40000 is in page 2, and a
    // four-page view ending there starts at page -1.
    std::string w1 = window(5, 5, 4, std::string(40000 - text_store.store_start - 4, 'a'));
    fill_windows(w1 + window(6, 6, 4, "b"));
    const store_pos p2 = text_store.store_start + static_cast<store_pos>(w1.size());
    ASSERT_GE(p2, 32768u);
    ASSERT_LT(p2, 49152u);
    // Nothing is mapped in the frame and the store's note says the same, so the backward walk gets
    // the right bytes only if it really maps its view.
    for (int& board_page : ems.mapped) board_page = -1;
    text_store.mapped_page = store_no_page;
    EXPECT_EQ(store_prev_window(text_store.store_end), p2);
    EXPECT_EQ(store_prev_window(p2), text_store.store_start);
}

// Runs each TextStore test once per placement; the fixtures with a fixed placement are not
// affected.
INSTANTIATE_TEST_SUITE_P(Placements, TextStore,
                         ::testing::Values(placement::conventional, placement::expanded),
                         placement_name);

} // namespace
