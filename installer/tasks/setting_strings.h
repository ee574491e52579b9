// The thirteen setting strings of the global settings record, where the printer and modem
// set-ups keep their texts. A set-up replaces its strings all together or not at all, so that a
// refusal never leaves a printer or modem half stored.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "store/settings_records.h"

namespace qv::installer::tasks {

constexpr int message_no_room = 188;
constexpr int message_setup_done = 238;
// A set-up that stored nothing, or not all of it, because a settings file could not be read or
// written (that file's own message came first).
constexpr int message_settings_not_stored = 190;
// A set-up that stored nothing because the user chose not to create a missing settings file.
constexpr int message_settings_declined = 210;

struct setting_text {
    int number; // 0-12
    std::string_view text;
};

// The text of string `number` of the record's block; nothing when the number is not 0-12 or the
// block does not hold thirteen NUL-terminated strings (a record written by something else).
std::optional<std::string_view> find_setting_string(const store::global_record& rec, int number);
// Every replacement made, or none: false with the record untouched when the block does not hold
// thirteen strings, a number is not 0-12, or the strings would not fit together. The strings keep
// their order; the block's bytes behind the thirteenth NUL become 0.
bool replace_setting_strings(store::global_record& rec, std::span<const setting_text> texts);

// The same on the global record held in memory; a refusal shows message 188 and gives 0.
int set_setting_strings(std::span<const setting_text> texts);
int set_setting_string(int number, std::string_view text);

// The end of a set-up: message 238 and a key when its files were stored, else message 190.
void show_setup_result(bool stored);
// The end of a set-up whose save did not happen: message 210 when the user declined to create
// the settings file, else 190 (the failure had its own message first).
void show_save_not_done();

} // namespace qv::installer::tasks
