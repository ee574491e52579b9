#include "platform/machine.h"

#include <cstdlib>

#include "exitguard/exit_guard.h"
#include "formats/text_screen.h"
#include "hostdos/drives.h"
#include "platform/bios_keyboard.h"
#include "platform/bios_video.h"
#include "platform/clock.h"
#include "platform/ems.h"
#include "platform/frontend.h"
#include "platform/key_script.h"
#include "platform/memory.h"
#include "platform/mouse.h"
#include "platform/ports.h"
#include "platform/terminal.h"
#include "platform/trace.h"

namespace qv::platform {

namespace {

void refuse(start_refusal& refusal, std::string bad_token, std::string message) {
    refusal.bad_token = std::move(bad_token);
    refusal.message = std::move(message);
}

// The current drive and directory: as configured, else the root of C:, else of the first
// mounted drive.
bool set_start_directory(const host_settings& settings, start_refusal& refusal) {
    if (!settings.current.empty()) {
        if (hostdos::set_current_from_text(settings.current)) return true;
        refuse(refusal, "QV_CURRENT=" + settings.current,
               "QV_CURRENT: no such directory \"" + shorten_for_message(settings.current) + "\"");
        return false;
    }
    constexpr int drive_c = 2;
    int drive = hostdos::drive_ready(drive_c) ? drive_c : -1;
    for (int d = 0; d < 26 && drive < 0; ++d)
        if (hostdos::drive_ready(d)) drive = d;
    if (drive < 0) return true; // nothing mounted: every drive behaves as not ready
    const std::string root = std::string(1, static_cast<char>('A' + drive)) + ":\\";
    hostdos::set_current_from_text(root);
    return true;
}

// Every device of the machine in the state the program finds at load.
bool build_machine(const host_settings& settings, bool virtual_time, start_refusal& refusal) {
    trace_close();
    memory_reset();
    ports_reset();
    hostdos::dos_files_reset();
    hostdos::drives_reset();
    hostdos::mount_refusal bad_mount;
    if (!hostdos::mount_drives(settings.drives, bad_mount)) {
        // The entry at fault whole: a cut would hide the wrong part of a long path.
        refuse(refusal, "QV_DRIVES=" + bad_mount.entry, hostdos::describe_mount_refusal(bad_mount));
        return false;
    }
    if (!set_start_directory(settings, refusal)) return false;
    dos_reset(settings.dos_major, settings.dos_minor, settings.memory_kb);
    ems_reset(settings.ems_pages);
    mouse_reset_driver(settings.mouse);
    video_reset(settings.video_mode, settings.mono_graphics);
    keyboard_reset();
    clock_reset(virtual_time);
    return true;
}

// The files the run writes for the user must take writes before the program starts: a dump or
// trace that cannot be written is refused here, not lost later.
bool open_outputs(const host_settings& settings, start_refusal& refusal) {
    std::string problem;
    if (!settings.trace_path.empty() && !trace_open(settings.trace_path.c_str(), &problem)) {
        refuse(refusal, "QV_TRACE=" + settings.trace_path,
               "QV_TRACE: cannot write " + settings.trace_path + ": " + problem);
        return false;
    }
    if (settings.headless && !settings.screen_path.empty() &&
        !check_screen_dump_file(settings.screen_path, problem)) {
        refuse(refusal, "QV_SCREEN=" + settings.screen_path,
               "QV_SCREEN: cannot write " + settings.screen_path + ": " + problem);
        return false;
    }
    return true;
}

constexpr const char* headless_hint = "; set QV_KEYS for a headless run";

// Why the terminal front end could not start, naming TERM where the terminal type is the cause.
std::string terminal_refusal_message() {
    const char* term = std::getenv("TERM");
    const std::string term_shown = term != nullptr ? shorten_for_message(term) : std::string();
    switch (terminal_open_problem()) {
    case terminal_problem::term_unset:
        return std::string("TERM is not set: the screen needs the terminal's type (such as "
                           "TERM=xterm-256color)") +
               headless_hint;
    case terminal_problem::term_unknown:
        return "TERM=" + term_shown + " is not in the terminal database" + headless_hint;
    case terminal_problem::term_incapable:
        return "TERM=" + term_shown + " cannot place the cursor, which the screen needs" +
               headless_hint;
    case terminal_problem::none:
    case terminal_problem::not_a_terminal: break;
    }
    return std::string("the screen needs a terminal (80 x 24 or larger) on standard input and "
                       "output") +
           headless_hint;
}

} // namespace

bool machine_start(const host_settings& settings, start_refusal& refusal) {
    std::vector<key_token> script;
    std::string bad_key;
    if (settings.headless && !parse_key_script(settings.keys, script, bad_key)) {
        refuse(refusal, bad_key,
               "QV_KEYS: " + std::string(describe_bad_key_token(bad_key)) + " " +
                   shorten_for_message(bad_key));
        return false;
    }
    if (!build_machine(settings, settings.headless, refusal)) return false;
    if (!open_outputs(settings, refusal)) return false;
    // Before the terminal is taken: ncurses leaves alone the signals that already have a handler.
    exitguard::install_exit_guard();
    if (settings.headless) {
        frontend_reset(frontend_kind::headless);
        frontend.script = std::move(script);
        frontend.screen_path = settings.screen_path;
        frontend.sound = settings.sound;
        return true;
    }
    frontend_reset(frontend_kind::terminal);
    frontend.sound = settings.sound;
    if (!terminal_open()) {
        frontend_reset(frontend_kind::none);
        refuse(refusal, "", terminal_refusal_message());
        return false;
    }
    // A terminal without colours would lose what only colour tells apart: the program finds a
    // monochrome display unless the user chose the video mode.
    if (!terminal_has_colour() && !settings.video_mode_given)
        video_reset(formats::video_mode_mono_text, settings.mono_graphics);
    return true;
}

void machine_reset(const host_settings& settings) {
    start_refusal ignored;
    build_machine(settings, true, ignored);
    frontend_reset(frontend_kind::none);
    frontend.sound = settings.sound;
}

} // namespace qv::platform
