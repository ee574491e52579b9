// Whole-process timing of the installer's key B (the disk copied into C:\QV), each against its
// floor measured the same way in the same run (a child process, its target removed and the disk
// synced beforehand, wall time from fork to exit and the child's CPU time):
// - one 1 GiB file on a source disk beside the distribution files, against `cp` of it with the
//   copy synced (the installer syncs each hold file before it replaces the target), and `cat`
//   as it is and with its copy synced;
// - many small files (1,000 and 10,000) on tmpfs, where syncs cost nothing and whatever grows
//   with the target directory shows: the cost per file at both counts;
// - 10,000 small files on the disk, against a copier that does what the installer must for each
//   file and no more: read it, write it into a new file, sync that and rename it to its name.
// Each is repeated; the summary compares medians.
// Run by hand: bin/bench_copy [benchmark options]; QV_BENCH_INSTALLER names another installer
// binary to time (an older build, say), QV_BENCH_TMPFS another tmpfs directory than /dev/shm.
#include "child_timing.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

struct bench_data {
    const char* installer = QV_INSTALLER_BIN;
    std::string self;
    fs::path big_a; // the source disk: the distribution files and BIG.BIN
    fs::path big_c; // its target drive
    fs::path copy;  // where cat and cp write
    std::map<std::string, samples> runs;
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

child_command key_b(const fs::path& a, const fs::path& c) {
    return {.argv = {data.installer},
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
    if (wall("copy-floor/10000-disk") > 0)
        std::printf("key B of 10,000 files on the disk / sync-and-rename copier: %.2f\n",
                    wall("installer-B/10000-disk") / wall("copy-floor/10000-disk"));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--copy-floor") == 0) return copy_floor(argv[2], argv[3]);
    data.self = fs::canonical("/proc/self/exe").string();
    if (const char* other = std::getenv("QV_BENCH_INSTALLER")) data.installer = other;
    const char* tmpfs_root = std::getenv("QV_BENCH_TMPFS");
    const qv::test::temp_dir scratch("qv-bench-copy-");
    const qv::test::temp_dir on_tmpfs(
        "qv-bench-copy-", tmpfs_root != nullptr ? fs::path(tmpfs_root) : fs::path("/dev/shm"));
    if (scratch.path.empty() || on_tmpfs.path.empty()) return 1;

    data.big_a = scratch.path / "big" / "a";
    data.big_c = scratch.path / "big" / "c";
    data.copy = scratch.path / "copy";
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
    auto many = [&](const std::string& name, const many_files& files, bool floor) {
        configure(benchmark::RegisterBenchmark(
                      name.c_str(),
                      [name, files, floor, disk_files](benchmark::State& state) {
                          timed(
                              state, name, files.c,
                              [files, floor] {
                                  return floor ? child_command{.argv = {data.self, "--copy-floor",
                                                                        files.a.string(),
                                                                        (files.c / "QV").string()}}
                                               : key_b(files.a, files.c);
                              },
                              0,
                              [files, disk_files] {
                                  return files_in(files.c / "QV") == files.count + disk_files;
                              });
                      }),
                  many_repetitions);
    };
    many("installer-B/1000-tmpfs", small_tmpfs, false);
    many("installer-B/10000-tmpfs", large_tmpfs, false);
    many("copy-floor/10000-disk", large_disk, true);
    many("installer-B/10000-disk", large_disk, false);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_summary(small_tmpfs, large_tmpfs);
    return 0;
}
