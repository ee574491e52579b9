// The kit's changes to an image in one run, for the test that kills it at every write: TARGET~1.TXT
// (a long-named file) rewritten through HOLD$$$$, NEW.TXT put at a free name the same way, a
// directory made with a file in it, and OLD.TXT deleted. Usage: fat_rewrite_tool IMAGE PARTITION.
// Exit 0 when every step succeeded.
#include "fatimage/fat_image.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace qv::fatimage;

namespace {

std::vector<std::uint8_t> pattern(std::size_t count, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

bool put_through_hold(fat_volume& v, const std::vector<std::string>& dir, const std::string& name,
                      const std::vector<std::uint8_t>& bytes) {
    std::vector<std::string> hold = dir;
    hold.push_back("HOLD$$$$");
    std::vector<std::string> target = dir;
    target.push_back(name);
    fat_error error = fat_error::none;
    const int h = create_file(v, hold, error);
    if (h < 0) return false;
    for (std::size_t at = 0; at < bytes.size(); at += 4000) {
        const std::size_t n = std::min<std::size_t>(4000, bytes.size() - at);
        if (write_file(v, h, at, {bytes.data() + at, n}, error) != static_cast<long>(n))
            return false;
    }
    if (flush_file(v, h) != fat_error::none || close_file(v, h) != fat_error::none) return false;
    return replace_file(v, hold, target) == fat_error::none;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    fat_volume v;
    std::string cause;
    if (!mount_image(argv[1], {false, std::atoi(argv[2])}, v, cause)) {
        std::fprintf(stderr, "%s\n", cause.c_str());
        return 2;
    }
    if (!put_through_hold(v, {}, "TARGET~1.TXT", pattern(30000, 1))) return 1;
    if (!put_through_hold(v, {}, "NEW.TXT", pattern(9000, 2))) return 1;
    if (make_directory(v, {"QV"}) != fat_error::none) return 1;
    if (!put_through_hold(v, {"QV"}, "NOTE.WD", pattern(5000, 3))) return 1;
    if (delete_file(v, {"OLD.TXT"}) != fat_error::none) return 1;
    unmount_image(v);
    return 0;
}
