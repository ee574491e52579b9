#include "tasks/modem_setup.h"

#include "store/settings_files.h"
#include "store/settings_records.h"

namespace qv::installer::tasks {

void setup_modem() {
    using store::settings;
    if (store::read_global_settings() == -1) {
        show_setup_result(false);
        return;
    }
    const store::global_record before = settings.global;
    if (!set_setting_strings(modem_texts)) return;
    if (!store::save_global_settings()) {
        // The texts were not stored: a later save must not store them behind the user's back.
        settings.global = before;
        show_save_not_done();
        return;
    }
    show_setup_result(true);
}

} // namespace qv::installer::tasks
