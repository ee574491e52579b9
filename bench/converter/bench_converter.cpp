// Whole-process timing of IR-TO-QV on a generated 100 MB report against `cat` of the same bytes
// into a file, with the peak memory of each child; a 10 MB run shows that memory does not grow
// with the input. Run by hand: bin/bench_converter [benchmark options].
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t megabyte = 1024 * 1024;

struct bench_data {
    fs::path root;     // the mounted C: drive
    fs::path small_ir; // a 10 MB report set, mounted as C: of its own
    fs::path small_root;
    double cat_seconds = 0;
    double converter_seconds = 0;
    long converter_rss_kb = 0;
    long small_rss_kb = 0;
    long cat_rss_kb = 0;
};

bench_data data;

// An Instant Recall NOTES report: heading, records of a few lines with indented continuation
// lines and blank lines, separator lines, and a page break every 60 lines.
void write_notes(const fs::path& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    std::string text = "NOTES 12:30 Report\r\n\r\n";
    std::size_t written = 0;
    int line = 0;
    int page = 1;
    for (int record = 0; written < bytes; ++record) {
        text += "Meeting " + std::to_string(record) +
                " with the planning group about the budget      WORK\r\n";
        text += "   Bring the figures for the second quarter and the draft\r\n";
        text += "   of the letter to the bank.\r\n\r\n";
        text += "   Call back before Friday.\r\n";
        text += "----------------------------------------------------------------------\r\n";
        line += 6;
        if (line >= 60) {
            line = 0;
            text += "\f   Page " + std::to_string(++page) + "\r\n\r\n";
        }
        if (text.size() > 65536) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            written += text.size();
            text.clear();
        }
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void write_reports(const fs::path& root, std::size_t notes_bytes) {
    fs::create_directories(root / "IR");
    fs::create_directories(root / "QV");
    write_notes(root / "IR" / "notes", notes_bytes);
    const char* headings[][2] = {
        {"people",
         "Instant-Recall 12:30 People\r\n---\r\nNAME TELEPHONE\r\n---\r\nAnn Lee\r\n---\r\n"},
        {"schedule",
         "Instant-Recall 12:30 Schedule\r\n---\r\nDATE TIME\r\n---\r\n12/01 Dentist\r\n---\r\n"},
        {"tasks",
         "Instant-Recall 12:30 Tasks\r\n---\r\nPRI TASK\r\n---\r\n1 File taxes\r\n---\r\n"},
    };
    for (const auto& [name, text] : headings) {
        qv::test::write_file(root / "IR" / name, text);
    }
}

struct child_run {
    double seconds = 0;
    long peak_rss_kb = 0;
    bool ok = false;
};

// Runs a program with the given standard input and output files; wall time and peak memory.
child_run run_child(const char* program, const char* input, const fs::path& output,
                    const std::string& drives) {
    child_run result;
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        int in = open(input, O_RDONLY);
        int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        setenv("QV_DRIVES", drives.c_str(), 1);
        unsetenv("QV_CURRENT");
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peak_rss_kb = usage.ru_maxrss;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

void cat_report(benchmark::State& state) {
    fs::path source = data.root / "IR" / "notes";
    for (auto _ : state) {
        child_run run = run_child("/bin/cat", source.c_str(), data.root / "copy", "C=.");
        if (!run.ok) state.SkipWithError("cat failed");
        state.SetIterationTime(run.seconds);
        data.cat_seconds =
            data.cat_seconds == 0 ? run.seconds : std::min(data.cat_seconds, run.seconds);
        data.cat_rss_kb = run.peak_rss_kb;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(source)));
    state.counters["peak_rss_kb"] = static_cast<double>(data.cat_rss_kb);
}

void convert_report(benchmark::State& state, const fs::path& root, bool big) {
    fs::path answers = root / "answers";
    qv::test::write_file(answers, "\n\n\nY");
    fs::path source = root / "IR" / "notes";
    long rss = 0;
    for (auto _ : state) {
        child_run run =
            run_child(QV_CONVERTER_BIN, answers.c_str(), root / "console", "C=" + root.string());
        if (!run.ok) state.SkipWithError("IR-TO-QV failed");
        state.SetIterationTime(run.seconds);
        rss = std::max(rss, run.peak_rss_kb);
        if (big) {
            data.converter_seconds = data.converter_seconds == 0
                                         ? run.seconds
                                         : std::min(data.converter_seconds, run.seconds);
        }
    }
    (big ? data.converter_rss_kb : data.small_rss_kb) = rss;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(source)));
    state.counters["peak_rss_kb"] = static_cast<double>(rss);
}

} // namespace

int main(int argc, char** argv) {
    const qv::test::temp_dir scratch("qv-bench-");
    if (scratch.path.empty()) return 1;
    const fs::path& temp = scratch.path;
    data.root = temp / "big";
    data.small_root = temp / "small";
    write_reports(data.root, 100 * megabyte);
    write_reports(data.small_root, 10 * megabyte);

    benchmark::RegisterBenchmark("cat/100MB", cat_report)
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        "IR-TO-QV/100MB", [](benchmark::State& state) { convert_report(state, data.root, true); })
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        "IR-TO-QV/10MB",
        [](benchmark::State& state) { convert_report(state, data.small_root, false); })
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (data.cat_seconds > 0 && data.converter_seconds > 0) {
        std::printf("IR-TO-QV / cat (best of each, 100 MB): %.1f\n",
                    data.converter_seconds / data.cat_seconds);
    }
    std::printf("peak memory: IR-TO-QV %ld KB at 100 MB, %ld KB at 10 MB; cat %ld KB\n",
                data.converter_rss_kb, data.small_rss_kb, data.cat_rss_kb);
    return 0;
}
