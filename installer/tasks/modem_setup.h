// The modem set-up (menu key D): seven Hayes command texts as setting strings 1-7 of GLOBAL.GA.
// The local settings file is neither read nor written.
#pragma once

#include "tasks/setting_strings.h"

namespace qv::installer::tasks {

inline constexpr setting_text modem_texts[] = {
    {1, "ATM1 S11=60 S0=0!"}, {2, ""}, {3, "ATDT"}, {4, ";"}, {5, "ATDT1"}, {6, ";"}, {7, "ATH0"},
};

// Asks nothing; GLOBAL.GA is written only when it could be read (or is missing) and all seven
// texts fit.
void setup_modem();

} // namespace qv::installer::tasks
