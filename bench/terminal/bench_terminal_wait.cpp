// What waiting for keys costs in a terminal: how often the installer wakes while it waits idle
// at its menu (counter "wakeups_per_s", the process's voluntary context switches over 5 s),
// and how long ten keys typed ahead take to reach the program (counter "ms_for_10_keys",
// taken the way the installer reads keys: look until one is there, then read it).
#include "platform/bios_keyboard.h"
#include "platform/clock.h"
#include "platform/host_settings.h"
#include "platform/machine.h"
#include "pty_program.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

using namespace qv::platform;
using namespace qv::test;

namespace {

namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;

// The voluntary context switches of a process so far: one for every time it slept.
long voluntary_switches(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    }
    return -1;
}

// The installer, built, at its menu on an 80 x 25 pseudo-terminal, left alone for 5 s.
void idle_at_the_menu(benchmark::State& state) {
    temp_dir drive;
    for (const auto& entry : fs::directory_iterator(QV_DISK_DIR))
        fs::copy_file(entry.path(), drive.path / entry.path().filename());
    const std::string drives = "C=" + drive.path.string();
    for (auto _ : state) {
        pty_child child =
            start_on_pty(25, 80, {{"TERM", "xterm-256color"}, {"QV_DRIVES", drives}}, [](int) {
                ::execl(QV_INSTALLER_BIN, QV_INSTALLER_BIN, static_cast<char*>(nullptr));
                return 127;
            });
        if (child.pid < 0 || !read_pty_until(child, "Select menu letter")) {
            state.SkipWithError("the installer did not reach its menu");
            close_pty_child(child);
            return;
        }
        // Whatever it still draws settles first.
        read_pty(child, 300);
        const long before = voluntary_switches(child.pid);
        const auto start = steady::now();
        while (steady::now() - start < std::chrono::seconds(5)) read_pty(child, 100);
        const long after = voluntary_switches(child.pid);
        const double seconds = std::chrono::duration<double>(steady::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["wakeups_per_s"] = static_cast<double>(after - before) / seconds;
        write_to_pty(child, "X");
        int status = 0;
        wait_for_pty_child(child, status);
        close_pty_child(child);
    }
}

// Ten keys already queued at the terminal when the program starts to read: the time from the
// first look to the tenth key read, in a child on a pseudo-terminal, sent back over the pipe.
void ten_queued_keys(benchmark::State& state) {
    temp_dir drive;
    const std::string drives = "C=" + drive.path.string();
    for (auto _ : state) {
        pty_child child = start_on_pty(25, 80, {{"TERM", "xterm-256color"}}, [&](int results) {
            host_settings settings;
            settings.drives = drives;
            start_refusal refusal;
            if (!machine_start(settings, refusal)) return 10;
            // All ten keys have arrived before the first look.
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (::poll(&input, 1, 10000) != 1) return 11;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const auto start = steady::now();
            for (int i = 0; i < 10; ++i) {
                std::uint16_t word = 0;
                while (!bios_key_peek(word)) get_time_of_day();
                bios_key_read();
            }
            const double ms =
                std::chrono::duration<double, std::milli>(steady::now() - start).count();
            if (::write(results, &ms, sizeof ms) != sizeof ms) return 12;
            return 0;
        });
        if (child.pid < 0) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        write_to_pty(child, "abcdefghij");
        int status = 0;
        wait_for_pty_child(child, status);
        double ms = -1;
        if (::read(child.results, &ms, sizeof ms) != sizeof ms) {
            state.SkipWithError("the child reported nothing");
            close_pty_child(child);
            return;
        }
        close_pty_child(child);
        state.SetIterationTime(ms / 1000);
        state.counters["ms_for_10_keys"] = ms;
    }
}

BENCHMARK(idle_at_the_menu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(ten_queued_keys)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
