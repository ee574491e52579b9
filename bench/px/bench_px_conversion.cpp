// Whole-process timing of the installer converting one PX file (key F, headless) whose notes
// fill the text store to its limit, and the window-data file that makes back into a PX file
// (key G), against `cat` of the same bytes into a file and against the installer started and
// left at once (what F and G cost beyond start-up and exit is the difference). Each is a child
// process timed from fork to exit, repeated; the summary compares medians.
// Run by hand: bin/bench_px_conversion [benchmark options]; QV_BENCH_INSTALLER names another
// installer binary to time (an older build, say). `strace -f -c -e trace=read` on the installer
// with QV_KEYS as below counts its read calls, `valgrind --tool=callgrind` its instructions (set
// against those of the run with `<Esc>` alone).
#include "child_timing.h"
#include "temp_dir.h"

#include "formats/px_format.h"
#include "formats/window_data_format.h"

#include <benchmark/benchmark.h>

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

using qv::formats::store_capacity;
const fs::path disk = QV_DISK_DIR;

struct bench_data {
    const char* installer = QV_INSTALLER_BIN;
    fs::path root;
    fs::path px_file;
    std::map<std::string, samples> runs;
};

bench_data data;

std::string px_front() {
    std::string front(qv::formats::px_front_bytes, '\0');
    qv::formats::px_format_front(reinterpret_cast<std::uint8_t*>(front.data()));
    return front;
}

// Notes of 40 lines each until the window data are one byte short of the capacity, the last
// note cut to fit.
std::string store_limit_px() {
    std::string file = px_front();
    std::uint32_t data_bytes = 1; // the final NUL
    for (int note = 0; data_bytes < store_capacity - 1; ++note) {
        std::string text;
        for (int line = 0; line < 40; ++line) {
            if (line != 0) text += "\r\n";
            text += "Note " + std::to_string(note) + " line " + std::to_string(line) +
                    " of the planning group, bring figures";
        }
        std::uint32_t text_bytes = 0;
        std::size_t keep = 0;
        const std::uint32_t room = store_capacity - 1 - data_bytes - 4;
        for (; keep < text.size() && text_bytes < room; ++keep)
            if (text[keep] != '\n') ++text_bytes;
        if (keep > 0 && text[keep - 1] == '\r') ++keep;
        file += "60 15 4\r\n" + text.substr(0, keep) + "\x1D\r\n";
        data_bytes += 4 + text_bytes;
    }
    return file;
}

// Key G works on drive C: of its own, whose QV directory holds what F made.
std::map<std::string, std::string> installer_env(const std::string& keys,
                                                 const char* drive_c = "C") {
    return {
        {"QV_DRIVES", "C=" + (data.root / drive_c).string() + ";D=" + (data.root / "D").string()},
        {"QV_CURRENT", "D:\\"},
        {"QV_KEYS", keys}};
}

// `made`, when given, is what the run writes: removed before each run, so that every run makes
// it new.
void timed(benchmark::State& state, const std::string& name, const char* program,
           const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
           const fs::path& made = {}) {
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code error;
        if (!made.empty()) fs::remove(made, error);
        state.ResumeTiming();
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        const child_run run = run_child({.argv = argv, .env = env, .output = data.root / "out"});
        record(state, name, run, fs::file_size(data.px_file), data.runs[name]);
    }
}

} // namespace

int main(int argc, char** argv) {
    const qv::test::temp_dir scratch("qv-bench-");
    if (scratch.path.empty()) return 1;
    data.root = scratch.path;
    if (const char* other = std::getenv("QV_BENCH_INSTALLER")) data.installer = other;
    fs::create_directories(data.root / "C" / "PX");
    fs::create_directories(data.root / "C" / "QV");
    fs::create_directories(data.root / "D");
    fs::create_directories(data.root / "G" / "PX");
    fs::create_directories(data.root / "G" / "QV");
    for (const char* name : {"MENU.WD", "GLOBAL.GA", "NORM.LA", "SCREEN"})
        fs::copy_file(disk / name, data.root / "D" / name);
    data.px_file = data.root / "C" / "PX" / "NOTE.PX";
    const std::string px = store_limit_px();
    std::ofstream(data.px_file, std::ios::binary) << px;

    // The file is what its name says: its notes fill the store but for one byte.
    std::vector<std::uint8_t> window_data(store_capacity);
    const std::uint32_t length =
        qv::formats::px_read_buffer(reinterpret_cast<const std::uint8_t*>(px.data()), px.size(),
                                    window_data.data(), store_capacity);
    std::printf("PX file: %zu bytes, window data %u bytes (capacity %u)\n", px.size(), length,
                store_capacity);
    if (length != store_capacity - 1) return 1;

    const std::string f_keys = "F <Space> <Enter> <Enter> <wait:1> <Esc> <Esc>";
    const std::string g_keys = "G <Space> <Enter> <Enter> <wait:1> <Esc> <Esc>";
    // What G reads: the window-data file F makes of the PX file.
    if (!run_child({.argv = {data.installer}, .env = installer_env(f_keys)}).ok) return 1;
    fs::copy_file(data.root / "C" / "QV" / "NOTE.WD", data.root / "G" / "QV" / "NOTE.WD");

    constexpr int repetitions = 15;
    auto configure = [](benchmark::internal::Benchmark* bench) {
        repeat_timed_runs(bench, repetitions);
    };
    configure(benchmark::RegisterBenchmark("cat", [](benchmark::State& state) {
        timed(state, "cat", "/bin/cat", {data.px_file.string()}, {});
    }));
    configure(
        benchmark::RegisterBenchmark("installer start and leave", [](benchmark::State& state) {
            timed(state, "installer start and leave", data.installer, {}, installer_env("<Esc>"));
        }));
    configure(benchmark::RegisterBenchmark("installer F", [&](benchmark::State& state) {
        timed(state, "installer F", data.installer, {}, installer_env(f_keys),
              data.root / "C" / "QV" / "NOTE.WD");
    }));
    configure(benchmark::RegisterBenchmark("installer G", [&](benchmark::State& state) {
        timed(state, "installer G", data.installer, {}, installer_env(g_keys, "G"),
              data.root / "G" / "PX" / "NOTE.PX");
    }));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The last F run converted the whole file.
    std::error_code error;
    const auto written = fs::file_size(data.root / "C" / "QV" / "NOTE.WD", error);
    std::printf("NOTE.WD: %ju bytes\n", static_cast<std::uintmax_t>(error ? 0 : written));
    if (error || written != 32 + length) return 1;
    const auto made_px = fs::file_size(data.root / "G" / "PX" / "NOTE.PX", error);
    std::printf("NOTE.PX made by G: %ju bytes\n", static_cast<std::uintmax_t>(error ? 0 : made_px));
    if (error) return 1;

    const double cat = median(data.runs["cat"].seconds);
    const double start = median(data.runs["installer start and leave"].seconds);
    const double f = median(data.runs["installer F"].seconds);
    const double g = median(data.runs["installer G"].seconds);
    std::printf("\nmedians of %d runs: cat %.2f ms, installer start and leave %.2f ms, "
                "installer F %.2f ms, installer G %.2f ms\n",
                repetitions, cat * 1000, start * 1000, f * 1000, g * 1000);
    if (cat > 0) {
        std::printf("installer F / cat: %.1f; (F - start and leave) / cat: %.2f\n", f / cat,
                    (f - start) / cat);
        std::printf("installer G / cat: %.1f; (G - start and leave) / cat: %.2f\n", g / cat,
                    (g - start) / cat);
    }
    return 0;
}
