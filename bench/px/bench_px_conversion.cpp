// Whole-process timing of the installer converting one PX file (key F, headless) whose notes
// fill the text store to its limit, against `cat` of the same bytes into a file and against the
// installer started and left at once (what F costs beyond start-up is the difference). Each is
// a child process timed from fork to exit, repeated; the summary compares medians.
// Run by hand: bin/bench_px_conversion [benchmark options]; QV_BENCH_INSTALLER names another
// installer binary to time (an older build, say). `strace -f -c -e trace=read` on the installer
// with QV_KEYS as below counts its read calls.
#include "temp_dir.h"

#include "formats/px_format.h"
#include "formats/window_data_format.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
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

using qv::formats::store_capacity;
const fs::path disk = QV_DISK_DIR;

struct bench_data {
    const char* installer = QV_INSTALLER_BIN;
    fs::path root;
    fs::path px_file;
    std::map<std::string, std::vector<double>> seconds;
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

double run_child(const char* program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, const fs::path& output, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::map<std::string, std::string> installer_env(const std::string& keys) {
    return {{"QV_DRIVES", "C=" + (data.root / "C").string() + ";D=" + (data.root / "D").string()},
            {"QV_CURRENT", "D:\\"},
            {"QV_KEYS", keys}};
}

void timed(benchmark::State& state, const std::string& name, const char* program,
           const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code error;
        fs::remove(data.root / "C" / "QV" / "NOTE.WD", error);
        state.ResumeTiming();
        bool ok = false;
        const double seconds = run_child(program, args, env, data.root / "out", ok);
        if (!ok) state.SkipWithError((name + " failed").c_str());
        state.SetIterationTime(seconds);
        data.seconds[name].push_back(seconds);
        state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(data.px_file)));
    }
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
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

    constexpr int repetitions = 15;
    auto configure = [](benchmark::internal::Benchmark* bench) {
        bench->UseManualTime()
            ->Iterations(1)
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    };
    configure(benchmark::RegisterBenchmark("cat", [](benchmark::State& state) {
        timed(state, "cat", "/bin/cat", {data.px_file.string()}, {});
    }));
    configure(
        benchmark::RegisterBenchmark("installer start and leave", [](benchmark::State& state) {
            timed(state, "installer start and leave", data.installer, {}, installer_env("<Esc>"));
        }));
    configure(benchmark::RegisterBenchmark("installer F", [](benchmark::State& state) {
        timed(state, "installer F", data.installer, {},
              installer_env("F <Space> <Enter> <Enter> <wait:1> <Esc> <Esc>"));
    }));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The last F run converted the whole file.
    std::error_code error;
    const auto written = fs::file_size(data.root / "C" / "QV" / "NOTE.WD", error);
    std::printf("NOTE.WD: %ju bytes\n", static_cast<std::uintmax_t>(error ? 0 : written));
    if (error || written != 32 + length) return 1;

    const double cat = median(data.seconds["cat"]);
    const double start = median(data.seconds["installer start and leave"]);
    const double f = median(data.seconds["installer F"]);
    std::printf("\nmedians of %d runs: cat %.2f ms, installer start and leave %.2f ms, "
                "installer F %.2f ms\n",
                repetitions, cat * 1000, start * 1000, f * 1000);
    if (cat > 0)
        std::printf("installer F / cat: %.1f; (F - start and leave) / cat: %.1f\n", f / cat,
                    (f - start) / cat);
    return 0;
}
