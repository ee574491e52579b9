/*
 * Puts the virtual machine and then the installer into a known state, and lets a test read the
 * screen cells back as bytes or text.
 */
#include "installer_fixture.h"

#include "platform/machine.h"
#include "screen/screen_output.h"
#include "startup/startup.h"
#include "store/file_slot.h"

#include <cstring>

using namespace qv::platform;
using namespace qv::installer::store;
using namespace qv::installer::screen;
using namespace qv::installer::startup;

namespace qv::test {

void reset_installer(const host_settings& host) {
    machine_reset(host);
    installer_reset();
}

void reset_installer_on_drive(const std::filesystem::path& dir, const std::string& options,
                              std::uint16_t ems_pages) {
    host_settings host;
    host.drives = "C=" + dir.string() + options;
    host.ems_pages = ems_pages;
    reset_installer(host);
    // Set after the reset, so that resetting the installer cannot undo it; the copy takes four
    // bytes with its NUL.
    std::strcpy(data_dir.data(), "C:\\");
}

std::uint8_t cell_char(int row, int column) {
    return screen_cell(row, column)[0];
}
std::uint8_t cell_attr(int row, int column) {
    return screen_cell(row, column)[1];
}

// Attributes are left out; `column` 1 with `count` 80 reads columns 1 to 80.
std::string row_text(int row, int column, int count) {
    std::string text;
    for (int c = column; c < column + count; ++c) text += static_cast<char>(cell_char(row, c));
    return text;
}

} // namespace qv::test
