#include "platform/dos.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostdos/drives.h"
#include "platform/exit_status.h"
#include "platform/machine_events.h"
#include "platform/memory.h"
#include "platform/trace.h"

namespace qv::platform {

dos_state dos;
program_end_hook_fn program_end_hook = nullptr;

namespace {

constexpr std::uint16_t psp_top_of_memory = 2;
constexpr std::uint32_t top_of_conventional = 0xA000; // 640 KB in paragraphs
constexpr std::uint16_t found_name_offset = 30;
constexpr std::size_t found_name_bytes = 13; // 8.3 name and its NUL

// A program that searches or changes directories is busy, not waiting for a key.
void note_file_activity() {
    notify_busy();
}

std::uint16_t report_found(bool found, const std::string& name) {
    // A name of 13 characters or more would leave no room for its NUL, so it is reported as not
    // found.
    if (!found || name.size() >= found_name_bytes) return 0;
    const std::uint16_t address = static_cast<std::uint16_t>(dos.search_record + found_name_offset);
    std::uint8_t* target = near_ptr(address);
    // Clearing all 13 bytes first removes the tail of a longer earlier name and supplies the
    // terminating NUL. Every find uses the same place, so a caller that needs the previous name
    // must copy it before searching again.
    std::memset(target, 0, found_name_bytes);
    std::memcpy(target, name.data(), name.size());
    return address;
}

} // namespace

void dos_reset(std::uint8_t major, std::uint8_t minor, std::uint32_t memory_kb) {
    dos = dos_state{};
    dos.version_major = major;
    dos.version_minor = minor;
    const std::uint32_t psp = linear_address(program_psp_segment, 0);
    // The segment prefix begins with INT 20h, as DOS builds it.
    mem_put(psp, 0xCD);
    mem_put(psp + 1, 0x20);
    // One kilobyte is 64 paragraphs: 512 KB gives 8000h, and anything above 640 KB is held at
    // A000h.
    const std::uint32_t top = std::min<std::uint32_t>(memory_kb * 64, top_of_conventional);
    mem_put_word(psp + psp_top_of_memory, static_cast<std::uint16_t>(top));
}

std::uint8_t get_dos_version() {
    return dos.version_major;
}

int get_current_drive() {
    return hostdos::dos_get_current_drive();
}

void set_current_drive(int drive) {
    hostdos::dos_set_current_drive(drive);
}

int get_current_dir(int drive, char* buffer64) {
    std::string dir;
    if (hostdos::dos_get_current_dir(drive, dir) != 0) return -1;
    // At most 63 characters fit, as the 64th byte must stay NUL. On either failure the caller's
    // buffer is left unchanged.
    if (dir.size() >= 64) return -1;
    std::memset(buffer64, 0, 64);
    std::memcpy(buffer64, dir.data(), dir.size());
    return 0;
}

int make_dir(const char* path) {
    note_file_activity();
    // hostdos reports success as 0, while callers here expect 1, so the result is turned round;
    // change_dir does the same.
    return hostdos::dos_make_dir(path) == 0 ? 1 : 0;
}

int change_dir(const char* path) {
    note_file_activity();
    return hostdos::dos_change_dir(path) == 0 ? 1 : 0;
}

int same_host_entry(const char* a, const char* b) {
    note_file_activity();
    return hostdos::dos_same_entry(a, b) ? 1 : 0;
}

void set_search_record(std::uint16_t near_address) {
    dos.search_record = near_address;
}

std::uint16_t find_first(const char* pattern) {
    note_file_activity();
    std::string name;
    const bool found = hostdos::dos_find_first(pattern, 0, dos.search, name);
    return report_found(found, name);
}

std::uint16_t find_next() {
    note_file_activity();
    std::string name;
    const bool found = hostdos::dos_find_next(dos.search, name);
    return report_found(found, name);
}

std::uint16_t top_of_memory() {
    return mem_get_word(linear_address(program_psp_segment, psp_top_of_memory));
}

bool resize_program_block(std::uint16_t psp_segment, std::uint16_t paragraphs) {
    if (psp_segment != program_psp_segment) return false;
    // The block may end exactly at the top of memory but not beyond it. A refused request leaves
    // the recorded size as it was.
    if (static_cast<std::uint32_t>(psp_segment) + paragraphs > top_of_memory()) return false;
    dos.program_block_paragraphs = paragraphs;
    return true;
}

void program_end(int exit_code) {
    // A trace line that cannot be written ends the run from inside with its own status.
    trace_line("exit " + std::to_string(exit_code));
    // The front end's final dump may fail too, which changes the status.
    exit_code = notify_program_end(exit_code);
    // A rewrite that never ended leaves no hold file behind, whatever the way out.
    hostdos::dos_remove_work_files();
    hostdos::dos_files_reset();
    if (!trace_finish()) exit_code = exit_output_failed;
    std::fflush(nullptr);
    if (program_end_hook != nullptr) {
        program_end_hook(exit_code);
        std::fputs("program end hook returned\n", stderr);
        std::abort();
    }
    std::exit(exit_code);
}

} // namespace qv::platform
