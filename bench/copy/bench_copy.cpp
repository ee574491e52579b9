// Whole-process timing of the installer's key B (the disk copied into C:\QV), each against its
// floor measured the same way in the same run (a child process, its target removed, or on the
// disk set aside, and the disk synced beforehand, wall time from fork to exit and the child's CPU
// time):
// - one 1 GiB file on a source disk beside the distribution files, against `cp` of it with the
//   copy synced (the installer syncs each hold file before it replaces the target), and `cat`
//   as it is and with its copy synced;
// - many small files (1,000 and 10,000) on tmpfs, where syncs cost nothing and whatever grows
//   with the target directory shows: the cost per file at both counts;
// - 10,000 small files on the disk, against a copier that does what the installer must for each
//   file and no more: read it, write it into a new file, sync that and rename it to its name.
//   The two take turns, round after round, so that each pair meets the same disk (one shared
//   with other work); the summary gives the median and the range of the rounds' ratios.
// Each is repeated; the summary compares medians.
// Run by hand: bin/bench_copy [benchmark options]; QV_BENCH_INSTALLER names another installer
// binary to time (an older build, say), QV_BENCH_BASELINE one more that takes its turn in the
// disk's rounds (the code before a change, for paired figures), QV_BENCH_DISK the directory on
// the disk to work in (the system's temporary one otherwise, where the tests of other work may
// free many inodes nearby), QV_BENCH_TMPFS another tmpfs directory than /dev/shm.
#include "child_timing.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace qv::bench;

constexpr std::size_t megabyte = 1024 * 1024;
constexpr std::size_t big_bytes = 1024 * megabyte;
constexpr int big_repetitions = 3;
constexpr int many_repetitions = 3;
constexpr int disk_rounds = 5;

struct bench_data {
    const char* installer = QV_INSTALLER_BIN;
    const char* baseline = nullptr; // a further installer timed in the disk's rounds
    std::string self;
    fs::path big_a; // the source disk: the distribution files and BIG.BIN
    fs::path big_c; // its target drive
    fs::path copy;  // where cat and cp write
    fs::path spent; // the disk's outputs set aside, on the same file system
    std::size_t spent_count = 0;
    std::map<std::string, samples> runs;
    std::map<std::string, std::vector<double>> ratios; // each round's, against its floor
    std::vector<std::string> round_lines;              // what each round on the disk measured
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

// A source disk of the distribution files and `count` small files, with an empty target drive.
struct many_files {
    fs::path a;
    fs::path c;
    std::size_t count = 0;
};

many_files make_many(const fs::path& root, std::size_t count) {
    many_files made{root / "a", root / "c", count};
    fs::create_directories(made.a);
    fs::create_directories(made.c);
    for (const auto& entry : fs::directory_iterator(QV_DISK_DIR))
        fs::copy_file(entry.path(), made.a / entry.path().filename());
    for (std::size_t i = 0; i < count; ++i)
        std::ofstream(made.a / ("F" + std::to_string(i) + ".DAT")) << "file " << i << " of many\n";
    return made;
}

// Each run writes fresh files: what the last run left is removed (and its blocks freed) before
// the clock starts.
void remove_outputs(const fs::path& c) {
    std::error_code error;
    fs::remove(data.copy, error);
    fs::remove_all(c / "QV", error);
    sync();
}

// The disk's outputs are set aside, not removed, until the benchmark ends: a file system may pass
// over every inode freed in the last minutes when it allocates a new one (ext4 without a journal
// does, for a minute or more), and a run right after the removal of 10,000 files would spend
// seconds of kernel time on them, a cost neither copier makes and whose size depends only on
// how long ago the last run ended. For the same reason a benchmark started within minutes of the
// end of another (which removes what it made) measures that removal too: wait, or give another
// QV_BENCH_DISK.
void set_aside_outputs(const fs::path& c) {
    std::error_code error;
    if (fs::exists(c / "QV", error))
        fs::rename(c / "QV", data.spent / std::to_string(data.spent_count++), error);
    sync();
}

child_command key_b(const fs::path& a, const fs::path& c, const char* installer = nullptr) {
    return {.argv = {installer != nullptr ? installer : data.installer},
            .env = {{"QV_DRIVES", "A=" + a.string() + ",ro;C=" + c.string()},
                    {"QV_CURRENT", "A:\\"},
                    {"QV_KEYS", "b a c <Space> <wait:50> q x"}}};
}

void timed(benchmark::State& state, const std::string& name, const fs::path& c,
           const std::function<child_command()>& command, std::size_t bytes,
           const std::function<bool()>& check = {}) {
    for (auto _ : state) {
        state.PauseTiming();
        remove_outputs(c);
        state.ResumeTiming();
        child_run run = run_child(command());
        run.ok = run.ok && (!check || check());
        record(state, name, run, bytes, data.runs[name]);
    }
}

std::size_t files_in(const fs::path& dir) {
    std::error_code error;
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(dir, error); !error && it != fs::directory_iterator();
         it.increment(error))
        ++n;
    return n;
}

