// Copying the distribution disk (menu keys A and B), and the two small questions the note
// conversion shares with it.
#pragma once

#include "store/file_slot.h"

namespace qv::installer::tasks {

constexpr int message_overwrite = 240;

// Reads keys until Space (0) or Esc (1); every other key is ignored without a sound.
int wait_space_or_esc();
// 1 when the slot's file does not exist or the user answers Y to overwriting it (the path is on
// the status line for the question); 0 for N or Esc.
int confirm_overwrite(const store::file_slot& slot);

} // namespace qv::installer::tasks
