// Whole-process timing of IR-TO-QV on a generated 100 MB report against `cat` of the same bytes
// into a file, both measured the same way in the same run: a child process with its output file
// removed beforehand, wall time from fork to exit, the child's CPU time and peak memory. `cat`
// is measured twice: as it is, and with its copy then synced to the disk. The converter syncs its
// output only before it replaces an old one, so it is measured twice too: writing a new output
// (against `cat`) and replacing an old one (against `cat` synced); like is compared with like. A
// 10 MB run shows that memory does not grow with the input. Each is repeated; the summary
// compares medians.
// Run by hand: bin/bench_converter [benchmark options].
#include "child_timing.h"
#include "ir_reports.h"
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

struct bench_data {
    fs::path big;   // a 100 MB report set, mounted as C:
    fs::path small; // a 10 MB report set, mounted as C: of its own
    std::map<std::string, samples> runs;
};

bench_data data;

void write_reports(const fs::path& root, std::size_t notes_bytes) {
    fs::create_directories(root / "IR");
    fs::create_directories(root / "QV");
    write_notes_report(root / "IR" / "notes", notes_bytes);
    const char* headings[][2] = {
        {"people",
         "Instant-Recall 12:30 People\r\n---\r\nNAME TELEPHONE\r\n---\r\nAnn Lee\r\n---\r\n"},
        {"schedule",
         "Instant-Recall 12:30 Schedule\r\n---\r\nDATE TIME\r\n---\r\n12/01 Dentist\r\n---\r\n"},
        {"tasks",
         "Instant-Recall 12:30 Tasks\r\n---\r\nPRI TASK\r\n---\r\n1 File taxes\r\n---\r\n"},
    };
    for (const auto& [name, text] : headings) {
        std::ofstream(root / "IR" / name, std::ios::binary) << text;
    }
    std::ofstream(root / "answers", std::ios::binary) << "\n\n\nY";
}

// Runs a program with the given standard input and output files and drives.
child_run run_program(const char* program, const fs::path& input, const fs::path& output,
                      const std::string& drives, bool sync_output = false) {
    return run_child({.argv = {program},
                      .env = {{"QV_DRIVES", drives}},
                      .unset = {"QV_CURRENT"},
                      .input = input,
                      .output = output,
                      .sync_output = sync_output});
}

// Each run writes a fresh file: what the last run left is removed (and its blocks freed) before
// the clock starts.
void remove_outputs(const fs::path& root) {
    std::error_code error;
    fs::remove(root / "copy", error);
    fs::remove(root / "QV" / "TEMP.WD", error);
    sync();
}

void cat_report(benchmark::State& state, bool sync_output) {
    fs::path source = data.big / "IR" / "notes";
    std::string name = sync_output ? "cat+fsync/100MB" : "cat/100MB";
    for (auto _ : state) {
        state.PauseTiming();
        remove_outputs(data.big);
        state.ResumeTiming();
        child_run run = run_program("/bin/cat", source, data.big / "copy", "C=.", sync_output);
        record(state, name, run, fs::file_size(source), data.runs[name]);
    }
}

// `replacing`: an old output stands, which the converter replaces, syncing the new one first.
void convert_report(benchmark::State& state, const fs::path& root, const std::string& name,
                    bool replacing = false) {
    fs::path source = root / "IR" / "notes";
    for (auto _ : state) {
        state.PauseTiming();
        remove_outputs(root);
        if (replacing) {
            std::ofstream(root / "QV" / "TEMP.WD", std::ios::binary) << "an older output";
            sync();
        }
        state.ResumeTiming();
        child_run run =
            run_program(QV_CONVERTER_BIN, root / "answers", root / "console", "C=" + root.string());
        record(state, name, run, fs::file_size(source), data.runs[name]);
    }
}

void print_summary() {
    auto wall = [](const char* name) { return median(data.runs[name].seconds); };
    auto cpu = [](const char* name) { return median(data.runs[name].cpu_seconds); };
    std::printf("\nmedians of %zu runs each (wall, CPU of the child):\n",
                data.runs["IR-TO-QV/100MB"].seconds.size());
    for (const char* name : {"cat/100MB", "cat+fsync/100MB", "IR-TO-QV/100MB",
                             "IR-TO-QV-replacing/100MB", "IR-TO-QV/10MB"}) {
        std::printf("  %-25s %7.1f ms  %7.1f ms  peak %ld KB\n", name, wall(name) * 1000,
                    cpu(name) * 1000, data.runs[name].peak_rss_kb);
    }
    if (wall("cat/100MB") > 0 && wall("cat+fsync/100MB") > 0) {
        std::printf("IR-TO-QV / cat at 100 MB: %.2f (wall), %.2f (CPU)\n",
                    wall("IR-TO-QV/100MB") / wall("cat/100MB"),
                    cpu("IR-TO-QV/100MB") / cpu("cat/100MB"));
        std::printf("IR-TO-QV replacing an old output / cat with its copy synced: %.2f (wall)\n",
                    wall("IR-TO-QV-replacing/100MB") / wall("cat+fsync/100MB"));
    }
}

} // namespace

int main(int argc, char** argv) {
    const qv::test::temp_dir scratch("qv-bench-");
    if (scratch.path.empty()) return 1;
    const fs::path& temp = scratch.path;
    data.big = temp / "big";
    data.small = temp / "small";
    write_reports(data.big, 100 * megabyte);
    write_reports(data.small, 10 * megabyte);

    constexpr int repetitions = 7;
    auto configure = [](benchmark::internal::Benchmark* bench) {
        repeat_timed_runs(bench, repetitions);
    };
    configure(benchmark::RegisterBenchmark(
        "cat/100MB", [](benchmark::State& state) { cat_report(state, false); }));
    configure(benchmark::RegisterBenchmark(
        "cat+fsync/100MB", [](benchmark::State& state) { cat_report(state, true); }));
    configure(benchmark::RegisterBenchmark("IR-TO-QV/100MB", [](benchmark::State& state) {
        convert_report(state, data.big, "IR-TO-QV/100MB");
    }));
    configure(benchmark::RegisterBenchmark("IR-TO-QV-replacing/100MB", [](benchmark::State& state) {
        convert_report(state, data.big, "IR-TO-QV-replacing/100MB", true);
    }));
    configure(benchmark::RegisterBenchmark("IR-TO-QV/10MB", [](benchmark::State& state) {
        convert_report(state, data.small, "IR-TO-QV/10MB");
    }));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_summary();

    return 0;
}
