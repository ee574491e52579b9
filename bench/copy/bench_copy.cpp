// Whole-process timing of the installer's key B (the disk copied into C:\QV) on a source disk
// that holds the distribution files and one 100 MB file, against `cat` of the same 100 MB into
// a file, both measured the same way in the same run: a child process, its target removed and
// the disk synced beforehand, wall time from fork to exit and the child's CPU time. `cat` is
// measured as it is and with its copy synced, as the installer syncs each hold file before it
// replaces the target; `dd` with 1,745-byte blocks shows what a copy of one message buffer a
// call costs. Each is repeated; the summary compares medians.
// Run by hand: bin/bench_copy [benchmark options].
#include "child_timing.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace qv::bench;

constexpr std::size_t megabyte = 1024 * 1024;
constexpr std::size_t big_bytes = 100 * megabyte;

struct bench_data {
    fs::path a;    // the source disk: the distribution files and BIG.BIN
    fs::path c;    // the target drive
    fs::path copy; // where cat and dd write
    std::map<std::string, samples> runs;
};

bench_data data;

void write_big_file(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    std::string block(megabyte, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
    for (std::size_t n = 0; n < big_bytes / megabyte; ++n)
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// Each run writes fresh files: what the last run left is removed (and its blocks freed) before
// the clock starts.
void remove_outputs() {
    std::error_code error;
    fs::remove(data.copy, error);
    fs::remove_all(data.c / "QV", error);
    sync();
}

void record_run(benchmark::State& state, const std::string& name, const child_run& run) {
    qv::bench::record(state, name, run, big_bytes, data.runs[name]);
}

void cat_big(benchmark::State& state, bool sync_output) {
    const std::string name = sync_output ? "cat+fsync/100MB" : "cat/100MB";
    for (auto _ : state) {
        state.PauseTiming();
        remove_outputs();
        state.ResumeTiming();
        record_run(state, name,
                   run_child({.argv = {"/bin/cat", (data.a / "BIG.BIN").string()},
                              .output = data.copy,
                              .sync_output = sync_output}));
    }
}

void dd_small_blocks(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        remove_outputs();
        state.ResumeTiming();
        record_run(state, "dd-1745/100MB",
                   run_child({.argv = {"/bin/dd", "if=" + (data.a / "BIG.BIN").string(),
                                       "of=" + data.copy.string(), "bs=1745", "status=none"}}));
    }
}

void key_b(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        remove_outputs();
        state.ResumeTiming();
        const child_run run =
            run_child({.argv = {QV_INSTALLER_BIN},
                       .env = {{"QV_DRIVES", "A=" + data.a.string() + ",ro;C=" + data.c.string()},
                               {"QV_CURRENT", "A:\\"},
                               {"QV_KEYS", "b a c <Space> <wait:50> q x"}}});
        child_run checked = run;
        checked.ok = run.ok && fs::exists(data.c / "QV" / "BIG.BIN") &&
                     fs::file_size(data.c / "QV" / "BIG.BIN") == big_bytes;
        record_run(state, "installer-B/100MB", checked);
    }
}

void print_summary() {
    auto wall = [](const char* name) { return median(data.runs[name].seconds); };
    auto cpu = [](const char* name) { return median(data.runs[name].cpu_seconds); };
    std::printf("\nmedians of %zu runs each (wall, CPU of the child):\n",
                data.runs["installer-B/100MB"].seconds.size());
    for (const char* name : {"cat/100MB", "cat+fsync/100MB", "dd-1745/100MB", "installer-B/100MB"})
        std::printf("  %-20s %8.1f ms  %8.1f ms\n", name, wall(name) * 1000, cpu(name) * 1000);
    if (wall("cat/100MB") > 0 && wall("cat+fsync/100MB") > 0) {
        std::printf("key B / cat at 100 MB: %.2f (wall), against cat with its copy synced: %.2f\n",
                    wall("installer-B/100MB") / wall("cat/100MB"),
                    wall("installer-B/100MB") / wall("cat+fsync/100MB"));
    }
}

} // namespace

int main(int argc, char** argv) {
    const qv::test::temp_dir scratch("qv-bench-copy-");
    if (scratch.path.empty()) return 1;
    data.a = scratch.path / "a";
    data.c = scratch.path / "c";
    data.copy = scratch.path / "copy";
    fs::create_directories(data.a);
    fs::create_directories(data.c);
    for (const auto& entry : fs::directory_iterator(QV_DISK_DIR))
        fs::copy_file(entry.path(), data.a / entry.path().filename());
    write_big_file(data.a / "BIG.BIN");

    constexpr int repetitions = 5;
    auto configure = [](benchmark::internal::Benchmark* bench) {
        repeat_timed_runs(bench, repetitions);
    };
    configure(benchmark::RegisterBenchmark("cat/100MB",
                                           [](benchmark::State& state) { cat_big(state, false); }));
    configure(benchmark::RegisterBenchmark("cat+fsync/100MB",
                                           [](benchmark::State& state) { cat_big(state, true); }));
    configure(benchmark::RegisterBenchmark("dd-1745/100MB", dd_small_blocks));
    configure(benchmark::RegisterBenchmark("installer-B/100MB", key_b));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_summary();
    return 0;
}
