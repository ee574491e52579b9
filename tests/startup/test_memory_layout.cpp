/*
 * Runs the start-up step that divides memory and checks where the near buffers and the text store
 * end up. The layout draws on the buffer words of the global record, the resident part of MENU.WD,
 * the memory size in the program's PSP and the free expanded pages. The layout tests therefore
 * call prepare first, change those inputs next and call lay_out_memory after that, then compare
 * the shared buffers, layout and text_store objects. A layout that cannot succeed ends the
 * program, which arrives here as a program_ended exception with its message on row 25. Size
 * fitting and the message index are also tested on their own.
 */
#include "installer_fixture.h"
#include "message_file_builder.h"

#include "platform/ems.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "startup/memory_layout.h"
#include "store/file_slot.h"
#include "store/message_file.h"
#include "store/near_buffers.h"
#include "store/settings_files.h"
#include "store/settings_records.h"
#include "store/text_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace qv::hostdos;
using namespace qv::platform;
using namespace qv::installer::store;
using namespace qv::installer::startup;
using namespace qv::test;

namespace {

// A message file whose resident part has a length divisible by 16, so that memory sizes in
// paragraphs can fall short of the store's need by an exact number of bytes.
std::string aligned_message_file(std::uint32_t& resident_bytes) {
    // Each record takes 4 bytes plus its text, so without padding the resident part is 10 x 14 + 5
    // x 15 + 1 = 216 bytes; eight plus signs bring it to 224. One more character per pass means a
    // multiple of 16 turns up within 16 passes.
    for (int pad = 0;; ++pad) {
        std::map<int, test_message> messages;
        for (int n = 0; n <= 15; ++n)
            messages[n] = test_message{20, 1, 4, "Resident " + std::to_string(n)};
        messages[0].text += std::string(static_cast<std::size_t>(pad), '+');
        std::string file = build_message_file(messages);
        // Index entries are four hex digits, 5 bytes apart from offset 44, so message 15's entry
        // is at 44 + 75.
        unsigned first = std::stoul(file.substr(44, 4), nullptr, 16);
        unsigned fifteenth = std::stoul(file.substr(44 + 75, 4), nullptr, 16);
        // The extra byte is the zero that opens record 15; the text of message 15 is not counted.
        resident_bytes = fifteenth - first + 1;
        if (resident_bytes % 16 == 0) return file;
    }
}

struct layout_case {
    const char* name;
    int edit_setting;    // -1: built-in
    int message_setting; // -1: built-in
    int use_ems;         // -1: built-in
    std::uint16_t ems_pages;
    std::int32_t short_by; // bytes the conventional memory lacks for the store; -1: ample
    // Expected
    bool memory_full;
    std::uint16_t edit_size;
    std::uint16_t message_size;
    std::uint16_t transfer_size;
    bool expanded;
    // Free bytes from store_start to store_limit; compared for conventional layouts only, since
    // the expanded limit is worked out in the test.
    std::uint32_t room;
};

// The transfer size is edit plus message, capped at 32000: 3000 + 1745 = 4745, while 30000 + 5000
// is cut. A message word is raised to at least 1745, and 40000 counts as negative because it is
// taken as a signed 16-bit number. Missing bytes come straight out of the room, 71680 - 10000 =
// 61680, and with no room left the layout fails.
constexpr layout_case layout_cases[] = {
    {"defaults", -1, -1, -1, 0, -1, false, 3000, 1745, 4745, false, 71680},
    {"message 100 raised", -1, 100, -1, 0, -1, false, 3000, 1745, 4745, false, 71680},
    {"message 40000 is negative", -1, 40000, -1, 0, -1, false, 3000, 1745, 4745, false, 71680},
    {"transfer capped", 30000, 5000, -1, 0, -1, false, 30000, 5000, 32000, false, 71680},
    {"short by 10000", -1, -1, -1, 0, 10000, false, 3000, 1745, 4745, false, 61680},
    {"short by 71664", -1, -1, -1, 0, 71664, false, 3000, 1745, 4745, false, 16},
    {"short by 71680", -1, -1, -1, 0, 71680, true, 0, 0, 0, false, 0},
    {"one expanded page", -1, -1, -1, 1, -1, false, 3000, 1745, 4745, true, 0},
    {"eight expanded pages", -1, -1, -1, 8, -1, false, 3000, 1745, 4745, true, 71680},
    {"expanded memory not allowed", -1, -1, 0, 8, -1, false, 3000, 1745, 4745, false, 71680},
};

struct MemoryLayout : ::testing::TestWithParam<layout_case> {
    temp_dir drive;
    std::uint32_t resident_bytes = 0;

