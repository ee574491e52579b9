// Any bytes as a disk image. The input is sparse, so that a small one reaches every kind of
// volume: a 32-bit image size in kilobytes (at most 64 MB), then pieces of a 32-bit byte offset,
// a 16-bit length and that many bytes; the rest of the image is zeros. The image is mounted
// read-only and every directory listed and every file read; then mounted for writing, a file
// created, written, replaced over another, a directory made and a file deleted; then mounted
// again. No crash, no hang, the image never grown, and what was written read back whole when
// every step reported success; abort() otherwise.
#include "fatimage/fat_image.h"
#include "temp_dir.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace qv::fatimage;

namespace {

namespace fs = std::filesystem;

const qv::test::temp_dir work("qv-fuzz-fat-", qv::test::memory_temp_directory());
const fs::path image = work.path / "disk.img";

std::uint32_t le(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes; i-- > 0;) v = v << 8 | p[i];
    return v;
}

bool build_image(const std::uint8_t* data, std::size_t size, std::uint64_t& image_bytes) {
    if (size < 4) return false;
    image_bytes = std::uint64_t{std::min<std::uint32_t>(le(data, 4), 64 * 1024)} * 1024;
    std::vector<std::uint8_t> bytes(image_bytes, 0);
    for (std::size_t at = 4; at + 6 <= size;) {
        const std::uint64_t offset = le(data + at, 4);
        std::size_t length = le(data + at + 4, 2);
        at += 6;
        length = std::min(length, size - at);
        for (std::size_t i = 0; i < length; ++i)
            if (offset + i < bytes.size()) bytes[offset + i] = data[at + i];
        at += length;
    }
    std::ofstream out(image, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Lists every directory from `path` and reads every file, at most `budget` entries in all.
void walk(fat_volume& v, std::vector<std::string>& path, int& budget) {
    std::vector<fat_entry_info> entries;
    if (list_directory(v, path, entries) != fat_error::none) return;
    for (const fat_entry_info& e : entries) {
        if (--budget < 0) return;
        if (e.name.empty()) std::abort();
        path.push_back(e.name);
        if (e.is_directory()) {
            if (path.size() < 16) walk(v, path, budget);
        } else {
            fat_error error = fat_error::none;
            const int h = open_file(v, path, false, error);
            if (h >= 0) {
                std::vector<std::uint8_t> buffer(4096);
                std::uint64_t at = 0;
                long got = 0;
                while ((got = read_file(v, h, at, buffer, error)) > 0 && at < (1u << 20))
                    at += static_cast<std::uint64_t>(got);
                // The mount checked that every chain covers its size: a read to the end succeeds.
                if (got == 0 && at < (1u << 20) && at != file_size(v, h)) std::abort();
                close_file(v, h);
            }
        }
        path.pop_back();
    }
}

void change(fat_volume& v) {
    const std::vector<std::uint8_t> bytes(3000, 0x5A);
    fat_error error = fat_error::none;
    const int h = create_file(v, {"HOLD$$$$"}, error);
    if (h < 0) return;
    const long put = write_file(v, h, 0, bytes, error);
    const bool closed = close_file(v, h) == fat_error::none;
    const bool replaced = replace_file(v, {"HOLD$$$$"}, {"TARGET.TXT"}) == fat_error::none;
    make_directory(v, {"QVDIR"});
    delete_file(v, {"OTHER.TXT"});
    if (put == static_cast<long>(bytes.size()) && closed && replaced) {
        const int r = open_file(v, {"TARGET.TXT"}, false, error);
        if (r < 0) std::abort();
        std::vector<std::uint8_t> back(bytes.size() + 1);
        if (read_file(v, r, 0, back, error) != static_cast<long>(bytes.size())) std::abort();
        back.pop_back();
        if (back != bytes) std::abort();
        close_file(v, r);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (work.path.empty()) return 0;
    std::uint64_t image_bytes = 0;
    if (!build_image(data, size, image_bytes)) return 0;
    std::string cause;
    for (const bool read_only : {true, false}) {
        for (const int partition : {0, 1}) {
            fat_volume v;
            if (!mount_image(image, {read_only, partition}, v, cause)) {
                if (cause.empty()) std::abort();
                continue;
            }
            std::vector<std::string> path;
            int budget = 2000;
            walk(v, path, budget);
            if (!read_only) change(v);
            unmount_image(v);
            if (fs::file_size(image) != image_bytes) std::abort();
        }
    }
    return 0;
}
