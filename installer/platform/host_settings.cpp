/*
 * Turns the QV_ environment variables into host settings and words the complaint when one is
 * malformed. Reading starts from defaults, and an unset variable leaves its default in place. A
 * malformed one makes the result false, and the first such is kept as NAME=value. That token is
 * what describe_bad_setting splits again to build a message with a shortened, printable value.
 */
#include "platform/host_settings.h"

#include <string_view>

namespace qv::platform {

namespace {

// A plain decimal number (no sign, no blanks) of at most `max_value`.
bool parse_decimal(std::string_view text, std::uint32_t max_value, std::uint32_t& value) {
    // Seven digits give at most 9999999, so the sum below cannot overflow 32 bits. Leading zeros
    // count towards the seven: "00000001" is refused.
    if (text.empty() || text.size() > 7) return false;
    std::uint32_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<std::uint32_t>(c - '0');
    }
    // The caller's value is written only on success; a refused text leaves it untouched.
    if (result > max_value) return false;
    value = result;
    return true;
}

bool parse_flag(std::string_view text, bool& flag) {
    if (text != "0" && text != "1") return false;
    flag = text == "1";
    return true;
}

// Both parts are whole numbers, not a decimal fraction: "3.30" gives 3 and 30, "3.3" gives 3 and
// 3. A second dot ends up in the minor part and is refused there as a non-digit. Neither output
// changes unless both parts parse.
bool parse_version(std::string_view text, std::uint8_t& major, std::uint8_t& minor) {
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) return false;
    std::uint32_t high = 0, low = 0;
    if (!parse_decimal(text.substr(0, dot), 255, high)) return false;
    if (!parse_decimal(text.substr(dot + 1), 255, low)) return false;
    major = static_cast<std::uint8_t>(high);
    minor = static_cast<std::uint8_t>(low);
    return true;
}

} // namespace

bool read_host_settings(host_settings& settings, std::string& bad_token, env_lookup lookup) {
    settings = host_settings{};
    bool good = true;
    // Reports the first malformed variable; the rest are still read.
    auto refuse = [&](const char* name, std::string_view value) {
        // First means first in the order of the checks below, not in the environment.
        if (good) bad_token = std::string(name) + "=" + std::string(value);
        good = false;
    };
    if (const char* value = lookup("QV_DRIVES")) {
        settings.drives = value;
        // Keeps a variable set to empty apart from one not set at all.
        settings.drives_given = true;
    }
    if (const char* value = lookup("QV_CURRENT")) {
        // Set but empty is no directory: refused like every other empty value, not taken as
        // unset.
        if (*value == '\0')
            refuse("QV_CURRENT", value);
        else
            settings.current = value;
    }
    if (const char* value = lookup("QV_KEYS")) {
        // Being set is enough: an empty key script still selects a headless run.
        settings.headless = true;
        settings.keys = value;
    }
    if (const char* value = lookup("QV_SCREEN")) settings.screen_path = value;
    if (const char* value = lookup("QV_TRACE")) settings.trace_path = value;
    if (const char* value = lookup("QV_VIDEO_MODE")) {
        std::uint32_t mode = 0;
        settings.video_mode_given = true;
        if (parse_decimal(value, 255, mode))
            settings.video_mode = static_cast<std::uint8_t>(mode);
        else
            refuse("QV_VIDEO_MODE", value);
    }
    if (const char* value = lookup("QV_MONO_GRAPHICS")) {
        if (!parse_flag(value, settings.mono_graphics)) refuse("QV_MONO_GRAPHICS", value);
    }
    if (const char* value = lookup("QV_DOS_VERSION")) {
        if (!parse_version(value, settings.dos_major, settings.dos_minor))
            refuse("QV_DOS_VERSION", value);
    }
    if (const char* value = lookup("QV_MEMORY_KB")) {
        std::uint32_t kb = 0;
        // Zero parses as a number but is refused here, so the accepted range is 1 to 1024.
        // QV_EMS_PAGES below does accept 0.
        if (parse_decimal(value, 1024, kb) && kb > 0)
            settings.memory_kb = kb;
        else
            refuse("QV_MEMORY_KB", value);
    }
    if (const char* value = lookup("QV_EMS_PAGES")) {
        std::uint32_t pages = 0;
        if (parse_decimal(value, 2048, pages))
            settings.ems_pages = static_cast<std::uint16_t>(pages);
        else
            refuse("QV_EMS_PAGES", value);
    }
    if (const char* value = lookup("QV_MOUSE")) {
        if (!parse_flag(value, settings.mouse)) refuse("QV_MOUSE", value);
    }
    if (const char* value = lookup("QV_SOUND")) {
        if (!parse_flag(value, settings.sound)) refuse("QV_SOUND", value);
    }
    return good;
}

std::string shorten_for_message(std::string_view token) {
    std::string shown;
    std::size_t characters = 0;
    for (std::size_t pos = 0; pos < token.size(); ++pos) {
        const auto byte = static_cast<unsigned char>(token[pos]);
        const bool continuation = (byte & 0xC0) == 0x80;
        // UTF-8 continuation bytes (80h to BFh) do not count as characters, so the cut falls only
        // before a new character and never splits one. With a limit of 3, "abc" would stay whole
        // and "abcd" become "abc...".
        if (!continuation && characters++ == shown_token_characters) return shown + "...";
        // Control bytes become question marks, so a newline or escape in the value cannot disturb
        // the message; bytes from 80h up pass unchanged.
        shown += byte < 0x20 || byte == 0x7F ? '?' : static_cast<char>(byte);
    }
    return shown;
}

std::string describe_bad_setting(std::string_view bad_token) {
    // The split is at the first equals sign, so those inside the value stay with it:
    // "QV_CURRENT=a=b" gives the value "a=b".
    const std::size_t equals = bad_token.find('=');
    if (equals == std::string_view::npos) return shorten_for_message(bad_token);
    return std::string(bad_token.substr(0, equals)) + ": bad value \"" +
           shorten_for_message(bad_token.substr(equals + 1)) + "\"";
}

} // namespace qv::platform