    catch_program_end catcher{program_end_hook};

    // May be called again within a test to start over. Changes to the settings and the PSP word
    // belong after it, because the reset here begins the installer's state anew.
    void prepare(std::uint16_t ems_pages) {
        reset_installer_on_drive(drive.path, "", ems_pages);
        write_file(drive.path / "MENU.WD", aligned_message_file(resident_bytes));
    }
};

TEST_P(MemoryLayout, BuffersAndStoreRoom) {
    const layout_case& c = GetParam();
    std::uint32_t top_bytes = 0;
    if (c.short_by >= 0) {
        // The need of a conventional store with these settings, learned from an ample layout.
        prepare(0);
        lay_out_memory();
        std::uint32_t need = text_store.store_limit - text_store.base + 4;
        top_bytes = text_store.base + need - static_cast<std::uint32_t>(c.short_by);
        // The PSP holds the top of memory in 16-byte paragraphs; a remainder would be lost in the
        // division below and the shortage would no longer be exact.
        ASSERT_EQ(top_bytes % 16, 0u);
    }
    prepare(c.ems_pages);
    if (c.edit_setting >= 0)
        set_record_word(settings.global, global_edit_size,
                        static_cast<std::uint16_t>(c.edit_setting));
    if (c.message_setting >= 0)
        set_record_word(settings.global, global_message_size,
                        static_cast<std::uint16_t>(c.message_setting));
    if (c.use_ems >= 0)
        set_record_word(settings.global, global_use_ems, static_cast<std::uint16_t>(c.use_ems));
    if (top_bytes != 0)
        mem_put_word(linear_address(program_psp_segment, 2),
                     static_cast<std::uint16_t>(top_bytes / 16));

    if (c.memory_full) {
        try {
            lay_out_memory();
            FAIL() << "layout succeeded";
        } catch (const program_ended& e) {
            EXPECT_EQ(e.exit_code, 1);
        }
        EXPECT_EQ(row_text(25, 1, 11), "Memory full");
        return;
    }
    lay_out_memory();
    EXPECT_EQ(buffers.edit_size, c.edit_size);
    EXPECT_EQ(buffers.message_size, c.message_size);
    EXPECT_EQ(global_word(global_message_size), c.message_size); // raised in the record too
    EXPECT_EQ(buffers.transfer_size, c.transfer_size);
    // The transfer buffer shares its start with the edit buffer and runs on into the message
    // buffer, so filling it overwrites both. With the default sizes it covers offsets 0 to 4744,
    // and the message buffer starts at 3004.
    EXPECT_EQ(buffers.transfer_buffer, buffers.edit_buffer);
    EXPECT_EQ(buffers.message_buffer, buffers.edit_buffer + c.edit_size + 4);
    EXPECT_EQ(text_store.in_expanded_memory, c.expanded);
    EXPECT_EQ(layout.resident_bytes, resident_bytes);
    // resident_end is the last resident byte, not the one after it.
    EXPECT_EQ(text_store.resident_end, text_store.base + resident_bytes - 1);
    EXPECT_EQ(text_store.store_start, text_store.resident_end + 4008);
    EXPECT_EQ(text_store.store_end, text_store.store_start);
    if (c.expanded) {
        EXPECT_EQ(text_store.base, 4u);
        // Positions count from the start of expanded memory, and store_limit stays at least 4
        // bytes short of the end of the free pages: with one page it is at most 16380.
        std::uint32_t expected_limit =
            std::min<std::uint32_t>(text_store.store_start + 71680, c.ems_pages * 16384u - 4);
        EXPECT_EQ(text_store.store_limit, expected_limit);
        // store_limit must itself be backed by a page, hence the division plus one: 16380 needs 1
        // page, 81920 needs 6.
        EXPECT_EQ(ems.handles[text_store.ems_handle].pages.size(), expected_limit / 16384 + 1);
    } else {
        EXPECT_EQ(text_store.base, data_segment_linear + layout.staging_offset + 4);
        EXPECT_EQ(text_store.store_limit - text_store.store_start, c.room);
    }
    // The resident messages were moved into the store intact: message 0's record first.
    EXPECT_EQ(store_get_byte(text_store.base), 0);
    EXPECT_EQ(store_get_byte(text_store.base + 1), 20);
    EXPECT_EQ(store_get_byte(text_store.base + 4), 'R');
    EXPECT_EQ(store_get_byte(text_store.resident_end), 0); // message 15's separator
    // This is the last digit of Resident 14, the last message held in full.
    EXPECT_EQ(store_get_byte(text_store.resident_end - 1), '4');
}

INSTANTIATE_TEST_SUITE_P(Table, MemoryLayout, ::testing::ValuesIn(layout_cases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // gtest accepts only letters, digits and underscores in these names,
                             // so "short by 10000" becomes short_by_10000; the names in the table
                             // must stay distinct after this.
                             for (auto& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

struct MemoryLayoutFaults : MemoryLayout {};

TEST_F(MemoryLayoutFaults, ExpandedMemoryWithoutFreePagesLeavesTheStoreConventional) {
    prepare(8);
    ASSERT_GE(ems_allocate(8), 0); // someone else holds every page
    lay_out_memory();
    EXPECT_FALSE(text_store.in_expanded_memory);
    EXPECT_EQ(text_store.store_limit - text_store.store_start, 71680u);
}

TEST_F(MemoryLayoutFaults, LastStorePositionOnAPageOfItsOwnIsAllocated) {
    prepare(8);
    // Resident messages of 6229 bytes put store_limit at 5 x 16384 exactly.
    std::map<int, test_message> messages;
    for (int n = 0; n <= 15; ++n) messages[n] = test_message{20, 1, 4, "m" + std::to_string(n)};
    std::string probe = build_message_file(messages);
    unsigned n0 = std::stoul(probe.substr(44, 4), nullptr, 16);
    unsigned n15 = std::stoul(probe.substr(44 + 75, 4), nullptr, 16);
    // Spread over the messages: each resident record must fit the message buffer.
    std::size_t padding = 6229 - (n15 - n0 + 1);
    // The short texts give 96 resident bytes, so 6133 are missing: messages 0 to 3 take 1500 each
    // and message 4 takes 133. Putting them in one message would exceed the 1745-byte message
    // buffer.
    for (int n = 0; padding != 0; ++n) {
        std::size_t part = std::min<std::size_t>(padding, 1500);
        messages[n].text += std::string(part, '+');
        padding -= part;
    }
    write_file(drive.path / "MENU.WD", build_message_file(messages));
    lay_out_memory();
    // base 4 + 6228 gives resident_end 6232, + 4008 gives store_start 10240, and + 71680 gives
    // 81920.
    ASSERT_EQ(text_store.store_limit, 5u * 16384);
    // Position 81920 is the first byte of the sixth page; five pages would leave it without
    // memory.
    EXPECT_EQ(ems.handles[text_store.ems_handle].pages.size(), 6u);
    store_put_byte(text_store.store_limit, 0xA5);
    EXPECT_EQ(store_get_byte(text_store.store_limit), 0xA5);
    EXPECT_EQ(store_get_byte(text_store.base), 0); // nothing landed on another page
}

TEST_F(MemoryLayoutFaults, ProgramBlockThatCannotGrowIsError100) {
    prepare(8);
    // Expanded memory holds the store, but the near layout itself lies above the memory DOS has.
    mem_put_word(linear_address(program_psp_segment, 2), 0x1900);
    try {
        lay_out_memory();
        FAIL() << "layout succeeded";
    } catch (const program_ended& e) {
        EXPECT_EQ(e.exit_code, 1);
    }
    // The text tells the two failures apart: a conventional store without room says Memory full
    // instead.
    EXPECT_EQ(row_text(25, 1, 9), "Error 100");
}

TEST_F(MemoryLayoutFaults, BufferSettingsPastTheDataSegmentAreCut) {
    prepare(0);
    set_record_word(settings.global, global_edit_size, 60000);
    set_record_word(settings.global, global_message_size, 30000);
    lay_out_memory();
    EXPECT_TRUE(layout.sizes_clamped);
    // Together 90000 bytes are asked for, and the message buffer drops to its minimum before the
    // edit buffer is cut, here to 43591.
    EXPECT_EQ(buffers.message_size, 1745);
    // Everything up to the end of the staging area stays inside the 64 KB segment.
    EXPECT_LE(free_area_offset + buffers.edit_size + 4 + buffers.message_size + 2004 + 10000,
              65536);
    // The record keeps the words as they were set; only the layout is cut.
    EXPECT_EQ(global_word(global_edit_size), 60000);
    EXPECT_EQ(global_word(global_message_size), 30000);

    prepare(0);
    set_record_word(settings.global, global_edit_size, 3);
    lay_out_memory();
    EXPECT_EQ(buffers.edit_size, minimum_edit_size);
}

// Room for the edit and message buffers in the data segment: 65536 - 0x2000 (static data) - 4
// (gap) - 2004 (stack) - 10000 (staging).
constexpr std::uint32_t near_room = 45336;

struct fit_case {
    const char* name;
    std::uint16_t edit_setting;
    std::uint16_t message_setting;
    std::uint16_t edit;
    std::uint16_t message;
    // True when a size is cut to fit or the edit size is raised to its minimum; raising the
    // message word to 1745 does not set it.
    bool clamped;
};

// Past the data segment exactly the excess is cut: from the message buffer down to its minimum,
// then from the edit buffer.
const fit_case fit_cases[] = {
    {"defaults", 3000, 1745, 3000, 1745, false},
    {"message raised, not clamped", 3000, 100, 3000, 1745, false},
    {"message 40000 is negative", 3000, 40000, 3000, 1745, false},
    {"largest message word fits beside the default edit buffer", 3000, 32767, 3000, 32767, false},
    {"largest message word cut to what fits", 15000, 32767, 15000, near_room - 15000, true},
    {"exact fit", 40000, near_room - 40000, 40000, near_room - 40000, false},
    {"one byte over", 40000, near_room - 40000 + 1, 40000, near_room - 40000, true},
    {"20000 / 30000: the message buffer gets what fits", 20000, 30000, 20000, 25336, true},
    {"message at its minimum, edit cut", 45000, 1745, near_room - 1745, 1745, true},
    {"both cut", 60000, 30000, near_room - 1745, 1745, true},
    {"edit 65535 with a negative message word", 65535, 40000, near_room - 1745, 1745, true},
    {"largest edit buffer that fits", near_room - 1745, 1745, near_room - 1745, 1745, false},
    {"edit too small for the banner", 3, 1745, minimum_edit_size, 1745, true},
    {"edit 0 with the message buffer filling the rest", 0, 32767, minimum_edit_size, 32767, true},
    {"edit just large enough", minimum_edit_size, 1745, minimum_edit_size, 1745, false},
};

TEST(BufferSizes, CutByTheExcessOnly) {
    for (const fit_case& c : fit_cases) {
        SCOPED_TRACE(c.name);
        // For 20000 and 30000 the excess over 45336 is 4664, so the message buffer becomes 25336.
        // For 60000 and 30000 it is 44664: the message buffer gives up 28255 down to 1745 and the
        // edit buffer the other 16409, leaving 43591.
        buffer_sizes sizes = fit_buffer_sizes(c.edit_setting, c.message_setting);
        EXPECT_EQ(sizes.edit, c.edit);
        EXPECT_EQ(sizes.message, c.message);
        EXPECT_EQ(sizes.clamped, c.clamped);
        EXPECT_LE(sizes.edit + sizes.message, near_room);
    }
}

// A GLOBAL.GA with the given buffer words, the rest built in.
std::string global_file(std::uint16_t edit_word, std::uint16_t message_word) {
    global_record record = builtin_global_record();
    set_record_word(record, global_edit_size, edit_word);
    set_record_word(record, global_message_size, message_word);
    return std::string(record.begin(), record.end());
}

std::uint16_t file_word(const std::string& file, std::size_t offset) {
    // Low byte first. The casts to std::uint8_t keep a char of 0x80 or more from being
    // sign-extended into the high byte.
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(file[offset]) |
                                      static_cast<std::uint8_t>(file[offset + 1]) << 8);
}

TEST_F(MemoryLayoutFaults, StartUpLaysOutTheFileAndASaveWritesItBackAsRead) {
    for (const fit_case& c : fit_cases) {
        SCOPED_TRACE(c.name);
        prepare(0);
        const std::string file = global_file(c.edit_setting, c.message_setting);
        write_file(drive.path / "GLOBAL.GA", file);
        // The record must be loaded before the layout, which fixes the buffer sizes from it.
        ASSERT_EQ(load_global_settings(), 1);
        lay_out_memory();
        EXPECT_EQ(buffers.edit_size, c.edit);
        EXPECT_EQ(buffers.message_size, c.message);
        EXPECT_EQ(buffers.message_buffer, buffers.edit_buffer + c.edit + 4);
        EXPECT_EQ(layout.sizes_clamped, c.clamped);

        // Only a message word below the minimum is changed in the record, to the minimum.
        bool raised = static_cast<std::int16_t>(c.message_setting) < 1745;
        // 60000 and 30000 are laid out as 43591 and 1745 yet written back unchanged; a message
        // word of 40000 comes back as 1745, since its signed value is -25536.
        std::string expected = global_file(c.edit_setting, raised ? 1745 : c.message_setting);
        ASSERT_EQ(save_global_settings(), 1);
        const std::string saved = read_file(drive.path / "GLOBAL.GA");
        ASSERT_EQ(saved.size(), expected.size());
        EXPECT_EQ(file_word(saved, global_edit_size), file_word(expected, global_edit_size));
        EXPECT_EQ(file_word(saved, global_message_size), file_word(expected, global_message_size));
        EXPECT_TRUE(saved == expected) << "other bytes of GLOBAL.GA changed";
    }
}

TEST_F(MemoryLayoutFaults, GlobalFileReadAfterStartUpDoesNotResizeTheEditBuffer) {
    // Start-up with the built-in settings (no GLOBAL.GA): an edit buffer of 3000 bytes.
    prepare(0);
    lay_out_memory();
    ASSERT_EQ(buffers.edit_size, 3000);
    const std::uint16_t edit_size = buffers.edit_size;

    // A later step reads a GLOBAL.GA that asks for 20000 bytes of edit buffer.
    write_file(drive.path / "GLOBAL.GA", global_file(20000, 30000));
    // Loading replaces the record but not the buffers, so from here on the record's words and the
    // real sizes disagree, and bounds have to come from buffers.
    ASSERT_EQ(load_global_settings(), 1);
    EXPECT_EQ(global_word(global_edit_size), 20000);
    EXPECT_EQ(global_word(global_message_size), 30000);
    EXPECT_EQ(buffers.edit_size, edit_size);
    EXPECT_EQ(buffers.message_size, 1745);

    // A window longer than the edit buffer, shorter than the record's word.
    std::string window = std::string(1, '\0') + "\x1e\x08\x04";
    // 12000 bytes plus the closing NUL lie between the real 3000 and the record's 20000, so a load
    // bounded by the record's word would not be refused.
    for (int i = 0; window.size() < 12000; ++i) window += static_cast<char>('a' + i % 26);
    window += '\0';
    store_write(reinterpret_cast<const std::uint8_t*>(window.data()),
                reinterpret_cast<const std::uint8_t*>(window.data() + window.size() - 1),
                text_store.store_start);
    text_store.store_end = text_store.store_start + static_cast<store_pos>(window.size() - 1);

    // Everything from the spare byte after the longest fitting window's NUL up to the end of the
    // message buffer, the stack region and the staging area must stay as it was.
    std::uint8_t* guarded = buffers.edit_buffer + edit_size + 1;
    std::uint8_t* guard_end = buffers.staging_area;
    std::memset(guarded, 0x5A, static_cast<std::size_t>(guard_end - guarded));

    EXPECT_EQ(load_window(text_store.store_start), 0); // overflow, as for any too-long window
    EXPECT_EQ(buffers.edit_end, buffers.edit_buffer + edit_size - 14);
    EXPECT_EQ(*buffers.edit_end, 0);
    // The banner takes offsets 4 to 17, behind the window's four leading bytes, which is why the
    // edit buffer has a minimum size.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffers.edit_buffer) + 4, 14),
              "** OVERFLOW **");
    for (std::uint8_t* b = guarded; b < guard_end; ++b)
        ASSERT_EQ(*b, 0x5A) << "byte " << (b - buffers.edit_buffer) << " of the edit buffer";
}

TEST_F(MemoryLayoutFaults, MessageFileFaultsAreCantFind) {
    struct fault {
        const char* name;
        std::string file;
    };
    std::string good = minimal_message_file();
    std::string zero_first = good;
    zero_first.replace(44, 4, "0000");
    std::string zero_fifteenth = good;
    zero_fifteenth.replace(44 + 75, 4, "0000");
    const fault faults[] = {
        {"missing", ""},
        {"index cut short", good.substr(0, 46)},
        {"offset of message 0 is zero", zero_first},
        {"offset of message 15 is zero", zero_fifteenth},
        {"file ends inside the resident messages",
         good.substr(0, std::stoul(good.substr(44 + 75, 4), nullptr, 16) - 5)},
    };
    for (const auto& f : faults) {
        prepare(0);
        // prepare has just written a good MENU.WD, so it must be overwritten or, for the empty
        // string, removed.
        if (!f.file.empty())
            write_file(drive.path / "MENU.WD", f.file);
        else
            std::filesystem::remove(drive.path / "MENU.WD");
        try {
            lay_out_memory();
            ADD_FAILURE() << f.name << ": layout succeeded";
        } catch (const program_ended& e) {
            EXPECT_EQ(e.exit_code, 1) << f.name;
        }
        EXPECT_EQ(row_text(25, 1, 17), "Cant find MENU.WD") << f.name;
    }
}

TEST_F(MemoryLayoutFaults, ResidentMessagesAreCutAtTenThousandBytes) {
    prepare(0);
    std::map<int, test_message> messages;
    for (int n = 0; n <= 15; ++n)
        messages[n] = test_message{60, 10, 4, std::string(900, 'a' + n % 26)};
    write_file(drive.path / "MENU.WD", build_message_file(messages));
    // Each record is 904 bytes, so the resident part would be 15 x 904 + 1 = 13561 bytes; the cut
    // falls inside message 11, and resident_end no longer lies on a separator.
    lay_out_memory();
    EXPECT_EQ(layout.resident_bytes, 10000u);
    EXPECT_EQ(text_store.resident_end, text_store.base + 9999);
}

TEST(MessageIndex, EntriesAreHexadecimalWithFallback) {
    temp_dir drive;
    reset_installer_on_drive(drive.path);
    std::string file = minimal_message_file();
    file.replace(44 + 5 * 40, 4, "1A3F");
    file.replace(44 + 5 * 41, 4, "    ");
    file.replace(44 + 5 * 42, 4, "zz12");
    file.replace(44 + 5 * 43, 4, "00A0");
    write_file(drive.path / "MENU.WD", file);
    file_slot slot{};
    set_slot_path(slot, "MENU", ".WD");
    ASSERT_TRUE(slot_open_read(slot));
    EXPECT_EQ(message_offset(40, slot), 0x1A3F);
    // Blank and non-hexadecimal entries both give 32, even zz12 with its valid last digits, while
    // an entry beyond the end of the file gives 0.
    EXPECT_EQ(message_offset(41, slot), 32);
    EXPECT_EQ(message_offset(42, slot), 32);
    EXPECT_EQ(message_offset(43, slot), 0xA0);
    EXPECT_EQ(message_offset(5000, slot), 0); // past the end of the file
    slot_close(slot);
}

} // namespace
