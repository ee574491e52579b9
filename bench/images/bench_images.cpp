// Whole-process timing of the same work on directory drives and on disk images, measured the
// same way in the same run (a child process, its outputs removed and the disk synced beforehand,
// wall time from fork to exit and the child's CPU time): key B from the disk (a directory, or
// the floppy image build/disk.img) into C:\QV (a directory, or a partitioned FAT16 hard-disk
// image), and IR-TO-QV on a generated 100 MB report (C: a directory, or a FAT32 image holding
// the same reports), writing a new output and replacing an old one. An image syncs a new file
// before its entry makes it live, which a directory drive does only when it replaces a file, so
// the new output's ratio carries that sync and the replacing one compares like with like. Each
// is repeated; the summary compares medians, image over directory.
// Run by hand: bin/bench_images [benchmark options]. Needs mtools and dosfstools for the set-up.
#include "child_timing.h"
#include "fat_tools.h"
#include "ir_reports.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace qv::bench;

constexpr std::size_t megabyte = 1024 * 1024;

struct bench_data {
    fs::path c_dir;    // key B's target directory
    fs::path c_image;  // key B's target image
    fs::path ir_dir;   // the converter's C: directory, reports in IR
    fs::path ir_image; // the converter's C: image, the same reports
    fs::path answers;
    std::map<std::string, samples> runs;
};

bench_data data;

const qv::test::image_kind hard_disk{"partitioned_fat16", 16, 34816, true, false};
const qv::test::image_kind big_disk{"fat32", 32, 320 * 1024, false, false};

void write_reports(const fs::path& root) {
    fs::create_directories(root / "IR");
    fs::create_directories(root / "QV");
    write_notes_report(root / "IR" / "NOTES", 100 * megabyte);
    std::ofstream(root / "IR" / "PEOPLE", std::ios::binary)
        << "Instant-Recall 12:30 People\r\n---\r\nNAME TELEPHONE\r\n---\r\nAnn Lee\r\n---\r\n";
    std::ofstream(root / "IR" / "SCHEDULE", std::ios::binary)
        << "Instant-Recall 12:30 Schedule\r\n---\r\nDATE TIME\r\n---\r\n12/01 Dentist\r\n---\r\n";
    std::ofstream(root / "IR" / "TASKS", std::ios::binary)
        << "Instant-Recall 12:30 Tasks\r\n---\r\nPRI TASK\r\n---\r\n1 File taxes\r\n---\r\n";
}

void key_b(benchmark::State& state, bool images) {
    const std::string name = images ? "key-B/images" : "key-B/directories";
    const std::string drives =
        images ? "A=" + std::string(QV_DISK_IMAGE) + ",ro;C=" + data.c_image.string()
               : "A=" + std::string(QV_DISK_DIR) + ",ro;C=" + data.c_dir.string();
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code error;
        fs::remove_all(data.c_dir / "QV", error);
        qv::test::run_mtool("mdeltree", data.c_image, qv::test::volume_offset(hard_disk),
                            {"::/QV"});
        sync();
        state.ResumeTiming();
        const child_run run = run_child({.argv = {QV_INSTALLER_BIN},
                                         .env = {{"QV_DRIVES", drives},
                                                 {"QV_CURRENT", "A:\\"},
                                                 {"QV_KEYS", "b a c <Space> <wait:50> q x"}}});
        record(state, name, run, 11181, data.runs[name]);
    }
}

// `replacing`: an old output stands, which the converter replaces, syncing the new one first.
void convert(benchmark::State& state, bool image, bool replacing) {
    const std::string name = std::string(image ? "IR-TO-QV/image" : "IR-TO-QV/directory") +
                             (replacing ? "-replacing" : "");
    const std::string drives = "C=" + (image ? data.ir_image : data.ir_dir).string();
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code error;
        fs::remove(data.ir_dir / "QV" / "TEMP.WD", error);
        qv::test::run_mtool("mdel", data.ir_image, 0, {"::/QV/TEMP.WD"});
        if (replacing) {
            std::ofstream(data.ir_dir / "QV" / "TEMP.WD", std::ios::binary) << "an older output";
            qv::test::run_mtool("mcopy", data.ir_image, 0,
                                {"-o", (data.ir_dir / "QV" / "TEMP.WD").string(), "::/QV/TEMP.WD"});
        }
        sync();
        state.ResumeTiming();
        const child_run run = run_child({.argv = {QV_CONVERTER_BIN},
                                         .env = {{"QV_DRIVES", drives}},
                                         .unset = {"QV_CURRENT"},
                                         .input = data.answers});
        record(state, name, run, 100 * megabyte, data.runs[name]);
    }
}

void print_summary() {
    auto wall = [](const char* name) { return median(data.runs[name].seconds); };
    auto cpu = [](const char* name) { return median(data.runs[name].cpu_seconds); };
    std::printf("\nmedians of %zu runs each (wall, CPU of the child):\n",
                data.runs["key-B/images"].seconds.size());
    for (const char* name :
         {"key-B/directories", "key-B/images", "IR-TO-QV/directory", "IR-TO-QV/image"})
        std::printf("  %-20s %8.1f ms  %8.1f ms\n", name, wall(name) * 1000, cpu(name) * 1000);
    if (wall("key-B/directories") > 0 && wall("IR-TO-QV/directory") > 0)
        std::printf("image / directory: key B %.2f, IR-TO-QV at 100 MB %.2f, replacing an old "
                    "output %.2f (wall)\n",
                    wall("key-B/images") / wall("key-B/directories"),
                    wall("IR-TO-QV/image") / wall("IR-TO-QV/directory"),
                    wall("IR-TO-QV/image-replacing") / wall("IR-TO-QV/directory-replacing"));
}

} // namespace

int main(int argc, char** argv) {
    const qv::test::temp_dir scratch("qv-bench-images-");
    if (scratch.path.empty()) return 1;
    data.c_dir = scratch.path / "c";
    data.c_image = scratch.path / "c.img";
    data.ir_dir = scratch.path / "ir";
    data.ir_image = scratch.path / "ir.img";
    data.answers = scratch.path / "answers";
    fs::create_directories(data.c_dir);
    std::ofstream(data.answers, std::ios::binary) << "\n\n\nY";
    write_reports(data.ir_dir);
    if (!qv::test::make_image(data.c_image, hard_disk) ||
        !qv::test::make_image(data.ir_image, big_disk) ||
        !qv::test::put_tree(data.ir_image, 0, data.ir_dir)) {
        std::fprintf(stderr, "bench_images: the images cannot be made (mtools, dosfstools)\n");
        return 1;
    }

    constexpr int repetitions = 7;
    auto configure = [](benchmark::internal::Benchmark* bench) {
        repeat_timed_runs(bench, repetitions);
    };
    configure(benchmark::RegisterBenchmark("key-B/directories",
                                           [](benchmark::State& state) { key_b(state, false); }));
    configure(benchmark::RegisterBenchmark("key-B/images",
                                           [](benchmark::State& state) { key_b(state, true); }));
    configure(benchmark::RegisterBenchmark(
        "IR-TO-QV/directory", [](benchmark::State& state) { convert(state, false, false); }));
    configure(benchmark::RegisterBenchmark(
        "IR-TO-QV/image", [](benchmark::State& state) { convert(state, true, false); }));
    configure(
        benchmark::RegisterBenchmark("IR-TO-QV/directory-replacing",
                                     [](benchmark::State& state) { convert(state, false, true); }));
    configure(benchmark::RegisterBenchmark(
        "IR-TO-QV/image-replacing", [](benchmark::State& state) { convert(state, true, true); }));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_summary();
    return 0;
}
