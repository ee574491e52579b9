#include "tasks/printer_setup.h"

#include "formats/window_data_format.h"
#include "screen/keyboard.h"
#include "screen/message_display.h"
#include "store/settings_files.h"
#include "store/settings_records.h"
#include "tasks/setting_strings.h"

namespace qv::installer::tasks {

namespace {

constexpr int string_bold_on = 8;
constexpr int string_underline_on = 9;
constexpr int string_both_off = 10;
constexpr std::uint16_t short_page_length = 60;

} // namespace

const printer_type* find_printer_type(std::uint8_t key) {
    for (const printer_type& type : printer_types)
        if (type.key == key) return &type;
    return nullptr;
}

void setup_printer() {
    using store::settings;
    store::set_settings_name(formats::default_settings_name);
    // Both reads first: a file that is there but could not be read must keep its contents.
    const int local_read = store::read_local_settings();
    const int global_read = store::read_global_settings();
    if (local_read == -1 || global_read == -1) {
        show_setup_result(false);
        return;
    }
    screen::show_installer_message(message_printer_types);
    const std::uint8_t key = screen::get_key_upper();
    if (key == 'Z') {
        screen::show_installer_message(message_printer_not_listed);
        screen::get_key_upper();
        return;
    }
    const printer_type* type = find_printer_type(key);
    if (type == nullptr) return;

    // What the files hold now: a save that does not happen takes its record back, so that a
    // later task does not write this printer after all.
    const store::global_record global_before = settings.global;
    const store::local_record local_before = settings.local;
    const setting_text texts[] = {{string_bold_on, type->bold_on},
                                  {string_underline_on, type->underline_on},
                                  {string_both_off, type->both_off}};
    if (!set_setting_strings(texts)) return;
    store::set_record_word(settings.local, store::local_page_length, type->page_length);
    // Only the short page sets the layout words; a long page leaves them as they were.
    if (type->page_length == short_page_length) {
        for (std::size_t offset : {store::local_print_layout_1, store::local_print_layout_2,
                                   store::local_print_layout_3})
            store::set_record_word(settings.local, offset, 1);
    }
    // GLOBAL.GA first: it is the file that may be declined (message 170), and a refusal then
    // leaves NORM.LA unwritten as well.
    if (!store::save_global_settings()) {
        settings.global = global_before;
        settings.local = local_before;
        show_save_not_done();
        return;
    }
    if (!store::save_local_settings()) {
        settings.local = local_before;
        show_save_not_done();
        return;
    }
    show_setup_result(true);
}

} // namespace qv::installer::tasks
