#include "tasks/file_copy.h"

#include "screen/console.h"
#include "screen/keyboard.h"
#include "screen/message_display.h"
#include "screen/prompts.h"

namespace qv::installer::tasks {

int wait_space_or_esc() {
    for (;;) {
        std::uint8_t key = screen::get_key_upper();
        if (key == ' ') return 0;
        if (key == screen::key_esc) return 1;
    }
}

int confirm_overwrite(const store::file_slot& slot) {
    if (!store::file_exists(slot)) return 1;
    screen::begin_prompt();
    screen::console_write(slot.path.data());
    return screen::show_message(message_overwrite) == 1 ? 1 : 0;
}

} // namespace qv::installer::tasks
