// What waiting for keys costs in a terminal: how often the installer wakes while it waits idle
// at its menu and how much CPU time it takes there (counters "wakeups_per_s", the process's
// voluntary context switches, and "cpu_percent", its time on a processor, over 5 s), against
// the floor measured in the same run: a loop that sleeps in poll until each clock tick (18.2 a
// second) and does nothing else; and how long ten keys typed ahead take to reach the program
// (counter "ms_for_10_keys", taken the way the installer reads keys: look until one is there,
// then read it).
#include "platform/bios_keyboard.h"
#include "platform/clock.h"
#include "platform/host_settings.h"
#include "platform/machine.h"
#include "pty_program.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace qv::platform;
using namespace qv::test;

namespace {

namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;

constexpr auto idle_span = std::chrono::seconds(5);
// The BIOS clock's tick: 65,536 periods of the 1,193,180 Hz timer.
constexpr double tick_seconds = 65536.0 / 1193180.0;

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

// The nanoseconds a process has run on a processor so far (the scheduler's own count, finer
// than the clock ticks of /proc/PID/stat).
double cpu_ns(pid_t pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = -1;
    schedstat >> ns;
    return ns;
}

struct idle_figures {
    double wakeups_per_s = 0;
    double cpu_percent = 0;
};

// What `pid` costs while it is left alone for the idle span; `wait` passes the time.
template <typename Wait> idle_figures watch_idle(pid_t pid, Wait wait) {
    const long switches_before = voluntary_switches(pid);
    const double cpu_before = cpu_ns(pid);
    const auto start = steady::now();
    while (steady::now() - start < idle_span) wait();
    const double seconds = std::chrono::duration<double>(steady::now() - start).count();
    return {static_cast<double>(voluntary_switches(pid) - switches_before) / seconds,
            (cpu_ns(pid) - cpu_before) / 1e9 / seconds * 100};
}

std::vector<double> installer_cpu;
std::vector<double> floor_cpu;

// The floor: a process that only sleeps in poll until each tick of the clock.
void sleeping_loop(benchmark::State& state) {
    for (auto _ : state) {
        const pid_t child = ::fork();
        if (child == 0) {
            const auto start = steady::now();
            for (long tick = 1;; ++tick) {
                const auto due = start + std::chrono::duration_cast<steady::duration>(
                                             std::chrono::duration<double>(tick * tick_seconds));
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - steady::now());
                ::poll(nullptr, 0, left.count() > 0 ? static_cast<int>(left.count()) : 0);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const idle_figures figures =
            watch_idle(child, [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        state.SetIterationTime(std::chrono::duration<double>(idle_span).count());
        state.counters["wakeups_per_s"] = figures.wakeups_per_s;
        state.counters["cpu_percent"] = figures.cpu_percent;
        floor_cpu.push_back(figures.cpu_percent);
    }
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
        const idle_figures figures = watch_idle(child.pid, [&] { read_pty(child, 100); });
        state.SetIterationTime(std::chrono::duration<double>(idle_span).count());
        state.counters["wakeups_per_s"] = figures.wakeups_per_s;
        state.counters["cpu_percent"] = figures.cpu_percent;
        installer_cpu.push_back(figures.cpu_percent);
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

double median_of(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Paired runs, so that both meet the same machine.
BENCHMARK(sleeping_loop)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(idle_at_the_menu)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(ten_queued_keys)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double floor = median_of(floor_cpu);
    const double idle = median_of(installer_cpu);
    if (floor > 0 && idle > 0) {
        std::printf("\nCPU idle at the menu, medians: %.3f %% against %.3f %% for the sleeping "
                    "loop: %.2fx\n",
                    idle, floor, idle / floor);
    }
    return 0;
}
