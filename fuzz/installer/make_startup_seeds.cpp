// Writes the seeds of fuzz_startup_files from the disk's MENU.WD and the built-in settings
// records, so that every seed gets past the message file to GLOBAL.GA, SCREEN and NORM.LA:
//   make_startup_seeds build/disk/MENU.WD fuzz/installer/seeds/fuzz_startup_files
// MENU.WD is cut after the separator of message 15, the last byte start-up reads.
#include "store/settings_records.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace qv::installer::store;

namespace {

namespace fs = std::filesystem;

// Bits of a seed's first byte, which fuzz_startup_files reads as bit 0 for expanded memory and bit
// 1 for a monochrome display; both sides must agree on them.
constexpr unsigned char flag_ems = 1;
constexpr unsigned char flag_mono = 2;
constexpr std::size_t index_entries_offset = 44;
constexpr std::size_t index_entry_bytes = 5;
constexpr std::size_t colour_set_bytes = 32;

// The length comes from the array, so zero bytes inside a record are kept.
template <std::size_t N> std::string bytes_of(const std::array<std::uint8_t, N>& record) {
    return std::string(record.begin(), record.end());
}

// Only these three words are set on top of the built-in record, so whatever a seed provokes can be
// traced to them.
std::string global_with(std::uint16_t edit, std::uint16_t message, std::uint16_t use_ems) {
    global_record record = builtin_global_record();
    set_record_word(record, global_edit_size, edit);
    set_record_word(record, global_message_size, message);
    set_record_word(record, global_use_ems, use_ems);
    return bytes_of(record);
}

std::string local_with_loaded_set(std::uint16_t set) {
    local_record record = builtin_local_record();
    set_record_word(record, local_loaded_set, set);
    return bytes_of(record);
}

// `count` colour sets whose attributes tell the sets apart.
std::string screen_file(std::size_t count) {
    // The first 16 bytes of a set are 0x10 * (set % 8) + i and the other 16 are zero, so index 3
    // gives 0x30 to 0x3F. The remainder keeps the largest value at 0x7F; index 8 repeats index 0.
    std::string file;
    for (std::size_t set = 0; set < count; ++set)
        for (std::size_t i = 0; i < colour_set_bytes; ++i)
            file.push_back(static_cast<char>(i < 16 ? 0x10 * (set % 8) + i : 0));
    return file;
}

// The order of `files` is the contract with the fuzz target, which hands out the parts by position
// and not by name.
struct seed {
    const char* name;
    unsigned char flags;
    std::vector<std::string> files; // MENU.WD, GLOBAL.GA, SCREEN, NORM.LA; fewer: rest missing
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_startup_seeds MENU.WD seed-directory\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string disk_menu((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Entry 15 starts at 44 + 15 * 5 = 119, so its four hexadecimal digits need a file of at least
    // 123 bytes. A file that could not be opened reads as empty and is refused here too.
    std::size_t fifteenth_at = index_entries_offset + 15 * index_entry_bytes;
    if (disk_menu.size() < fifteenth_at + 4) {
        std::fprintf(stderr, "%s is no message file\n", argv[1]);
        return 1;
    }
    std::size_t fifteenth = std::stoul(disk_menu.substr(fifteenth_at, 4), nullptr, 16);
    if (fifteenth == 0 || fifteenth >= disk_menu.size()) {
        std::fprintf(stderr, "%s: message 15 lies outside the file\n", argv[1]);
        return 1;
    }
    // The offset was checked to be below the file size; the added 1 keeps the byte at the offset
    // itself.
    const std::string menu = disk_menu.substr(0, fifteenth + 1);
    const std::string global = bytes_of(builtin_global_record());
    const std::string local = bytes_of(builtin_local_record());
    const std::string screen = screen_file(7);

    global_record bad_check = builtin_global_record();
    set_record_word(bad_check, 114, 1); // the check word
    local_record bad_local_check = builtin_local_record();
    set_record_word(bad_local_check, 18, 1); // the check word

    // The first 100 bytes of `screen` are three whole sets of 32 and 4 bytes over. An empty string
    // makes an empty file, whereas a list that stops early leaves the later files missing.
    const seed seeds[] = {
        {"disk_all_files", 0, {menu, global, screen, local}},
        {"disk_ems_mono_loaded_set_3",
         flag_ems | flag_mono,
         {menu, global, screen, local_with_loaded_set(3)}},
        {"disk_edit_20000_message_30000", 0, {menu, global_with(20000, 30000, 1), screen, local}},
        {"disk_both_cut_ems_refused",
         flag_ems,
         {menu, global_with(60000, 40000, 0), screen, local}},
        {"disk_edit_too_small", flag_ems, {menu, global_with(3, 100, 1), screen, local}},
        {"disk_sixteen_sets", 0, {menu, global, screen_file(16), local_with_loaded_set(16)}},
        {"disk_mono_three_sets", flag_mono, {menu, global, screen.substr(0, 100), local}},
        {"disk_check_words_wrong",
         0,
         {menu, bytes_of(bad_check), screen, bytes_of(bad_local_check)}},
        {"disk_wrong_lengths", 0, {menu, global.substr(0, 397), screen, local + "x"}},
        {"disk_empty_files", 0, {menu, "", "", ""}},
        {"disk_menu_only", 0, {menu}},
    };
    fs::path dir = argv[2];
    fs::create_directories(dir);
    for (const seed& s : seeds) {
        std::string bytes(1, static_cast<char>(s.flags));
        for (std::size_t i = 0; i < s.files.size(); ++i) {
            // The separator goes between parts only: one after the last would give the target an
            // empty next file instead of a missing one.
            if (i != 0) bytes += "#FILE#";
            bytes += s.files[i];
        }
        std::ofstream(dir / s.name, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}
