// The converter's DOS drives from the host settings QV_DRIVES and QV_CURRENT.
#pragma once

#include <string>

namespace qv::converter {

// Mounts `drives_text` (or "C=." when null) and sets the current directory from `current_text`
// (when null: the root of C: if mounted, else of the first mount). False with a message naming
// the bad setting when one is malformed.
bool start_drives(const char* drives_text, const char* current_text, std::string& message);

} // namespace qv::converter
