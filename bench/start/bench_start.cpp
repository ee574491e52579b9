// Whole-process timing of the installer's start and exit, headless with the key X alone on the
// disk as A: and an empty C:, against its floor in the same run: an empty C++ program linked
// with ncursesw. Then the launcher with the same keys against the installer started directly
// with the settings the launcher would give it. Each is a child process timed from fork to
// exit, with its peak memory, repeated; the summary compares medians.
// Run by hand: bin/bench_start [benchmark options]; QV_BENCH_INSTALLER and QV_BENCH_LAUNCHER
// name other binaries to time (an older build, say).
#include "child_timing.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace qv::bench;

struct bench_data {
    const char* installer = QV_INSTALLER_BIN;
    const char* launcher = QV_LAUNCHER_BIN;
    fs::path c;
    std::map<std::string, samples> runs;
};

bench_data data;

void timed(benchmark::State& state, const std::string& name, const child_command& command) {
    for (auto _ : state) record(state, name, run_child(command), 0, data.runs[name]);
}

std::map<std::string, std::string> installer_env() {
    return {{"QV_DRIVES", std::string("A=") + QV_DISK_DIR + ",ro;C=" + data.c.string()},
            {"QV_CURRENT", "A:\\"},
            {"QV_KEYS", "x"}};
}

void report(const char* what, const char* name, const char* floor) {
    const double time = median(data.runs[name].seconds);
    const double floor_time = median(data.runs[floor].seconds);
    const long memory = data.runs[name].peak_rss_kb;
    const long floor_memory = data.runs[floor].peak_rss_kb;
    if (floor_time <= 0) return;
    std::printf("%-22s %.2f ms against %.2f ms: %.2fx; peak memory %ld KB against %ld KB (+%ld "
                "KB)\n",
                what, time * 1000, floor_time * 1000, time / floor_time, memory, floor_memory,
                memory - floor_memory);
}

} // namespace

int main(int argc, char** argv) {
    const qv::test::temp_dir scratch("qv-bench-start-");
    if (scratch.path.empty()) return 1;
    data.c = scratch.path / "c";
    fs::create_directories(data.c);
    if (const char* other = std::getenv("QV_BENCH_INSTALLER")) data.installer = other;
    if (const char* other = std::getenv("QV_BENCH_LAUNCHER")) data.launcher = other;

    constexpr int repetitions = 41;
    auto configure = [](benchmark::internal::Benchmark* bench) {
        repeat_timed_runs(bench, repetitions);
    };
    configure(benchmark::RegisterBenchmark("empty ncursesw program", [](benchmark::State& state) {
        timed(state, "empty", {.argv = {QV_EMPTY_BIN}});
    }));
    configure(benchmark::RegisterBenchmark("installer x", [](benchmark::State& state) {
        timed(state, "installer", {.argv = {data.installer}, .env = installer_env()});
    }));
    configure(benchmark::RegisterBenchmark("launcher x", [](benchmark::State& state) {
        timed(state, "launcher",
              {.argv = {data.launcher, data.c.string()},
               .env = {{"QV_KEYS", "x"}},
               .unset = {"QV_DRIVES", "QV_CURRENT"}});
    }));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nmedians of %d runs:\n", repetitions);
    report("installer start, x", "installer", "empty");
    report("launcher, x", "launcher", "installer");
    return 0;
}
