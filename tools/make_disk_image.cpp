// Writes the distribution disk as a 1.44 MB floppy image for PC emulators: every file given,
// under its own name, in the root of a fresh FAT12 volume labelled QUORVEL. The files are dated
// by SOURCE_DATE_EPOCH, else by the newest of them, so that one disk gives one image.
// Usage: make_disk_image OUTPUT FILE...
#include "fatimage/fat_image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
namespace fat = qv::fatimage;

namespace {

int fail(const std::string& what) {
    std::fprintf(stderr, "make_disk_image: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return fail("usage: make_disk_image OUTPUT FILE...");
    const fs::path output = argv[1];
    const fs::path work = output.string() + ".part";
    std::string cause;
    std::error_code removed;
    if (!fat::format_floppy_image(work, "QUORVEL", cause)) {
        fs::remove(work, removed);
        return fail(work.string() + ": " + cause);
    }
    fat::fat_volume volume;
    // A disk that cannot be made whole leaves no part of itself behind.
    auto give_up = [&](const std::string& what) {
        fat::unmount_image(volume);
        fs::remove(work, removed);
        return fail(what);
    };
    if (!fat::mount_image(work, {false, 0}, volume, cause))
        return give_up(work.string() + ": " + cause);
    std::time_t newest = 0;
    for (int i = 2; i < argc; ++i) {
        struct stat info {};
        if (::stat(argv[i], &info) == 0) newest = std::max(newest, info.st_mtime);
    }
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    volume.fixed_time = epoch != nullptr ? static_cast<std::time_t>(std::atoll(epoch)) : newest;
    if (volume.fixed_time == 0) volume.fixed_time = 315532800; // 1980-01-01, the first DOS date
    for (int i = 2; i < argc; ++i) {
        const fs::path source = argv[i];
        std::ifstream in(source, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        if (!in.good() && !in.eof()) return give_up(source.string() + ": cannot be read");
        fat::fat_error error = fat::fat_error::none;
        const int handle = fat::create_new_file(volume, {source.filename().string()}, error);
        if (handle < 0) return give_up(source.string() + ": " + fat::describe(error));
        const long put = fat::write_file(volume, handle, 0, bytes, error);
        if (put != static_cast<long>(bytes.size()) ||
            fat::close_file(volume, handle) != fat::fat_error::none)
            return give_up(source.string() + ": " + fat::describe(error));
    }
    fat::unmount_image(volume);
    std::error_code renamed;
    fs::rename(work, output, renamed);
    if (renamed) {
        fs::remove(work, removed);
        return fail(output.string() + ": " + renamed.message());
    }
    return 0;
}