// The floor of a copy of many files: every file of `from` read, written into a new file in
// `to`, synced and renamed to its name; run as a child of its own (this program with
// --copy-floor).
int copy_floor(const char* from, const char* to) {
    if (::mkdir(to, 0777) != 0) return 1;
    const int to_fd = ::open(to, O_RDONLY | O_DIRECTORY);
    DIR* dir = ::opendir(from);
    if (dir == nullptr || to_fd < 0) return 1;
    std::vector<char> buffer(64 * 1024);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int in = ::openat(::dirfd(dir), entry->d_name, O_RDONLY);
        const int out = ::openat(to_fd, "HOLD", O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (in < 0 || out < 0) return 1;
        for (ssize_t got; (got = ::read(in, buffer.data(), buffer.size())) > 0;) {
            if (::write(out, buffer.data(), static_cast<std::size_t>(got)) != got) return 1;
        }
        if (::fsync(out) != 0 || ::close(out) != 0 || ::close(in) != 0) return 1;
        if (::renameat(to_fd, "HOLD", to_fd, entry->d_name) != 0) return 1;
    }
    ::closedir(dir);
    return ::close(to_fd) == 0 ? 0 : 1;
}

// One round on the disk: the floor, the installer and the baseline, each after the outputs of
// the one before were set aside, in an order that turns from round to round.
void disk_round(benchmark::State& state, const many_files& files, std::size_t disk_files) {
    static std::size_t round = 0;
    struct runner {
        std::string name;
        std::function<child_command()> command;
    };
    std::vector<runner> runners = {
        {"copy-floor/10000-disk",
         [files] {
             return child_command{
                 .argv = {data.self, "--copy-floor", files.a.string(), (files.c / "QV").string()}};
         }},
        {"installer-B/10000-disk", [files] { return key_b(files.a, files.c); }}};
    if (data.baseline != nullptr)
        runners.push_back(
            {"baseline-B/10000-disk", [files] { return key_b(files.a, files.c, data.baseline); }});
    for (auto _ : state) {
        std::map<std::string, double> seconds;
        for (std::size_t i = 0; i < runners.size(); ++i) {
            const runner& run = runners[(round + i) % runners.size()];
            state.PauseTiming();
            set_aside_outputs(files.c);
            state.ResumeTiming();
            child_run timing = run_child(run.command());
            timing.ok = timing.ok && files_in(files.c / "QV") == files.count + disk_files;
            samples& kept = data.runs[run.name];
            if (!timing.ok) state.SkipWithError((run.name + " failed").c_str());
            kept.seconds.push_back(timing.seconds);
            kept.cpu_seconds.push_back(timing.cpu_seconds);
            seconds[run.name] = timing.seconds;
        }
        std::string line = "  round " + std::to_string(round + 1) + ":";
        for (const runner& run : runners) {
            const samples& kept = data.runs[run.name];
            char figures[160];
            std::snprintf(figures, sizeof figures, "  %s %.2f s (CPU %.2f s)", run.name.c_str(),
                          kept.seconds.back(), kept.cpu_seconds.back());
            line += figures;
        }
        data.round_lines.push_back(line);
        ++round;
        const double floor = seconds["copy-floor/10000-disk"];
        state.SetIterationTime(seconds["installer-B/10000-disk"]);
        state.counters["ratio"] = seconds["installer-B/10000-disk"] / floor;
        for (const runner& run : runners) {
            if (run.name != "copy-floor/10000-disk")
                data.ratios[run.name].push_back(seconds[run.name] / floor);
        }
    }
}

