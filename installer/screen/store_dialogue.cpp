/*
 * Connects the store to the screen through function pointers in store::ui, so store code can
 * report and ask without calling the display directly. install_store_dialogue has to run before
 * the store uses any of them.
 */
#include "screen/store_dialogue.h"

#include "screen/console.h"
#include "screen/desktop.h"
#include "screen/keyboard.h"
#include "screen/message_display.h"
#include "screen/prompts.h"
#include "screen/sound.h"
#include "screen/status_line.h"
#include "store/user_interface.h"

namespace qv::installer::screen {

// The line stays taken after this returns, until show_status_line puts the title back.
void show_path(const char* path) {
    begin_prompt();
    console_printf(" (%s)", path);
    note_status_path(path);
}

// A question message asks for its answer itself.
int ask_question(int number) {
    // The answer is simply what show_message returns.
    return show_message(number);
}

void install_store_dialogue() {
    store::ui.show_message = show_message;
    store::ui.show_path = show_path;
    store::ui.ask_yes_no = ask_yes_no;
    store::ui.prompt_number = prompt_number;
    store::ui.show_status_line = show_status_line;
    store::ui.beep_times = beep_times;
    store::ui.status_prompt = status_prompt;
    store::ui.flush_keys = flush_keys;
    store::ui.ask_question = ask_question;
    store::ui.draw_desktop = draw_desktop;
}

} // namespace qv::installer::screen
