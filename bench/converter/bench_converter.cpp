// Whole-process timing of IR-TO-QV on a generated 100 MB report against `cat` of the same bytes
// into a file, both measured the same way in the same run: a child process with its output file
// removed beforehand, wall time from fork to exit, the child's CPU time and peak memory. `cat`
// is measured twice: as it is, and with its copy then synced to the disk. The converter syncs its
// output only before it replaces an old one, so it is measured twice too: writing a new output
// (against `cat`) and replacing an old one (against `cat` synced); like is compared with like. A
// 10 MB run shows that memory does not grow with the input. Each is repeated; the summary
// compares medians.
// Run by hand: bin/bench_converter [benchmark options].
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

struct child_run {
    double seconds = 0;
    double cpu_seconds = 0;
    long peak_rss_kb = 0;
    bool ok = false;
};

struct samples {
    std::vector<double> seconds;
    std::vector<double> cpu_seconds;
    long peak_rss_kb = 0;
};

struct bench_data {
    fs::path big;   // a 100 MB report set, mounted as C:
    fs::path small; // a 10 MB report set, mounted as C: of its own
    std::map<std::string, samples> runs;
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
        std::ofstream(root / "IR" / name, std::ios::binary) << text;
    }
    std::ofstream(root / "answers", std::ios::binary) << "\n\n\nY";
}

double seconds_of(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Runs a program with the given standard input and output files; `sync_output` syncs `output`
// once the program has ended, within the time measured.
child_run run_child(const char* program, const fs::path& input, const fs::path& output,
                    const std::string& drives, bool sync_output = false) {
    child_run result;
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        int in = open(input.c_str(), O_RDONLY);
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
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (sync_output) {
        int fd = open(output.c_str(), O_WRONLY);
        result.ok = result.ok && fd >= 0 && fsync(fd) == 0;
        if (fd >= 0) close(fd);
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    result.peak_rss_kb = usage.ru_maxrss;
    return result;
}

// Each run writes a fresh file: what the last run left is removed (and its blocks freed) before
// the clock starts.
void remove_outputs(const fs::path& root) {
    std::error_code error;
    fs::remove(root / "copy", error);
    fs::remove(root / "QV" / "TEMP.WD", error);
    sync();
}

void record(benchmark::State& state, const std::string& name, const child_run& run,
            std::size_t bytes) {
    if (!run.ok) state.SkipWithError((name + " failed").c_str());
    state.SetIterationTime(run.seconds);
    samples& kept = data.runs[name];
    kept.seconds.push_back(run.seconds);
    kept.cpu_seconds.push_back(run.cpu_seconds);
    kept.peak_rss_kb = std::max(kept.peak_rss_kb, run.peak_rss_kb);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["cpu_ms"] = run.cpu_seconds * 1000;
    state.counters["peak_rss_kb"] = static_cast<double>(run.peak_rss_kb);
}

void cat_report(benchmark::State& state, bool sync_output) {
    fs::path source = data.big / "IR" / "notes";
    std::string name = sync_output ? "cat+fsync/100MB" : "cat/100MB";
    for (auto _ : state) {
        state.PauseTiming();
        remove_outputs(data.big);
        state.ResumeTiming();
        child_run run = run_child("/bin/cat", source, data.big / "copy", "C=.", sync_output);
        record(state, name, run, fs::file_size(source));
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
            run_child(QV_CONVERTER_BIN, root / "answers", root / "console", "C=" + root.string());
        record(state, name, run, fs::file_size(source));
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
        bench->UseManualTime()
            ->Iterations(1)
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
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
