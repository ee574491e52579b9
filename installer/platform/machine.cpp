#include "platform/machine.h"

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

// The current drive and directory: as configured, else the root of C:, else of the first
// mounted drive.
bool set_start_directory(const host_settings& settings, std::string& bad_token) {
    if (!settings.current.empty()) {
        if (hostdos::set_current_from_text(settings.current)) return true;
        bad_token = "QV_CURRENT=" + settings.current;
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
bool build_machine(const host_settings& settings, bool virtual_time, std::string& bad_token) {
    trace_close();
    memory_reset();
    ports_reset();
    hostdos::dos_files_reset();
    hostdos::drives_reset();
    std::string bad_mount;
    if (!hostdos::mount_drives(settings.drives, bad_mount)) {
        bad_token = "QV_DRIVES=" + bad_mount;
        return false;
    }
    if (!set_start_directory(settings, bad_token)) return false;
    dos_reset(settings.dos_major, settings.dos_minor, settings.memory_kb);
    ems_reset(settings.ems_pages);
    mouse_reset_driver(settings.mouse);
    video_reset(settings.video_mode, settings.mono_graphics);
    keyboard_reset();
    clock_reset(virtual_time);
    return true;
}

} // namespace

bool machine_start(const host_settings& settings, std::string& bad_token) {
    std::vector<key_token> script;
    if (settings.headless && !parse_key_script(settings.keys, script, bad_token)) return false;
    if (!build_machine(settings, settings.headless, bad_token)) return false;
    if (!settings.trace_path.empty()) {
        trace_open(settings.trace_path.c_str());
        if (!trace_enabled()) {
            bad_token = "QV_TRACE=" + settings.trace_path;
            return false;
        }
    }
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
        bad_token = "the screen needs a terminal (80 x 25 or larger) on standard input and "
                    "output; set QV_KEYS for a headless run";
        return false;
    }
    return true;
}

void machine_reset(const host_settings& settings) {
    std::string ignored;
    build_machine(settings, true, ignored);
    frontend_reset(frontend_kind::none);
    frontend.sound = settings.sound;
}

} // namespace qv::platform
