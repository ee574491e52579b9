// The expanded-memory driver (version 4.0) and the installer's operations on it. Logical pages
// are mapped into the four 16 KB physical pages of the frame at E000h: mapping is bank switching
// through address translation, never a copy.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qv::platform {

constexpr int ems_physical_pages = 4;

struct ems_handle_record {
    bool in_use = false;
    std::vector<std::uint16_t> pages; // indices into ems_state::pages
};

struct ems_state {
    bool installed = false;
    std::uint8_t status = 0; // 0 good; 80h internal error, 81h hardware fault
    std::vector<std::array<std::uint8_t, 16384>> pages; // every page of the board
    std::vector<bool> page_used;
    std::array<ems_handle_record, 16> handles{};
    std::array<int, ems_physical_pages> mapped{-1, -1, -1, -1}; // board page per physical page
};

extern ems_state ems;

// Installs a driver with `free_pages` pages (0: no driver, vector 67h left at 0000:0000).
void ems_reset(int free_pages);

// The driver's functions (interrupt 67h); each returns the status byte in AH (0 = success).
std::uint8_t ems_fn_status();                                                                // 40h
std::uint8_t ems_fn_frame(std::uint16_t& segment);                                           // 41h
std::uint8_t ems_fn_page_counts(std::uint16_t& free, std::uint16_t& total);                  // 42h
std::uint8_t ems_fn_allocate(std::uint16_t pages, std::uint16_t& handle);                    // 43h
std::uint8_t ems_fn_map(std::uint16_t handle, std::uint8_t physical, std::uint16_t logical); // 44h
std::uint8_t ems_fn_release(std::uint16_t handle);                                           // 45h
std::uint8_t ems_fn_version(std::uint8_t& version); // 46h, BCD (40h = 4.0)

// What the installer asks of the driver.
bool ems_present();             // vector set, 'E' at offset 10 of its segment, version 3.0 or later
bool ems_status_ok();           // status 0
std::uint32_t ems_free_bytes(); // free pages x 16384; 0 when absent or status bad
int ems_allocate(std::uint16_t pages);                        // handle, or -1
std::uint16_t ems_frame_segment();                            // 0 on failure
int ems_map(std::uint16_t handle, int logical, int physical); // 1 mapped; negative logical refused
void ems_release(std::uint16_t handle);

// Address translation for the page frame: the board byte behind a frame address, or nullptr
// when that physical page is unmapped.
std::uint8_t* ems_frame_byte(std::uint32_t frame_offset);

} // namespace qv::platform