void print_summary(const many_files& small_tmpfs, const many_files& large_tmpfs) {
    auto wall = [](const std::string& name) { return median(data.runs[name].seconds); };
    std::printf("\nmedians (wall, CPU of the child):\n");
    for (auto& [name, kept] : data.runs)
        std::printf("  %-28s %9.1f ms  %9.1f ms\n", name.c_str(), median(kept.seconds) * 1000,
                    median(kept.cpu_seconds) * 1000);
    if (wall("cp+sync/1GiB") > 0)
        std::printf("key B of 1 GiB / cp+sync: %.2f (cat: %.2f, cat+fsync: %.2f)\n",
                    wall("installer-B/1GiB") / wall("cp+sync/1GiB"),
                    wall("installer-B/1GiB") / wall("cat/1GiB"),
                    wall("installer-B/1GiB") / wall("cat+fsync/1GiB"));
    const std::string small = "installer-B/" + std::to_string(small_tmpfs.count) + "-tmpfs";
    const std::string large = "installer-B/" + std::to_string(large_tmpfs.count) + "-tmpfs";
    if (wall(small) > 0 && wall(large) > 0) {
        const double per_small = wall(small) / static_cast<double>(small_tmpfs.count);
        const double per_large = wall(large) / static_cast<double>(large_tmpfs.count);
        std::printf("key B per file on tmpfs: %.3f ms at %zu files, %.3f ms at %zu: %.2fx\n",
                    per_small * 1000, small_tmpfs.count, per_large * 1000, large_tmpfs.count,
                    per_large / per_small);
    }
    for (const std::string& line : data.round_lines) std::printf("%s\n", line.c_str());
    for (const auto& [name, kept] : data.ratios) {
        if (kept.empty()) continue;
        std::printf("%s / sync-and-rename copier, %zu rounds: median %.2f, %.2f-%.2f\n",
                    name.c_str(), kept.size(), median(kept),
                    *std::min_element(kept.begin(), kept.end()),
                    *std::max_element(kept.begin(), kept.end()));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--copy-floor") == 0) return copy_floor(argv[2], argv[3]);
    data.self = fs::canonical("/proc/self/exe").string();
    if (const char* other = std::getenv("QV_BENCH_INSTALLER")) data.installer = other;
    data.baseline = std::getenv("QV_BENCH_BASELINE");
    const char* tmpfs_root = std::getenv("QV_BENCH_TMPFS");
    const char* disk_root = std::getenv("QV_BENCH_DISK");
    const qv::test::temp_dir scratch(
        "qv-bench-copy-", disk_root != nullptr ? fs::path(disk_root) : fs::temp_directory_path());
    const qv::test::temp_dir on_tmpfs(
        "qv-bench-copy-", tmpfs_root != nullptr ? fs::path(tmpfs_root) : fs::path("/dev/shm"));
    if (scratch.path.empty() || on_tmpfs.path.empty()) return 1;

    data.big_a = scratch.path / "big" / "a";
    data.big_c = scratch.path / "big" / "c";
    data.copy = scratch.path / "copy";
    data.spent = scratch.path / "spent";
    fs::create_directories(data.spent);
    fs::create_directories(data.big_a);
    fs::create_directories(data.big_c);
    for (const auto& entry : fs::directory_iterator(QV_DISK_DIR))
        fs::copy_file(entry.path(), data.big_a / entry.path().filename());
    write_big_file(data.big_a / "BIG.BIN");
    const std::string big = (data.big_a / "BIG.BIN").string();
    const many_files small_tmpfs = make_many(on_tmpfs.path / "1000", 1000);
    const many_files large_tmpfs = make_many(on_tmpfs.path / "10000", 10000);
    const many_files large_disk = make_many(scratch.path / "10000", 10000);

    auto configure = [](benchmark::internal::Benchmark* bench, int repetitions) {
        repeat_timed_runs(bench, repetitions);
    };
    auto big_copy = [&](const char* name, std::function<child_command()> command) {
        configure(benchmark::RegisterBenchmark(name,
                                               [name, command](benchmark::State& state) {
                                                   timed(state, name, data.big_c, command,
                                                         big_bytes);
                                               }),
                  big_repetitions);
    };
    big_copy("cat/1GiB", [big] {
        return child_command{.argv = {"/bin/cat", big}, .output = data.copy};
    });
    big_copy("cat+fsync/1GiB", [big] {
        return child_command{.argv = {"/bin/cat", big}, .output = data.copy, .sync_output = true};
    });
    big_copy("cp+sync/1GiB", [big] {
        return child_command{.argv = {"/bin/sh", "-c", "cp -- \"$0\" \"$1\" && sync -- \"$1\"", big,
                                      data.copy.string()}};
    });
    configure(benchmark::RegisterBenchmark(
                  "installer-B/1GiB",
                  [](benchmark::State& state) {
                      timed(
                          state, "installer-B/1GiB", data.big_c,
                          [] { return key_b(data.big_a, data.big_c); }, big_bytes,
                          [] {
                              std::error_code error;
                              return fs::file_size(data.big_c / "QV" / "BIG.BIN", error) ==
                                     big_bytes;
                          });
                  }),
              big_repetitions);

    const std::size_t disk_files = files_in(QV_DISK_DIR);
    auto many = [&](const std::string& name, const many_files& files) {
        configure(benchmark::RegisterBenchmark(
                      name.c_str(),
                      [name, files, disk_files](benchmark::State& state) {
                          timed(
                              state, name, files.c, [files] { return key_b(files.a, files.c); }, 0,
                              [files, disk_files] {
                                  return files_in(files.c / "QV") == files.count + disk_files;
                              });
                      }),
                  many_repetitions);
    };
    many("installer-B/1000-tmpfs", small_tmpfs);
    many("installer-B/10000-tmpfs", large_tmpfs);
    configure(benchmark::RegisterBenchmark("disk-rounds/10000",
                                           [large_disk, disk_files](benchmark::State& state) {
                                               disk_round(state, large_disk, disk_files);
                                           }),
              disk_rounds);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_summary(small_tmpfs, large_tmpfs);
    return 0;
}
