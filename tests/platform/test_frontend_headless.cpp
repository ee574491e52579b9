#include "platform_fixture.h"

#include "platform/bios_keyboard.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/machine.h"
#include "platform/machine_events.h"
#include "platform/memory.h"

using namespace qv::hostdos;
using namespace qv::platform;
using namespace qv::test;

namespace {

// A headless run of a key script, with the screen dumps in a temporary file.
struct Headless : Machine {
    std::filesystem::path screen = unique_temp_path("qv-plat-screen-");
    catch_program_end catcher{program_end_hook};

    void run_script(const char* script) {
        std::vector<key_token> tokens;
        std::string bad;
        ASSERT_TRUE(parse_key_script(script, tokens, bad)) << bad;
        frontend_reset(frontend_kind::headless);
        frontend.script = tokens;
        frontend.screen_path = screen.string();
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove(screen, ignored);
        Machine::TearDown();
    }
    static bool peek(std::uint16_t& word) { return bios_key_peek(word); }
    static bool peek() {
        std::uint16_t word = 0;
        return bios_key_peek(word);
    }
    std::string dumps() const { return read_file(screen); }
    static int count(const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + 1))
            ++n;
        return n;
    }
    // Ends the run by the given call and gives the exit status.
    template <typename F> static int exit_status_of(F call) {
        try {
            call();
        } catch (const program_ended& end) {
            return end.exit_code;
        }
        return -1;
    }
};

TEST_F(Headless, KeysAreTypeAhead) {
    run_script("a b c");
    std::uint16_t word = 0;
    ASSERT_TRUE(peek(word));
    EXPECT_EQ(word, 0x1E61);
    EXPECT_EQ(bios_key_read(), 0x1E61);
    EXPECT_EQ(bios_key_read(), 0x3062);
    EXPECT_EQ(bios_key_read(), 0x2E63);
}

TEST_F(Headless, LongScriptsKeepTheRingToppedUp) {
    run_script("\"abcdefghijklmnopqrstuvwxyz\"");
    std::string typed;
    for (int i = 0; i < 26; ++i) typed += static_cast<char>(bios_key_read() & 0xFF);
    EXPECT_EQ(typed, "abcdefghijklmnopqrstuvwxyz");
}

TEST_F(Headless, DumpWaitsUntilTheKeysBeforeItWereTaken) {
    run_script("x <dump> y");
    EXPECT_EQ(bios_key_read(), 0x2D78);
    // What x led to, drawn before the program looks for the next key.
    mem_put(colour_video_linear, 'X');
    std::uint16_t word = 0;
    ASSERT_TRUE(peek(word));
    EXPECT_EQ(word, 0x1579);
    const std::string text = dumps();
    EXPECT_EQ(count(text, "--- screen "), 1);
    EXPECT_EQ(text.substr(0, text.find('\n')), "--- screen 1: mode 3, page 0, cursor row 1 col 1");
    EXPECT_EQ(text.substr(text.find('\n') + 1, 1), "X");
}

TEST_F(Headless, KeysWaitingHoldBackTheDump) {
    run_script("x <dump>");
    ASSERT_TRUE(peek());
    ASSERT_TRUE(peek());
    EXPECT_EQ(count(dumps(), "--- screen "), 0);
}

TEST_F(Headless, WaitLetsTicksPassWithNoKeyWaiting) {
    run_script("<wait:5> z");
    const std::uint32_t start = machine_clock.ticks;
    int looks = 0;
    while (!peek()) {
        get_time_of_day(); // the program's key wait reads the clock between looks
        ASSERT_LT(++looks, 100);
    }
    EXPECT_EQ(machine_clock.ticks - start, 5u);
    EXPECT_EQ(bios_key_read(), 0x2C7A);
}

TEST_F(Headless, BlockingReadLetsTheWholeWaitPass) {
    run_script("<wait:40> z");
    const std::uint32_t start = machine_clock.ticks;
    EXPECT_EQ(bios_key_read(), 0x2C7A);
    EXPECT_EQ(machine_clock.ticks - start, 40u);
}

