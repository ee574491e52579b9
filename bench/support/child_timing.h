// Whole-process timing for the benchmarks: a program run as a child, timed from fork to exit
// with its CPU time and peak memory, each run kept for a summary of medians and reported to the
// benchmark library as manual time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qv::bench {

struct child_command {
    std::vector<std::string> argv{};          // argv[0] is the program's path
    std::map<std::string, std::string> env{}; // set in the child's environment
    std::vector<std::string> unset{};         // removed from it
    std::filesystem::path input{};            // standard input; /dev/null when empty
    std::filesystem::path output{};           // standard output; /dev/null when empty
    bool sync_output = false;                 // `output` synced once the program has ended,
                                              // within the time measured
};

struct child_run {
    double seconds = 0;
    double cpu_seconds = 0;
    long peak_rss_kb = 0;
    bool ok = false; // exited with 0 (and the output synced, when asked)
};

child_run run_child(const child_command& command);

// Every run of one benchmark, for the summary.
struct samples {
    std::vector<double> seconds;
    std::vector<double> cpu_seconds;
    long peak_rss_kb = 0;
};

// One run as the iteration's time, its CPU time and peak memory as counters, `bytes` as the
// bytes processed; kept in `kept`. A run that failed marks the benchmark so.
void record(benchmark::State& state, const std::string& name, const child_run& run,
            std::size_t bytes, samples& kept);

double median(std::vector<double> values);

// A whole-process benchmark: one run an iteration, timed by hand, repeated, reported in
// milliseconds by its aggregates.
void repeat_timed_runs(benchmark::internal::Benchmark* bench, int repetitions);

} // namespace qv::bench
