/*
 * Simulates an expanded-memory board: a pool of 16 KB pages, a table of handles owning them, and
 * four frame slots that each hold a board page index or -1. The ems_fn_ functions act as the
 * driver and return status bytes; the functions after them are the program's side and turn those
 * into plain results. Allocation gives pages to a handle, mapping puts one of them in a slot, and
 * ems_frame_byte follows the slot to the stored byte. ems_reset comes first, since it builds the
 * pool and sets the interrupt vector.
 */
#include "platform/ems.h"

#include <string>

#include "platform/interrupts.h"
#include "platform/memory.h"
#include "platform/trace.h"

namespace qv::platform {

ems_state ems;

namespace {

constexpr std::uint8_t status_good = 0x00;
constexpr std::uint8_t status_not_installed = 0x80;
constexpr std::uint8_t status_bad_handle = 0x83;
constexpr std::uint8_t status_no_handle = 0x85;
constexpr std::uint8_t status_more_than_total = 0x87;
constexpr std::uint8_t status_more_than_free = 0x88;
constexpr std::uint8_t status_zero_pages = 0x89;
constexpr std::uint8_t status_bad_logical = 0x8A;
constexpr std::uint8_t status_bad_physical = 0x8B;
constexpr std::uint8_t driver_version = 0x40;
constexpr std::uint16_t unmap_logical = 0xFFFF;

// Device header of the driver: the name sits at offset 10, where programs look for it.
constexpr std::uint16_t device_name_offset = 10;
// The eight-character name fills offsets 10 to 17, so the entry point at 12h (18) is the first
// byte after it.
constexpr std::uint16_t entry_offset = 0x12;
constexpr char device_name[] = "EMMXXXX0";

std::uint16_t free_page_count() {
    std::uint16_t count = 0;
    for (bool used : ems.page_used)
        if (!used) ++count;
    return count;
}

// The range test comes first because the table has 16 entries and a larger handle would index past
// it. Handle 0 passes while a driver is installed, so ems_fn_release has to exclude it itself.
bool valid_handle(std::uint16_t handle) {
    return handle < ems.handles.size() && ems.handles[handle].in_use;
}

} // namespace

void ems_reset(int free_pages) {
    // Starting from a fresh state drops all earlier handles, mappings and page contents, so
    // pointers from ems_frame_byte must not be kept across a reset.
    ems = ems_state{};
    if (free_pages <= 0) {
        set_interrupt_vector(ems_vector, far_address{});
        return;
    }
    ems.installed = true;
    ems.pages.resize(static_cast<std::size_t>(free_pages));
    ems.page_used.assign(static_cast<std::size_t>(free_pages), false);
    // Handle 0 belongs to the operating system; programs get handles from 1.
    ems.handles[0].in_use = true;
    std::uint32_t header = linear_address(ems_driver_segment, 0);
    for (int i = 0; device_name[i] != '\0'; ++i)
        mem_put(header + device_name_offset + i, static_cast<std::uint8_t>(device_name[i]));
    set_interrupt_vector(ems_vector, far_address{ems_driver_segment, entry_offset});
}

std::uint8_t ems_fn_status() {
    return ems.installed ? ems.status : status_not_installed;
}

std::uint8_t ems_fn_frame(std::uint16_t& segment) {
    if (!ems.installed) return status_not_installed;
    segment = ems_frame_segment_value;
    return status_good;
}

std::uint8_t ems_fn_page_counts(std::uint16_t& free, std::uint16_t& total) {
    if (!ems.installed) return status_not_installed;
    free = free_page_count();
    total = static_cast<std::uint16_t>(ems.pages.size());
    return status_good;
}

std::uint8_t ems_fn_allocate(std::uint16_t pages, std::uint16_t& handle) {
    if (!ems.installed) return status_not_installed;
    if (pages == 0) return status_zero_pages;
    // The total is tested before the free count so the caller can tell the two apart: on an 8-page
    // board, asking for 10 gives 87h, while asking for 8 with 3 free gives 88h.
    if (pages > ems.pages.size()) return status_more_than_total;
    if (pages > free_page_count()) return status_more_than_free;
    // Zero can stand for "none found" because the scan starts at handle 1. That leaves 15 handles
    // for programs.
    std::uint16_t found = 0;
    for (std::uint16_t h = 1; h < ems.handles.size() && found == 0; ++h)
        if (!ems.handles[h].in_use) found = h;
    if (found == 0) return status_no_handle;
    ems_handle_record& record = ems.handles[found];
    record.in_use = true;
    record.pages.clear();
    // Pages need not be adjacent on the board; a page's position in the record is its logical
    // number. If board pages 0 and 2 are free, a request for two makes logical 0 board page 0 and
    // logical 1 board page 2. The free count checked above ensures the loop finds enough.
    for (std::uint16_t p = 0; p < ems.page_used.size() && record.pages.size() < pages; ++p) {
        if (ems.page_used[p]) continue;
        ems.page_used[p] = true;
        record.pages.push_back(p);
    }
    handle = found;
    trace_line("ems-allocate " + std::to_string(pages) + " " + std::to_string(found));
    return status_good;
}

std::uint8_t ems_fn_map(std::uint16_t handle, std::uint8_t physical, std::uint16_t logical) {
    if (!ems.installed) return status_not_installed;
    if (!valid_handle(handle)) return status_bad_handle;
    if (physical >= ems_physical_pages) return status_bad_physical;
    // Handled before the logical range check, which would otherwise reject FFFFh as beyond the
    // handle's pages.
    if (logical == unmap_logical) {
        ems.mapped[physical] = -1;
        return status_good;
    }
    const ems_handle_record& record = ems.handles[handle];
    if (logical >= record.pages.size()) return status_bad_logical;
    // Only the index changes and no bytes move, so data written through the frame stays in the
    // board page when the slot is mapped elsewhere.
    ems.mapped[physical] = record.pages[logical];
    return status_good;
}

std::uint8_t ems_fn_release(std::uint16_t handle) {
    if (!ems.installed) return status_not_installed;
    // Handle 0 is the system's and is refused even though it is marked in use.
    if (handle == 0 || !valid_handle(handle)) return status_bad_handle;
    ems_handle_record& record = ems.handles[handle];
    for (std::uint16_t page : record.pages) {
        ems.page_used[page] = false;
        // A freed page must not stay visible in the frame.
        for (int& board_page : ems.mapped)
            if (board_page == page) board_page = -1;
    }
    // Clears the in-use mark and the page list together, which makes the handle available again.
    // It must follow the loop, which still reads that list.
    record = ems_handle_record{};
    trace_line("ems-release " + std::to_string(handle));
    return status_good;
}

std::uint8_t ems_fn_version(std::uint8_t& version) {
    if (!ems.installed) return status_not_installed;
    version = driver_version;
    return status_good;
}

bool ems_present() {
    far_address vector = get_interrupt_vector(ems_vector);
    if (vector.segment == 0 && vector.offset == 0) return false;
    // Only the vector's segment is used: the name is looked for at offset 10 of that segment,
    // whatever the entry offset is.
    if (mem_get(linear_address(vector.segment, device_name_offset)) != 'E') return false;
    std::uint8_t version = 0;
    if (ems_fn_version(version) != status_good) return false;
    // The version is BCD, so 3.0 is 30h and the driver's 40h passes.
    return version >= 0x30;
}

bool ems_status_ok() {
    return ems_fn_status() == status_good;
}

std::uint32_t ems_free_bytes() {
    if (!ems_present() || !ems_status_ok()) return 0;
    std::uint16_t free = 0, total = 0;
    if (ems_fn_page_counts(free, total) != status_good) return 0;
    // Widened before multiplying so the byte count is formed in 32 bits; 8 free pages give 131072.
    return static_cast<std::uint32_t>(free) * ems_page_bytes;
}

int ems_allocate(std::uint16_t pages) {
    std::uint16_t handle = 0;
    if (ems_fn_allocate(pages, handle) != status_good) return -1;
    return handle;
}

std::uint16_t ems_frame_segment() {
    std::uint16_t segment = 0;
    if (ems_fn_frame(segment) != status_good) return 0;
    return segment;
}

int ems_map(std::uint16_t handle, int logical, int physical) {
    // The checks are made while the values are still int. Narrowed first, -1 would become FFFFh
    // and unmap the slot instead of being refused.
    if (logical < 0) return 0;
    if (physical < 0 || physical > 0xFF || logical > 0xFFFF) return 0;
    std::uint8_t status = ems_fn_map(handle, static_cast<std::uint8_t>(physical),
                                     static_cast<std::uint16_t>(logical));
    return status == status_good ? 1 : 0;
}

void ems_release(std::uint16_t handle) {
    ems_fn_release(handle);
}

std::uint8_t* ems_frame_byte(std::uint32_t frame_offset) {
    // Splits the offset into slot and position: 5000h is slot 1, byte 1000h. The pointer leads
    // into the board page itself, so two slots mapped to the same page show the same bytes.
    std::uint32_t physical = frame_offset / ems_page_bytes;
    if (!ems.installed || physical >= ems_physical_pages) return nullptr;
    int board_page = ems.mapped[physical];
    if (board_page < 0) return nullptr;
    return &ems.pages[static_cast<std::size_t>(board_page)][frame_offset % ems_page_bytes];
}

} // namespace qv::platform