TEST_F(Headless, UsedUpScriptEndsTheKeyWaitWithStatusThree) {
    trace_capture trace;
    run_script("a");
    EXPECT_EQ(bios_key_read(), 0x1E61);
    EXPECT_FALSE(peek()); // a single look may be a task checking between files
    testing::internal::CaptureStderr();
    EXPECT_EQ(exit_status_of([] { peek(); }), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "key script exhausted\n");
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{"exit 3"}));
    // The screen is dumped once, as the run ends.
    EXPECT_EQ(count(dumps(), "--- screen "), 1);
}

TEST_F(Headless, BlockingReadOnAUsedUpScriptEndsAtOnce) {
    run_script("");
    testing::internal::CaptureStderr();
    EXPECT_EQ(exit_status_of([] { bios_key_read(); }), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "key script exhausted\n");
}

TEST_F(Headless, FileWorkBetweenLooksIsNotWaiting) {
    temp_dir dir;
    host.drives = "C=" + dir.path.string();
    start();
    run_script("");
    set_search_record(0x100);
    for (int file = 0; file < 5; ++file) {
        EXPECT_FALSE(peek());
        find_first("*.*");
    }
    EXPECT_EQ(frontend.idle_polls, 0);
}

// However a program waits for a key, a headless run ends: looks alone let time pass; looks that
// cannot lead anywhere (a key looked at and never taken) meet the guard. File work between looks
// is progress, never a stall, however long it goes on; it lets no wait run down either.
TEST_F(Headless, EveryWayOfWaitingEnds) {
    enum class between { nothing, file_work, screen_change };
    struct waiting_case {
        const char* name;
        const char* script;
        between work;         // what the program does between two looks
        int status;           // -1: no end of the run, else the exit status
        std::uint32_t ticks;  // ticks passed by the end of the loop
        std::uint32_t events; // looks and file operations by then
        std::uint16_t key;    // the key a blocking read then takes, 0: none expected
    };
    const std::uint32_t per_tick = idle_looks_per_tick;
    const std::uint32_t loop_limit = 2 * stall_looks_limit;
    const std::uint16_t z = 0x2C7A;
    const waiting_case cases[] = {
        // The second look finds nothing changed: all but the last tick pass at once.
        {"looks alone run a wait down", "<wait:3> z", between::nothing, -1, 3, 2 + per_tick, z},
        {"looks over a changing screen take a tick each 16", "<wait:3> z", between::screen_change,
         -1, 3, 3 * per_tick, z},
        {"looks between files never run a wait down", "<wait:1> z", between::file_work, -1, 0,
         2 * loop_limit, z},
        {"a used-up script at looks between files is a task at work", "", between::file_work, -1, 0,
         2 * loop_limit, 0},
        {"a key looked at and never taken", "z", between::nothing, 4, 0, stall_looks_limit, z},
        {"a key looked at and never taken over a changing screen", "z", between::screen_change, 4,
         0, stall_looks_limit, z},
    };
    for (const waiting_case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        run_script(c.script);
        const std::uint32_t start_ticks = machine_clock.ticks;
        std::uint32_t events = 0;
        int status = -1;
        testing::internal::CaptureStderr();
        try {
            for (std::uint32_t i = 0; i < loop_limit; ++i) {
                if (c.work == between::file_work) {
                    ++events;
                    notify_busy();
                }
                if (c.work == between::screen_change)
                    mem_put(colour_video_linear, static_cast<std::uint8_t>('a' + i % 26));
                ++events;
                if (peek() && c.script[0] == '<') break;
            }
        } catch (const program_ended& end) {
            status = end.exit_code;
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(machine_clock.ticks - start_ticks, c.ticks);
        EXPECT_EQ(events, c.events);
        if (c.status == 4)
            EXPECT_EQ(err, "installer: headless run stalled: 1000000 looks for a key with no key "
                           "taken, no clock tick and no file work\n");
        else
            EXPECT_EQ(err, "");
        if (c.key != 0) {
            EXPECT_EQ(bios_key_read(), c.key);
        }
    }
}

// A wait costs no real time: whether the program reads the clock between its looks or only
// looks, a wait of the largest length passes in a few looks, to the tick.
TEST_F(Headless, AHugeWaitWithNothingElseToDoPassesInOneStep) {
    struct wait_case {
        const char* name;
        bool reads_clock; // the key wait reads the time of day between looks, as get_key does
    };
    constexpr std::uint32_t huge_wait = 100000000;
    for (const wait_case c :
         {wait_case{"looks and clock reads", true}, wait_case{"looks alone", false}}) {
        SCOPED_TRACE(c.name);
        start();
        run_script("<wait:100000000> z");
        const std::uint32_t start_ticks = machine_clock.ticks;
        std::uint64_t reads = 0;
        while (!peek()) {
            if (c.reads_clock) {
                get_time_of_day();
                ++reads;
            }
            ASSERT_LT(frontend.looks, 1000u);
        }
        EXPECT_LE(frontend.looks, static_cast<std::uint64_t>(idle_looks_per_tick) + 3);
        EXPECT_EQ(machine_clock.ticks, (start_ticks + huge_wait) % ticks_per_day);
        EXPECT_EQ(bios_key_read(), 0x2C7A);
        if (c.reads_clock) {
            EXPECT_LE(reads, 3u);
        }
    }
}

TEST_F(Headless, EveryProgramEndDumpsTheFinalScreen) {
    run_script("<dump>");
    EXPECT_FALSE(peek());
    EXPECT_EQ(exit_status_of([] { program_end(0); }), 0);
    const std::string text = dumps();
    EXPECT_EQ(count(text, "--- screen "), 2);
    EXPECT_EQ(count(text, "--- screen 2: "), 1);
}

TEST_F(Headless, ToneIsTracedOnly) {
    trace_capture trace;
    run_script("");
    frontend_tone(800, 1);
    frontend_tone(0, 3);
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{"tone 800 1", "tone 0 3"}));
}

