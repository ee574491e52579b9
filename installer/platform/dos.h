// DOS services (interrupt 21h) the installer uses, over hostdos and the simulated memory.
#pragma once

#include <cstdint>
#include <string>

#include "hostdos/dos_files.h"

namespace qv::platform {

struct dos_state {
    std::uint8_t version_major = 5;
    std::uint8_t version_minor = 0;
    std::uint16_t search_record = 0; // near address of the program's find record
    std::uint16_t program_block_paragraphs = 0;
    hostdos::dos_search search{}; // the search find_next continues
};

extern dos_state dos;

void dos_reset(std::uint8_t major, std::uint8_t minor, std::uint32_t memory_kb);

std::uint8_t get_dos_version(); // major; minor in dos.version_minor
int get_current_drive();        // 0 = A
void set_current_drive(int drive);
// Drive 1 = A (0 = current); the 64-byte buffer gets the directory without drive and leading
// backslash, empty for the root. 0, or -1.
int get_current_dir(int drive, char* buffer64);
int make_dir(const char* path);   // 1 created, 0 failed
int change_dir(const char* path); // 1 changed, 0 failed
// 1 when both paths name the same existing file or directory on the host, else 0.
int same_host_entry(const char* a, const char* b);
void set_search_record(std::uint16_t near_address);
// Near address of the found name (offset 30 of the search record), or 0 when none.
std::uint16_t find_first(const char* pattern);
std::uint16_t find_next();

// The program's memory block starts at its segment prefix; word 2 of the prefix is the top of
// memory. Growing beyond it is refused.
bool resize_program_block(std::uint16_t psp_segment, std::uint16_t paragraphs);
std::uint16_t top_of_memory();

// Ends the program: trace, final screen dump, front end closed, files closed, exit status; the
// status is exit_output_failed instead when the trace or the final dump could not be written.
[[noreturn]] void program_end(int exit_code);

// Tests may catch program ends: when set, program_end calls this instead of ending the process
// (the hook must not return normally).
using program_end_hook_fn = void (*)(int exit_code);
extern program_end_hook_fn program_end_hook;

} // namespace qv::platform
