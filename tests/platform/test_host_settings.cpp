/*
 * Checks how host settings are read from QV_ variables through a lookup function that the caller
 * passes in, so no case depends on the real process environment. The reading tests fill one shared
 * map, call read_host_settings with lookup, and inspect either the filled settings or the text
 * naming the refused variable. The map outlives a case, so every test that reads settings assigns
 * or clears it first. The last test covers the helpers that turn a refused setting into a message.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/host_settings.h"

using namespace qv::platform;

namespace {

// The environment of one case, seen through the lookup the settings reader takes.
std::map<std::string, std::string> environment;

// A name that is not in the map gives null, which differs from an empty value: an absent QV_KEYS
// leaves headless off, an empty one turns it on. The returned pointer belongs to the map's string
// and is good only until that entry is replaced or cleared.
const char* lookup(const char* name) {
    auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
}

TEST(HostSettings, DefaultsWithAnEmptyEnvironment) {
    environment.clear();
    host_settings settings;
    settings.video_mode = 99; // every field is set by the reader
    std::string bad;
    ASSERT_TRUE(read_host_settings(settings, bad, lookup));
    EXPECT_EQ(settings.drives, "C=.");
    EXPECT_EQ(settings.current, "");
    EXPECT_FALSE(settings.headless);
    EXPECT_EQ(settings.video_mode, 3);
    // The default mode is 3, so the number alone cannot tell an unset variable from a requested
    // mode 3; this flag can.
    EXPECT_FALSE(settings.video_mode_given);
    EXPECT_FALSE(settings.mono_graphics);
    EXPECT_EQ(settings.dos_major, 5);
    EXPECT_EQ(settings.dos_minor, 0);
    EXPECT_EQ(settings.memory_kb, 640u);
    EXPECT_EQ(settings.ems_pages, 0);
    EXPECT_FALSE(settings.mouse);
    EXPECT_TRUE(settings.sound);
}

TEST(HostSettings, EveryVariableIsRead) {
    environment = {
        {"QV_DRIVES", "A=disk,ro;C=/tmp/c"},
        {"QV_CURRENT", "A:\\"},
        {"QV_KEYS", "<Esc>"},
        {"QV_SCREEN", "/tmp/s"},
        {"QV_TRACE", "/tmp/t"},
        {"QV_VIDEO_MODE", "7"},
        {"QV_MONO_GRAPHICS", "1"},
        {"QV_DOS_VERSION", "3.30"},
        {"QV_MEMORY_KB", "512"},
        {"QV_EMS_PAGES", "2048"},
        {"QV_MOUSE", "1"},
        {"QV_SOUND", "0"},
    };
    host_settings settings;
    std::string bad;
    ASSERT_TRUE(read_host_settings(settings, bad, lookup)) << bad;
    EXPECT_EQ(settings.drives, "A=disk,ro;C=/tmp/c");
    EXPECT_EQ(settings.current, "A:\\");
    EXPECT_TRUE(settings.headless);
    EXPECT_EQ(settings.keys, "<Esc>");
    EXPECT_EQ(settings.screen_path, "/tmp/s");
    EXPECT_EQ(settings.trace_path, "/tmp/t");
    EXPECT_EQ(settings.video_mode, 7);
    EXPECT_TRUE(settings.video_mode_given);
    EXPECT_TRUE(settings.mono_graphics);
    EXPECT_EQ(settings.dos_major, 3);
    // The minor version is the whole decimal number after the dot, so 3.30 gives 30 and not 3.
    EXPECT_EQ(settings.dos_minor, 30);
    EXPECT_EQ(settings.memory_kb, 512u);
    EXPECT_EQ(settings.ems_pages, 2048);
    EXPECT_TRUE(settings.mouse);
    EXPECT_FALSE(settings.sound);
}

TEST(HostSettings, AnEmptyKeyScriptStillSelectsHeadless) {
    environment = {{"QV_KEYS", ""}};
    host_settings settings;
    std::string bad;
    ASSERT_TRUE(read_host_settings(settings, bad, lookup));
    EXPECT_TRUE(settings.headless);
}

TEST(HostSettings, BoundaryValuesAreAccepted) {
    // Each map sets one variable, so a refusal can only come from the value under test. Together
    // with the refused values in the next test, these fix the edges: video mode 0 to 255, memory 1
    // to 1024, version parts up to 255.
    const std::map<std::string, std::string> cases[] = {
        {{"QV_VIDEO_MODE", "0"}},       {{"QV_VIDEO_MODE", "255"}}, {{"QV_MEMORY_KB", "1"}},
        {{"QV_MEMORY_KB", "1024"}},     {{"QV_EMS_PAGES", "0"}},    {{"QV_DOS_VERSION", "1.0"}},
        {{"QV_DOS_VERSION", "10.255"}}, {{"QV_MOUSE", "0"}},
    };
    for (const auto& c : cases) {
        environment = c;
        host_settings settings;
        std::string bad;
        EXPECT_TRUE(read_host_settings(settings, bad, lookup))
            << c.begin()->first << "=" << c.begin()->second << " refused as " << bad;
    }
}

TEST(HostSettings, MalformedValuesAreRefusedWithTheirToken) {
    struct malformed {
        const char* name;
        const char* value;
    };
    // A number must fill the whole value, so a sign, a leading space, a trailing letter or an
    // empty string is refused. 99999999999 does not fit in 32 bits, so overflow must end in a
    // refusal too.
    const malformed cases[] = {
        {"QV_VIDEO_MODE", "256"},    {"QV_VIDEO_MODE", "-1"},     {"QV_VIDEO_MODE", "3h"},
        {"QV_VIDEO_MODE", ""},       {"QV_VIDEO_MODE", " 3"},     {"QV_DOS_VERSION", "abc"},
        {"QV_DOS_VERSION", "5"},     {"QV_DOS_VERSION", "5."},    {"QV_DOS_VERSION", ".0"},
        {"QV_DOS_VERSION", "5.0.1"}, {"QV_DOS_VERSION", "256.0"}, {"QV_MEMORY_KB", "0"},
        {"QV_MEMORY_KB", "1025"},    {"QV_MEMORY_KB", "lots"},    {"QV_MEMORY_KB", "99999999999"},
        {"QV_EMS_PAGES", "2049"},    {"QV_EMS_PAGES", "x"},       {"QV_MOUSE", "2"},
        {"QV_MOUSE", "yes"},         {"QV_MONO_GRAPHICS", ""},    {"QV_SOUND", "on"},
    };
    for (const malformed& c : cases) {
        environment = {{c.name, c.value}};
        host_settings settings;
        std::string bad;
        EXPECT_FALSE(read_host_settings(settings, bad, lookup)) << c.name << "=" << c.value;
        EXPECT_EQ(bad, std::string(c.name) + "=" + c.value);
    }
}

TEST(HostSettings, TheFirstMalformedVariableIsNamed) {
    // The map itself sorts QV_MOUSE before QV_VIDEO_MODE, so the expected name shows that the
    // order of checking is the reader's own, with the video mode ahead of the mouse.
    environment = {{"QV_MOUSE", "maybe"}, {"QV_VIDEO_MODE", "x"}};
    host_settings settings;
    std::string bad;
    EXPECT_FALSE(read_host_settings(settings, bad, lookup));
    EXPECT_EQ(bad, "QV_VIDEO_MODE=x");
}

// Messages show a bad value readably: control characters as '?', at most 40 characters (not
// bytes: a UTF-8 character is never split), then "...".
TEST(HostSettings, BadValuesAreShortenedForMessages) {
    struct shown {
        std::string value;
        std::string text;
    };
    const std::string forty(40, 'a');
    // This is one character but three UTF-8 bytes. Forty of them make 120 bytes and must still
    // pass whole, where a limit of 40 bytes would cut inside the fourteenth.
    const std::string shade = "\u2591";
    std::string forty_shades;
    for (int i = 0; i < 40; ++i) forty_shades += shade;
    const shown cases[] = {
        {"", ""},
        {"abc", "abc"},
        {forty, forty},
        {forty + "b", forty + "..."},
        {forty_shades, forty_shades},
        {forty_shades + shade, forty_shades + "..."},
        {"a\tb\nc\x7F", "a?b?c?"},
    };
    for (const shown& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(shorten_for_message(c.value), c.text);
    }
    // The argument has the same name=value form that read_host_settings leaves in bad. Only the
    // value is shortened: 42 characters become forty and the dots.
    EXPECT_EQ(describe_bad_setting("QV_MOUSE=" + forty + "zz"),
              "QV_MOUSE: bad value \"" + forty + "...\"");
    EXPECT_EQ(describe_bad_setting("QV_SOUND="), "QV_SOUND: bad value \"\"");
}

} // namespace
