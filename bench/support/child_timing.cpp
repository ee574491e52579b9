/*
 * Starts a program as a child process, measures it, and hands the figures to the benchmark
 * library. run_child yields one child_run; record reports it as the iteration's time and appends
 * it to the samples, from which median later takes its summary figure. The time comes from
 * SetIterationTime, so a benchmark using record has to be registered with manual timing, as
 * repeat_timed_runs does.
 */
#include "child_timing.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace qv::bench {

namespace {

double seconds_of(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

} // namespace

child_run run_child(const child_command& command) {
    child_run result;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int in = command.input.empty() ? open("/dev/null", O_RDONLY)
                                             : open(command.input.c_str(), O_RDONLY);
        const int out = command.output.empty()
                            ? open("/dev/null", O_WRONLY)
                            : open(command.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit ends the child without flushing the stdio buffers it copied from the parent.
        // Status 127 makes the run count as failed, here and when execv returns below.
        if (in < 0 || out < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        for (const auto& [name, value] : command.env) setenv(name.c_str(), value.c_str(), 1);
        for (const std::string& name : command.unset) unsetenv(name.c_str());
        // The pointers refer to command.argv's own strings and end with the null execv needs.
        // execv searches no PATH, so argv[0] must be a path.
        std::vector<char*> args;
        for (const std::string& arg : command.argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, whereas RUSAGE_CHILDREN would add up all children
    // waited for so far.
    wait4(child, &status, 0, &usage);
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (command.sync_output) {
        // Opened without O_TRUNC, so the child's output stays; fsync flushes the file's data
        // whichever descriptor wrote it.
        const int fd = open(command.output.c_str(), O_WRONLY);
        result.ok = result.ok && fd >= 0 && fsync(fd) == 0;
        if (fd >= 0) close(fd);
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    result.peak_rss_kb = usage.ru_maxrss;
    return result;
}

void record(benchmark::State& state, const std::string& name, const child_run& run,
            std::size_t bytes, samples& kept) {
    if (!run.ok) state.SkipWithError((name + " failed").c_str());
    state.SetIterationTime(run.seconds);
    kept.seconds.push_back(run.seconds);
    kept.cpu_seconds.push_back(run.cpu_seconds);
    kept.peak_rss_kb = std::max(kept.peak_rss_kb, run.peak_rss_kb);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["cpu_ms"] = run.cpu_seconds * 1000;
    state.counters["peak_rss_kb"] = static_cast<double>(run.peak_rss_kb);
}

// Sorts its own copy. For 3, 1, 10, 2 the middle index is 2 and the result (2 + 3) / 2 = 2.5; no
// values give 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// With one iteration per repetition, each repetition is one child run, and the aggregates are
// taken across the runs.
void repeat_timed_runs(benchmark::internal::Benchmark* bench, int repetitions) {
    bench->UseManualTime()
        ->Iterations(1)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}

} // namespace qv::bench
