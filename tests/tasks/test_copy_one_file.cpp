// One file copied through its hold file: the target replaced whole, or left as it was.
#include "message_file_builder.h"
#include "read_fault.h"
#include "task_fixture.h"

#include "hostdos/dos_files.h"
#include "platform/bios_keyboard.h"
#include "platform/machine_events.h"
#include "screen/keyboard.h"
#include "screen/message_display.h"
#include "screen/screen_output.h"
#include "store/file_slot.h"
#include "tasks/file_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>

using namespace qv::installer;
using namespace qv::installer::store;
using namespace qv::installer::tasks;
using namespace qv::test;

namespace {

struct CopyOneFile : ::testing::Test {
    temp_dir drive;

    void start(const std::string& options = "") {
        start_on_message_drive(drive.path, resident_messages(), options);
    }

    // A source of several blocks over an old target, the error box's Esc waiting.
    void start_over_old_target(char fill) {
        write_file(drive.path / "SRC.BIN", std::string(200000, fill));
        write_file(drive.path / "DST.BIN", "old");
        start();
        screen::message_display.messages_enabled = true;
        qv::platform::keyboard_push(key_word_esc);
    }

    // The copy failed as a read failure of the source: the old target and no hold file left.
    void expect_read_failure_of_source(int result, const file_slot& source) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(source.handle, 0);
        EXPECT_EQ(read_file(drive.path / "DST.BIN"), "old");
        EXPECT_FALSE(read_file_if_present(drive.path / hold_file_name));
        EXPECT_EQ(screen::peek_key(), 0) << "the failure was shown and waited for its Esc";
        EXPECT_STREQ(screen::message_display.status_path.data(), "C:\\SRC.BIN")
            << "the report names the source";
    }
};

TEST_F(CopyOneFile, ReplacesTheTargetWholeAndClosesBoth) {
    // Larger than the message buffer, so the copy takes several reads.
    std::string bytes;
    for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 7);
    write_file(drive.path / "SRC.BIN", bytes);
    write_file(drive.path / "OUT" / "DST.BIN", "old");
    start();
    file_slot source = slot_for("C:\\SRC.BIN");
    file_slot target = slot_for("C:\\OUT\\DST.BIN");
    EXPECT_EQ(copy_one_file(source, target), 1);
    EXPECT_EQ(source.handle, 0);
    EXPECT_EQ(target.handle, 0);
    EXPECT_EQ(read_file(drive.path / "OUT" / "DST.BIN"), bytes);
    EXPECT_FALSE(read_file_if_present(drive.path / "OUT" / hold_file_name));
}

TEST_F(CopyOneFile, FailuresLeaveTheTargetAsItWas) {
    struct failure_case {
        const char* what;
        const char* options;
        const char* source;
        std::optional<std::string> old_target; // nullopt: no target before the copy
    };
    const std::string big(6000, 'x');
    const failure_case cases[] = {
        {"source gone", "", "C:\\GONE.BIN", "old"},
        {"source gone, no target", "", "C:\\GONE.BIN", std::nullopt},
        {"disk full", ",free=4", "C:\\BIG.BIN", "old"},
        {"disk full, no target", ",free=4", "C:\\BIG.BIN", std::nullopt},
        {"write-protected", ",ro", "C:\\BIG.BIN", "old"},
    };
    for (const failure_case& k : cases) {
        SCOPED_TRACE(k.what);
        std::filesystem::remove(drive.path / "DST.BIN");
        write_file(drive.path / "BIG.BIN", big);
        if (k.old_target) write_file(drive.path / "DST.BIN", *k.old_target);
        start(k.options);
        screen::message_display.messages_enabled = true;
        qv::platform::keyboard_push(key_word_esc); // the error box waits for it
        file_slot source = slot_for(k.source);
        file_slot target = slot_for("C:\\DST.BIN");
        EXPECT_EQ(copy_one_file(source, target), 0);
        EXPECT_EQ(source.handle, 0);
        EXPECT_EQ(target.handle, 0);
        EXPECT_EQ(read_file_if_present(drive.path / "DST.BIN"), k.old_target);
        EXPECT_FALSE(read_file_if_present(drive.path / hold_file_name));
        EXPECT_EQ(screen::peek_key(), 0) << "the failure was shown and waited for its Esc";
    }
}

// A target that will not give way (a directory of its name holding files) keeps what it holds;
// the hold file goes and the failure waits for its Esc.
TEST_F(CopyOneFile, TargetThatWillNotGiveWayKeepsItsPlace) {
    write_file(drive.path / "SRC.BIN", "new");
    std::filesystem::create_directories(drive.path / "DST.BIN" / "INSIDE");
    start();
    screen::message_display.messages_enabled = true;
    qv::platform::keyboard_push(key_word_esc);
    file_slot source = slot_for("C:\\SRC.BIN");
    file_slot target = slot_for("C:\\DST.BIN");
    EXPECT_EQ(copy_one_file(source, target), 0);
    EXPECT_EQ(source.handle, 0);
    EXPECT_TRUE(std::filesystem::is_directory(drive.path / "DST.BIN" / "INSIDE"));
    EXPECT_FALSE(read_file_if_present(drive.path / hold_file_name));
    EXPECT_EQ(screen::peek_key(), 0) << "the failure was shown and waited for its Esc";
}

// A source cut short while it is copied (another program truncates it after the first block):
// what was read is not the file the copy opened, so it is a read failure of that file, and the
// old target stays.
struct shrink_plan {
    std::filesystem::path path;
    int busy_left = 0; // file events until the cut
};
shrink_plan shrink;

void cut_source_when_due() {
    if (shrink.busy_left > 0 && --shrink.busy_left == 0)
        std::filesystem::resize_file(shrink.path, 1000);
}

TEST_F(CopyOneFile, SourceThatShrinksWhileReadIsAReadFailure) {
    start_over_old_target('s');
    file_slot source = slot_for("C:\\SRC.BIN");
    file_slot target = slot_for("C:\\DST.BIN");
    // The events of the open, the hold file's create and the first read and write: the cut
    // comes before the second read.
    shrink = {drive.path / "SRC.BIN", 5};
    qv::platform::events.busy = cut_source_when_due;
    const int result = copy_one_file(source, target);
    qv::platform::events.busy = nullptr;
    EXPECT_EQ(shrink.busy_left, 0) << "the source was cut during the copy";
    expect_read_failure_of_source(result, source);
}

// A read that fails after whole blocks were copied is a read failure of the source, not its end:
// the old target stays.
TEST_F(CopyOneFile, ReadErrorInTheMiddleIsAReadFailure) {
    start_over_old_target('r');
    file_slot source = slot_for("C:\\SRC.BIN");
    file_slot target = slot_for("C:\\DST.BIN");
    qv::test::fail_dos_reads("C:\\SRC.BIN", 150000);
    expect_read_failure_of_source(copy_one_file(source, target), source);
}

} // namespace
