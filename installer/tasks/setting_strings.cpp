/*
 * Swaps texts in a run of NUL-terminated strings packed into a fixed block of the global settings
 * record, and tells the user how a set-up ended. The block is split into views, the new texts take
 * their places in that list, and the whole run is laid out afresh and copied back only once
 * everything fitted. The set functions change just the record in memory; saving it is the caller's
 * step, as is putting the old record back when the save does not happen.
 */
#include "tasks/setting_strings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "screen/keyboard.h"
#include "screen/message_display.h"
#include "store/settings_files.h"

namespace qv::installer::tasks {

namespace {

using store::global_setting_string_count;
using store::global_setting_strings;
using store::global_setting_strings_end;

constexpr std::size_t block_bytes = global_setting_strings_end - global_setting_strings;

using string_list = std::array<std::string_view, global_setting_string_count>;

// The strings of the block, each search bounded by the block's end: false when a NUL is missing.
bool split_block(const store::global_record& rec, string_list& strings) {
    std::size_t at = global_setting_strings;
    for (std::string_view& s : strings) {
        const std::uint8_t* begin = rec.data() + at;
        const void* nul = std::memchr(begin, 0, global_setting_strings_end - at);
        if (nul == nullptr) return false;
        auto length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - begin);
        s = std::string_view(reinterpret_cast<const char*>(begin), length);
        // Steps over the NUL to the next string. A NUL on the block's last byte leaves a search of
        // zero bytes, which fails if strings are still due.
        at += length + 1;
    }
    return true;
}

bool valid_number(int number) {
    return number >= 0 && number < static_cast<int>(global_setting_string_count);
}

} // namespace

// The view points into `rec`, so it holds only while the record lives and its block is unchanged.
std::optional<std::string_view> find_setting_string(const store::global_record& rec, int number) {
    string_list strings;
    if (!valid_number(number) || !split_block(rec, strings)) return std::nullopt;
    return strings[static_cast<std::size_t>(number)];
}

bool replace_setting_strings(store::global_record& rec, std::span<const setting_text> texts) {
    string_list strings;
    if (!split_block(rec, strings)) return false;
    for (const setting_text& t : texts) {
        if (!valid_number(t.number) || t.text.find('\0') != std::string_view::npos) return false;
        // Of two texts with the same number the later one wins.
        strings[static_cast<std::size_t>(t.number)] = t.text;
    }
    // Built apart from the record: the old strings are read from it while the new block grows.
    std::array<std::uint8_t, block_bytes> block{};
    std::size_t used = 0;
    for (std::string_view s : strings) {
        // `used` never passes block_bytes, so the subtraction cannot wrap. With 5 bytes left a
        // 4-character text fits, a 5-character one does not, for want of its NUL.
        if (s.size() + 1 > block_bytes - used) return false;
        std::copy(s.begin(), s.end(), block.begin() + static_cast<std::ptrdiff_t>(used));
        used += s.size() + 1; // the NUL is already in the cleared block
    }
    std::copy(block.begin(), block.end(),
              rec.begin() + static_cast<std::ptrdiff_t>(global_setting_strings));
    return true;
}

int set_setting_strings(std::span<const setting_text> texts) {
    if (replace_setting_strings(store::settings.global, texts)) return 1;
    screen::show_message(message_no_room);
    return 0;
}

int set_setting_string(int number, std::string_view text) {
    const setting_text one[] = {{number, text}};
    return set_setting_strings(one);
}

void show_setup_result(bool stored) {
    if (!stored) {
        screen::show_message(message_settings_not_stored);
        return;
    }
    screen::show_installer_message(message_setup_done);
    screen::get_key_upper();
}

void show_save_not_done() {
    // Looks at the latest save, so this must run before another save is tried.
    const bool declined = store::settings_files.last_save == store::save_outcome::declined;
    screen::show_message(declined ? message_settings_declined : message_settings_not_stored);
}

} // namespace qv::installer::tasks