struct MachineStart : Machine {
    temp_dir disk;
    void TearDown() override {
        frontend_reset(frontend_kind::none);
        Machine::TearDown();
    }
};

TEST_F(MachineStart, HeadlessRunGetsItsScriptAndDevices) {
    host.headless = true;
    host.keys = "a <Esc>";
    host.drives = "C=" + disk.path.string();
    host.ems_pages = 4;
    host.video_mode = 7;
    start_refusal bad;
    ASSERT_TRUE(machine_start(host, bad)) << bad.message;
    EXPECT_EQ(frontend.kind, frontend_kind::headless);
    EXPECT_EQ(frontend.script.size(), 2u);
    EXPECT_TRUE(machine_clock.virtual_time);
    EXPECT_EQ(bios_key_read(), 0x1E61);
    EXPECT_EQ(bios_key_read(), 0x011B);
}

TEST_F(MachineStart, RefusedSettingsNameTheirToken) {
    struct refused {
        const char* keys;
        std::string drives;
        std::string current;
        std::string bad;
    };
    const std::string good_drive = "C=" + disk.path.string();
    const refused cases[] = {
        {"a <Nope> b", good_drive, "", "<Nope>"},
        {"a", "C", "", "QV_DRIVES=C"},
        {"a", good_drive, "C:\\MISSING", "QV_CURRENT=C:\\MISSING"},
    };
    for (const refused& c : cases) {
        host.headless = true;
        host.keys = c.keys;
        host.drives = c.drives;
        host.current = c.current;
        start_refusal bad;
        EXPECT_FALSE(machine_start(host, bad)) << c.bad;
        EXPECT_EQ(bad.bad_token, c.bad);
    }
}

TEST_F(MachineStart, TraceFileFromTheSettings) {
    host.headless = true;
    host.drives = "C=" + disk.path.string();
    host.trace_path = (disk.path / "trace.txt").string();
    start_refusal bad;
    ASSERT_TRUE(machine_start(host, bad)) << bad.message;
    frontend_tone(700, 1);
    EXPECT_EQ(read_file(disk.path / "trace.txt"), "tone 700 1\n");

    host.trace_path = (disk.path / "no-such-dir" / "trace.txt").string();
    EXPECT_FALSE(machine_start(host, bad));
    EXPECT_EQ(bad.bad_token, "QV_TRACE=" + host.trace_path);
}

} // namespace
