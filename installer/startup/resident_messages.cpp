#include "startup/resident_messages.h"

#include "startup/memory_layout.h"
#include "startup/startup.h"
#include "store/file_slot.h"
#include "store/message_file.h"
#include "store/near_buffers.h"

namespace qv::installer::startup {

namespace {

// Reads messages 0-14 and the separator of message 15 into the staging area; n bytes.
bool read_resident_messages(store::file_slot& slot, std::uint16_t& n) {
    if (!store::slot_open_read(slot)) return false;
    std::uint16_t first = store::message_offset(0, slot);
    if (first == 0) return false;
    std::uint16_t fifteenth = store::message_offset(15, slot);
    if (fifteenth == 0) return false;
    auto count = static_cast<std::uint16_t>(fifteenth - first + 1);
    n = count > staging_limit ? staging_limit : count;
    if (!store::slot_seek(first, slot)) return false;
    return store::slot_read(store::buffers.staging_area, n, slot, false) != 0;
}

} // namespace

std::uint8_t* load_resident_messages() {
    store::file_slot slot{};
    store::set_slot_path(slot, "MENU", ".WD");
    std::uint16_t n = 0;
    bool ok = read_resident_messages(slot, n);
    store::slot_close(slot);
    if (!ok) fatal_stop("Cant find MENU.WD");
    // Each resident record must fit the message buffer whole, or its copy would lack its final
    // NUL: such a file was made for another program.
    if (store::resident_message_too_long(store::buffers.staging_area, n,
                                         store::buffers.message_size) >= 0)
        fatal_stop("Use new MENU.WD\r\n");
    store::message_file.loaded = true;
    return store::buffers.staging_area + n - 1;
}

} // namespace qv::installer::startup
