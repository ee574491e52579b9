// quorvel-notes on a window-data file whose window data fill the installer's store but for one
// byte: export to text, Markdown and JSON, and import of the JSON and text back, each a whole
// process timed from fork to exit against `cat` of the same file into a file; then the
// conversions alone, in this process. The summary compares medians.
// Run by hand: bin/bench_notes [benchmark options].
#include "notes/json_notes.h"
#include "notes/note_io.h"
#include "notes/text_notes.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace qv::notes;

struct bench_data {
    fs::path root;
    fs::path wd_file;
    fs::path json_file;
    fs::path text_file;
    std::string wd;
    std::map<std::string, std::vector<double>> seconds;
};

bench_data data;

// Notes of 30 lines each, with box lines and accents, until the data are one byte short of the
// capacity; the last note cut to fit.
std::string store_limit_wd() {
    note_file file;
    set_settings_name(file, "NORM");
    std::size_t length = 1;
    for (int note = 0; length < default_store_capacity - 1; ++note) {
        std::string text;
        for (int line = 0; line < 30; ++line) {
            if (line != 0) text += '\1';
            text += "Note " + std::to_string(note) + " line " + std::to_string(line) +
                    " \xC4\xC4 caf\x82, \xAB bring the figures \xBB";
        }
        const std::size_t room = default_store_capacity - 1 - length - 4;
        if (text.size() > room) text.resize(room);
        file.windows.push_back({60, 15, 4, text});
        length += 4 + text.size();
    }
    return window_data_file(file);
}

double run_child(const std::string& program, const std::vector<std::string>& args,
                 const fs::path& output, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void timed(benchmark::State& state, const std::string& name, const std::string& program,
           const std::vector<std::string>& args) {
    for (auto _ : state) {
        bool ok = false;
        const double seconds = run_child(program, args, data.root / "out", ok);
        if (!ok) state.SkipWithError((name + " failed").c_str());
        state.SetIterationTime(seconds);
        data.seconds[name].push_back(seconds);
        state.SetBytesProcessed(static_cast<std::int64_t>(data.wd.size()));
    }
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void in_process(benchmark::State& state, int which) {
    const note_reading r = read_window_data(data.wd);
    const std::string json = export_json(r.file);
    const std::string text = export_text(r.file);
    for (auto _ : state) {
        note_file file;
        input_error error;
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
    std::ofstream(data.wd_file, std::ios::binary) << data.wd;
    const note_reading r = read_window_data(data.wd);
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
        bench->UseManualTime()
            ->Iterations(1)
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    };
    const std::string wd = data.wd_file.string();
    const std::string back = (data.root / "BACK.WD").string();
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
        configure(benchmark::RegisterBenchmark(
            name.c_str(), [name = name, program, args = args](benchmark::State& state) {
                timed(state, name, program, args);
            }));
    }
    const char* in_process_names[] = {"read .WD (in process)", "export json (in process)",
                                      "import json (in process)", "import text (in process)"};
    for (int i = 0; i < 4; ++i)
        benchmark::RegisterBenchmark(in_process_names[i], [i](benchmark::State& state) {
            in_process(state, i);
        })->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double cat = median(data.seconds["cat"]);
    std::printf("\nmedians of %d runs, as a whole process:\n", repetitions);
    for (const auto& [name, args] : runs) {
        const double m = median(data.seconds[name]);
        std::printf("  %-16s %6.2f ms  %4.1f x cat\n", name.c_str(), m * 1000,
                    cat > 0 ? m / cat : 0.0);
    }
    return 0;
}
