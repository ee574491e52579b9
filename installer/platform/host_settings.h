// The host settings of a run (environment variables QV_*), parsed and checked before the
// program starts. The installer itself takes no arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::platform {

struct host_settings {
    std::string drives = "C=."; // QV_DRIVES
    bool drives_given = false;
    std::string current;         // QV_CURRENT; empty: root of C:, else of the first mount
    bool headless = false;       // QV_KEYS present
    std::string keys;            // QV_KEYS
    std::string screen_path;     // QV_SCREEN
    std::string trace_path;      // QV_TRACE
    std::uint8_t video_mode = 3; // QV_VIDEO_MODE
    bool video_mode_given = false;
    bool mono_graphics = false; // QV_MONO_GRAPHICS
    std::uint8_t dos_major = 5; // QV_DOS_VERSION
    std::uint8_t dos_minor = 0;
    std::uint32_t memory_kb = 640; // QV_MEMORY_KB
    std::uint16_t ems_pages = 0;   // QV_EMS_PAGES
    bool mouse = false;            // QV_MOUSE
    bool sound = true;             // QV_SOUND
};

using env_lookup = const char* (*)(const char* name);

// Reads every QV_* variable through `lookup`. A malformed value leaves `bad_token` naming the
// variable and the value, and the result is false.
bool read_host_settings(host_settings& settings, std::string& bad_token, env_lookup lookup);

// A setting's bad value as a message shows it: control characters as '?', and past
// `shown_token_characters` characters cut, with "..." after.
constexpr std::size_t shown_token_characters = 40;
std::string shorten_for_message(std::string_view token);

// The message for a bad_token of read_host_settings: `QV_MEMORY_KB: bad value "0"`.
std::string describe_bad_setting(std::string_view bad_token);

} // namespace qv::platform
