#include "screen/store_dialogue.h"

#include "screen/console.h"
#include "screen/message_display.h"
#include "screen/prompts.h"
#include "screen/sound.h"
#include "screen/status_line.h"
#include "store/user_interface.h"

namespace qv::installer::screen {

void show_path(const char* path) {
    begin_prompt();
    console_printf(" (%s)", path);
}

void install_store_dialogue() {
    store::ui.show_message = show_message;
    store::ui.show_path = show_path;
    store::ui.ask_yes_no = ask_yes_no;
    store::ui.prompt_number = prompt_number;
    store::ui.show_status_line = show_status_line;
    store::ui.beep_times = beep_times;
}

} // namespace qv::installer::screen
