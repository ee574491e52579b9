#include "startup/memory_layout.h"

#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/memory.h"
#include "startup/resident_messages.h"
#include "startup/startup.h"
#include "store/near_buffers.h"
#include "store/settings_records.h"
#include "store/text_store.h"

#include <algorithm>

namespace qv::installer::startup {

memory_layout_state layout;

namespace {

constexpr std::uint32_t ems_store_base = 4;
constexpr std::uint32_t screen_save_gap = 4;

// Bytes the data segment holds for the edit buffer, the message buffer and what follows them.
constexpr std::uint32_t near_room = platform::data_segment_bytes - free_area_offset - buffer_gap -
                                    stack_region_bytes - staging_limit;

// The message word is compared as a signed number: 40000 is below the minimum.
bool below_minimum_message(std::uint16_t word) {
    return static_cast<std::int16_t>(word) < static_cast<std::int16_t>(minimum_message_size);
}

} // namespace

void memory_layout_reset() {
    layout = memory_layout_state{};
}

buffer_sizes fit_buffer_sizes(std::uint16_t edit_setting, std::uint16_t message_setting) {
    buffer_sizes sizes;
    std::uint32_t edit = edit_setting;
    std::uint32_t message = message_setting;
    if (below_minimum_message(message_setting)) message = minimum_message_size;
    if (edit < minimum_edit_size) {
        sizes.clamped = true;
        edit = minimum_edit_size;
    }
    if (edit + message > near_room) {
        sizes.clamped = true;
        std::uint32_t excess = edit + message - near_room;
        std::uint32_t from_message = std::min(excess, message - minimum_message_size);
        message -= from_message;
        edit -= excess - from_message;
    }
    sizes.edit = static_cast<std::uint16_t>(edit);
    sizes.message = static_cast<std::uint16_t>(message);
    return sizes;
}

void lay_out_memory() {
    // Near buffers. Only the raise of the message word goes back into the record: a later save
    // must write GLOBAL.GA as the user left it, and later reads of it must not move the buffers.
    if (below_minimum_message(store::global_word(store::global_message_size)))
        store::set_record_word(store::settings.global, store::global_message_size,
                               minimum_message_size);
    buffer_sizes sizes = fit_buffer_sizes(store::global_word(store::global_edit_size),
                                          store::global_word(store::global_message_size));
    layout.sizes_clamped = sizes.clamped;
    std::uint16_t edit = sizes.edit;
    std::uint16_t message = sizes.message;
    store::buffers.edit_buffer = platform::near_ptr(free_area_offset);
    store::buffers.edit_size = edit;
    store::buffers.edit_end = store::buffers.edit_buffer;
    *store::buffers.edit_end = 0;
    store::buffers.message_buffer =
        platform::near_ptr(static_cast<std::uint16_t>(free_area_offset + edit + buffer_gap));
    store::buffers.message_size = message;
    store::buffers.transfer_buffer = store::buffers.edit_buffer;
    std::uint32_t transfer = static_cast<std::uint32_t>(edit) + message;
    store::buffers.transfer_size =
        static_cast<std::uint16_t>(transfer > transfer_cap ? transfer_cap : transfer);

    // Stack region and staging area.
    layout.staging_offset = static_cast<std::uint16_t>(free_area_offset + edit + buffer_gap +
                                                       message + stack_region_bytes);
    layout.staging_linear = platform::data_segment_linear + layout.staging_offset;
    store::buffers.staging_area = platform::near_ptr(layout.staging_offset);
    store::buffers.stack_top =
        platform::near_ptr(static_cast<std::uint16_t>(layout.staging_offset & ~1u));

    // Where the store lives.
    layout.ems_free =
        (platform::ems_present() && platform::ems_status_ok()) ? platform::ems_free_bytes() : 0;
    store::text_store.in_expanded_memory =
        store::global_word(store::global_use_ems) != 0 && layout.ems_free != 0;
    std::uint32_t conventional_base = layout.staging_linear + 4;
    store::text_store.base =
        store::text_store.in_expanded_memory ? ems_store_base : conventional_base;

    std::uint8_t* last = load_resident_messages();
    layout.resident_bytes = static_cast<std::uint32_t>(last - store::buffers.staging_area) + 1;
    std::uint32_t n = layout.resident_bytes;

    store::text_store.resident_end = store::text_store.base + n - 1;
    store::text_store.screen_save = store::text_store.base + n + screen_save_gap - 1;
    store::text_store.store_start = store::text_store.screen_save + screen_save_bytes;
    store::text_store.store_end = store::text_store.store_start;
    store::text_store.store_limit = store::text_store.store_start + store_reserve;

    // Need and availability; the store shrinks silently by less than its reserve.
    auto need =
        static_cast<std::int32_t>(store::text_store.store_limit) -
        static_cast<std::int32_t>(store::text_store.in_expanded_memory ? 0 : conventional_base) + 4;
    auto available = store::text_store.in_expanded_memory
                         ? static_cast<std::int32_t>(layout.ems_free)
                         : static_cast<std::int32_t>(platform::top_of_memory()) * 16 -
                               static_cast<std::int32_t>(conventional_base);
    layout.shortfall = need > available ? need - available : 0;
    if (layout.shortfall >= static_cast<std::int32_t>(store_reserve)) fatal_stop("Memory full\r\n");
    store::text_store.store_limit -= static_cast<std::uint32_t>(layout.shortfall);

    if (store::text_store.in_expanded_memory) {
        // Enough pages to hold position store_limit itself (the last usable one), also when it
        // is the first position of a page.
        auto pages = static_cast<std::uint16_t>(
            store::text_store.store_limit / platform::ems_page_bytes + 1);
        int handle = platform::ems_allocate(pages);
        if (handle < 0 || !platform::ems_status_ok()) fatal_stop("Memory full\r\n");
        store::text_store.ems_handle = static_cast<std::uint16_t>(handle);
        layout.ems_allocated = true;
        store::text_store.ems_frame_segment = platform::ems_frame_segment();
        // A frame that cannot be reported must not be used.
        if (store::text_store.ems_frame_segment == 0) fatal_stop("Memory full\r\n");
        store::store_map(0);
        layout.end_paragraph = static_cast<std::uint16_t>(conventional_base / 16 + 1);
    } else {
        layout.end_paragraph = static_cast<std::uint16_t>(store::text_store.store_limit / 16 + 1);
    }

    // The staged bytes overlap their place in a conventional store (4 bytes higher).
    store::store_write(store::buffers.staging_area, last, store::text_store.base);

    if (!platform::resize_program_block(
            platform::program_psp_segment,
            static_cast<std::uint16_t>(layout.end_paragraph - platform::program_psp_segment)))
        fatal_stop("Error 100\r\n");
}

void release_store_memory() {
    if (!layout.ems_allocated) return;
    platform::ems_release(store::text_store.ems_handle);
    layout.ems_allocated = false;
}

} // namespace qv::installer::startup
