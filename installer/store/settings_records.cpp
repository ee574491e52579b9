#include "store/settings_records.h"

#include <cstring>

namespace qv::installer::store {

settings_state settings;

// Like a string copy: the bytes after the new NUL keep what the buffer held.
void set_settings_name(const char* name) {
    std::size_t length = strnlen(name, 8);
    std::memcpy(settings.settings_name.data(), name, length);
    settings.settings_name[length] = 0;
}

void settings_reset() {
    settings.local = builtin_local_record();
    settings.global = builtin_global_record();
    settings.local_is_new = false;
    settings.settings_name.fill(0);
    set_settings_name("TEMP");
}

} // namespace qv::installer::store
