// quorvel-notes on a window-data file whose window data fill the installer's store but for one
// byte: export to text, Markdown and JSON, and import of the JSON and text back, each a whole
// process timed from fork to exit against `cat` of the same file into a file; then the
// conversions alone, in this process. The summary compares medians.
// Run by hand: bin/bench_notes [benchmark options].
#include "child_timing.h"
#include "temp_dir.h"

#include "notes/json_notes.h"
#include "notes/note_io.h"
#include "notes/text_notes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace qv::bench;
using namespace qv::notes;

// Filled by main before the benchmarks run and read by them afterwards; runs gathers the samples
// under each benchmark's name, and the summary looks them up by the same strings.
struct bench_data {
    fs::path root;
    fs::path wd_file;
    fs::path json_file;
    fs::path text_file;
    std::string wd;
    std::map<std::string, samples> runs;
};

bench_data data;

// Notes of 30 lines each, with box lines and accents, until the data are one byte short of the
// capacity; the last note cut to fit.
std::string store_limit_wd() {
    note_file file;
    set_settings_name(file, "NORM");
    // Running size of the window data: one byte before the first window, then 4 bytes plus the
    // text for each window. main compares the outcome with window_data_length, so the two ways of
    // counting must agree.
    std::size_t length = 1;
    for (int note = 0; length < default_store_capacity - 1; ++note) {
        std::string text;
        for (int line = 0; line < 30; ++line) {
            // The \1 byte stands between lines, not after the last. Note 0 thus has 10 lines of 44
            // bytes, 20 of 45 and 29 separators, 1369 bytes in all, which takes length from 1 to
            // 1374.
            if (line != 0) text += '\1';
            text += "Note " + std::to_string(note) + " line " + std::to_string(line) +
                    " \xC4\xC4 caf\x82, \xAB bring the figures \xBB";
        }
        const std::size_t room = default_store_capacity - 1 - length - 4;
        // Cutting to the room left makes length land exactly on capacity - 1, which ends the loop.
        if (text.size() > room) text.resize(room);
        file.windows.push_back({60, 15, 4, text});
        length += 4 + text.size();
    }
    return window_data_file(file);
}

void timed(benchmark::State& state, const std::string& name, const std::string& program,
           const std::vector<std::string>& args) {
    for (auto _ : state) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        // Standard output goes to the same file for every command. An import names its result with
        // -o instead.
        const child_run run = run_child({.argv = argv, .output = data.root / "out"});
        // The byte count is the .WD file's size even when the input is JSON or text, so the rates
        // of all commands refer to the same notes.
        record(state, name, run, data.wd.size(), data.runs[name]);
    }
}

void in_process(benchmark::State& state, int which) {
    // The inputs of all four conversions are prepared ahead of the loop, so their cost stays out
    // of the measured iterations.
    const note_reading r = read_window_data(data.wd);
    const std::string json = export_json(r.file);
    const std::string text = export_text(r.file);
    for (auto _ : state) {
        // Fresh for each iteration, so that an import never starts from the notes of the one
        // before.
        note_file file;
        input_error error;
        // The case numbers follow the order of in_process_names in main; reorder both together.
        switch (which) {
        case 0: benchmark::DoNotOptimize(read_window_data(data.wd)); break;
        case 1: benchmark::DoNotOptimize(export_json(r.file)); break;
        case 2: benchmark::DoNotOptimize(import_json(json, file, error)); break;
        default: benchmark::DoNotOptimize(import_text(text, file, error)); break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(data.wd.size()));
}

} // namespace

int main(int argc, char** argv) {
    const qv::test::temp_dir scratch("qv-bench-notes-");
    if (scratch.path.empty()) return 1;
    data.root = scratch.path;
    data.wd = store_limit_wd();
    data.wd_file = data.root / "NOTE.WD";
    // The unnamed stream is closed at the end of the statement, so the bytes are written out
    // before a child process opens the file.
    std::ofstream(data.wd_file, std::ios::binary) << data.wd;
    const note_reading r = read_window_data(data.wd);
    // Stops unless the generated file reads back without repairs and its window data are exactly
    // one byte short of the capacity; otherwise the timings would be of some other size.
    if (r.refused || !r.repairs.empty() || window_data_length(r.file) != default_store_capacity - 1)
        return 1;
    data.json_file = data.root / "notes.json";
    data.text_file = data.root / "notes.txt";
    std::ofstream(data.json_file, std::ios::binary) << export_json(r.file);
    std::ofstream(data.text_file, std::ios::binary) << export_text(r.file);
    std::printf("NOTE.WD: %zu bytes, %zu windows, window data %zu bytes (capacity %u)\n",
                data.wd.size(), r.file.windows.size(), window_data_length(r.file),
                default_store_capacity);

    constexpr int repetitions = 25;
    auto configure = [](benchmark::internal::Benchmark* bench) {
        repeat_timed_runs(bench, repetitions);
    };
    const std::string wd = data.wd_file.string();
    // Imports write to a file of their own, so NOTE.WD stays unchanged for cat and the exports.
    const std::string back = (data.root / "BACK.WD").string();
    // Each name serves as benchmark name, key into data.runs and summary label; "cat" also selects
    // the program below and the baseline of the summary.
    const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
        {"cat", {wd}},
        {"export text", {"export", wd}},
        {"export markdown", {"export", "-f", "markdown", wd}},
        {"export json", {"export", "-f", "json", wd}},
        {"import json", {"import", "-o", back, data.json_file.string()}},
        {"import text", {"import", "-o", back, data.text_file.string()}},
    };
    for (const auto& [name, args] : runs) {
        const std::string program = name == "cat" ? "/bin/cat" : QV_NOTES_BIN;
        // The lambda runs later, inside RunSpecifiedBenchmarks, when this loop's variables are
        // gone, so it holds copies.
        configure(benchmark::RegisterBenchmark(
            name.c_str(), [name = name, program, args = args](benchmark::State& state) {
                timed(state, name, program, args);
            }));
    }
    const char* in_process_names[] = {"read .WD (in process)", "export json (in process)",
                                      "import json (in process)", "import text (in process)"};
    // These do not go through configure and record nothing in data.runs, so their times appear in
    // the library's own report and not in the closing summary.
    for (int i = 0; i < 4; ++i)
        benchmark::RegisterBenchmark(in_process_names[i], [i](benchmark::State& state) {
            in_process(state, i);
        })->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double cat = median(data.runs["cat"].seconds);
    std::printf("\nmedians of %d runs, as a whole process:\n", repetitions);
    for (const auto& [name, args] : runs) {
        const double m = median(data.runs[name].seconds);
        // A cat median of 0 prints a ratio of 0.0 instead of dividing by it; with cat at 2 ms, a 5
        // ms export shows 2.5 x cat.
        std::printf("  %-16s %6.2f ms  %4.1f x cat\n", name.c_str(), m * 1000,
                    cat > 0 ? m / cat : 0.0);
    }
    return 0;
}
