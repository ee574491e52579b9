// Whole-process timing of the installer's key B (the disk copied into C:\QV) on a source disk
// that holds the distribution files and one 100 MB file, against `cat` of the same 100 MB into
// a file, both measured the same way in the same run: a child process, its target removed and
// the disk synced beforehand, wall time from fork to exit and the child's CPU time. `cat` is
// measured as it is and with its copy synced, as the installer syncs each hold file before it
// replaces the target; `dd` with 1,745-byte blocks shows what a copy of one message buffer a
// call costs. Each is repeated; the summary compares medians.
// Run by hand: bin/bench_copy [benchmark options].
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t megabyte = 1024 * 1024;
constexpr std::size_t big_bytes = 100 * megabyte;

struct child_run {
    double seconds = 0;
    double cpu_seconds = 0;
    bool ok = false;
};

struct samples {
    std::vector<double> seconds;
    std::vector<double> cpu_seconds;
};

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

double seconds_of(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Runs `argv` with the environment given; its standard output to `output` when not empty.
// `sync_output` syncs `output` once the program has ended, within the time measured.
child_run run_child(const std::vector<std::string>& argv,
                    const std::map<std::string, std::string>& env, const fs::path& output,
                    bool sync_output = false) {
    child_run result;
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        int out = output.empty() ? open("/dev/null", O_WRONLY)
                                 : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        if (in < 0 || out < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (sync_output) {
        int fd = open(output.c_str(), O_WRONLY);
        result.ok = result.ok && fd >= 0 && fsync(fd) == 0;
        if (fd >= 0) close(fd);
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    return result;
}

// Each run writes fresh files: what the last run left is removed (and its blocks freed) before
// the clock starts.
void remove_outputs() {
    std::error_code error;
    fs::remove(data.copy, error);
    fs::remove_all(data.c / "QV", error);
    sync();
}

void record(benchmark::State& state, const std::string& name, const child_run& run) {
    if (!run.ok) state.SkipWithError((name + " failed").c_str());
    state.SetIterationTime(run.seconds);
    samples& kept = data.runs[name];
    kept.seconds.push_back(run.seconds);
    kept.cpu_seconds.push_back(run.cpu_seconds);
    state.SetBytesProcessed(static_cast<std::int64_t>(big_bytes));
    state.counters["cpu_ms"] = run.cpu_seconds * 1000;
}

void cat_big(benchmark::State& state, bool sync_output) {
    const std::string name = sync_output ? "cat+fsync/100MB" : "cat/100MB";
    for (auto _ : state) {
        state.PauseTiming();
        remove_outputs();
        state.ResumeTiming();
        record(state, name,
               run_child({"/bin/cat", (data.a / "BIG.BIN").string()}, {}, data.copy, sync_output));
    }
}

void dd_small_blocks(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        remove_outputs();
        state.ResumeTiming();
        record(state, "dd-1745/100MB",
               run_child({"/bin/dd", "if=" + (data.a / "BIG.BIN").string(),
                          "of=" + data.copy.string(), "bs=1745", "status=none"},
                         {}, "", false));
    }
}

void key_b(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        remove_outputs();
        state.ResumeTiming();
        const child_run run =
            run_child({QV_INSTALLER_BIN},
                      {{"QV_DRIVES", "A=" + data.a.string() + ",ro;C=" + data.c.string()},
                       {"QV_CURRENT", "A:\\"},
                       {"QV_KEYS", "b a c <Space> <wait:50> q x"}},
                      "");
        child_run checked = run;
        checked.ok = run.ok && fs::exists(data.c / "QV" / "BIG.BIN") &&
                     fs::file_size(data.c / "QV" / "BIG.BIN") == big_bytes;
        record(state, "installer-B/100MB", checked);
    }
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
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
        bench->UseManualTime()
            ->Iterations(1)
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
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
