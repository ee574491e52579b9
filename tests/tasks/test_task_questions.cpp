// The two questions every copying task asks: wait for Space or Esc, and may a file be replaced.
#include "message_file_builder.h"
#include "task_fixture.h"

#include "platform/bios_keyboard.h"
#include "screen/keyboard.h"
#include "screen/message_display.h"
#include "store/file_slot.h"
#include "tasks/file_copy.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace qv::platform;
using namespace qv::installer;
using namespace qv::installer::store;
using namespace qv::installer::tasks;
using namespace qv::test;

namespace {

struct TaskQuestions : ::testing::Test {
    temp_dir drive;

    void SetUp() override {
        std::map<int, test_message> messages = resident_messages();
        messages[message_overwrite] = {20, 1, 4, "Replace it? (Y/N)"};
        write_file(drive.path / "OLD.TXT", "kept");
        start_on_message_drive(drive.path, messages);
        screen::message_display.messages_enabled = true;
    }
};

TEST_F(TaskQuestions, WaitSpaceOrEscIgnoresOtherKeys) {
    for (std::uint16_t word : {key_word_a, key_word_y, key_word_space}) keyboard_push(word);
    EXPECT_EQ(wait_space_or_esc(), 0);
    for (std::uint16_t word : {key_word_n, key_word_esc, key_word_space}) keyboard_push(word);
    EXPECT_EQ(wait_space_or_esc(), 1);
    EXPECT_EQ(wait_space_or_esc(), 0) << "the Space after the Esc is still waiting";
}

TEST_F(TaskQuestions, MissingFileNeedsNoQuestion) {
    keyboard_push(key_word_n); // would refuse, were it asked
    EXPECT_EQ(confirm_overwrite(slot_for("C:\\NEW.TXT")), 1);
    EXPECT_EQ(screen::read_key(), 'n') << "no key was read";
}

TEST_F(TaskQuestions, ExistingFileIsAskedEveryTime) {
    struct answer_case {
        std::uint16_t key_word;
        int result;
    };
    // Asked again and again in a row, as the copy does file after file: each question waits.
    for (const answer_case c : {answer_case{key_word_y, 1}, answer_case{key_word_n, 0},
                                answer_case{key_word_esc, 0}, answer_case{key_word_y, 1}}) {
        keyboard_push(c.key_word);
        EXPECT_EQ(confirm_overwrite(slot_for("C:\\OLD.TXT")), c.result);
        EXPECT_EQ(row_text(25).find("C:\\OLD.TXT"), 1U)
            << "the path stands on the status line, from its second column";
    }
}

} // namespace
