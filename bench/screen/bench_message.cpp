// The time a message box takes on the virtual PC: the largest box (78 x 21, word-wrapped text)
// fetched from MENU.WD, drawn and taken away again, and the menu loop's full redraw of the
// disk's menu (status line, painted work area, message 39).
#include "installer_fixture.h"
#include "message_file_builder.h"

#include "screen/message_display.h"
#include "screen/screen_output.h"
#include "screen/status_line.h"
#include "startup/memory_layout.h"
#include "store/file_slot.h"
#include "store/message_file.h"
#include "store/near_buffers.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

using namespace qv::installer;
using namespace qv::test;

namespace {

constexpr int largest_note = 222; // kind 9: drawn and left standing, no wait

// Words of 1-9 letters with blanks and hyphens, enough to fill all 21 lines and run over.
std::string wrapping_text() {
    std::string text;
    for (int i = 0; text.size() < 1700; ++i) {
        text += std::string(static_cast<std::size_t>(1 + i % 9), static_cast<char>('a' + i % 26));
        text += (i % 7 == 6) ? '-' : ' ';
    }
    return text;
}

void start_on(const std::filesystem::path& dir) {
    reset_installer_on_drive(dir);
    startup::lay_out_memory();
    screen::message_display.messages_enabled = true;
    screen::paint_work_area();
}

void BM_largest_box(benchmark::State& state) {
    temp_dir drive;
    std::map<int, test_message> messages;
    for (int n = 0; n <= 15; ++n) messages[n] = test_message{20, 1, 4, "Resident"};
    messages[largest_note] = test_message{78, 21, 4, wrapping_text()};
    write_file(drive.path / "MENU.WD", build_message_file(messages));
    start_on(drive.path);
    for (auto _ : state) {
        benchmark::DoNotOptimize(screen::show_message(largest_note));
        screen::show_message(screen::no_message);
    }
    state.SetLabel("show and remove, fetched from the file each time");
}
BENCHMARK(BM_largest_box);

void BM_largest_box_drawn(benchmark::State& state) {
    temp_dir drive;
    write_file(drive.path / "MENU.WD", minimal_message_file());
    start_on(drive.path);
    std::string record = std::string(1, '\0') + "\x4E\x15\x04" + wrapping_text();
    record += '\0';
    for (auto _ : state) {
        std::memcpy(store::buffers.message_buffer, record.data(), record.size());
        benchmark::DoNotOptimize(screen::render_message(store::buffers.message_buffer, 0));
        screen::remove_box();
    }
    state.SetLabel("draw and remove only, record in the message buffer");
}
BENCHMARK(BM_largest_box_drawn);

void BM_menu_redraw(benchmark::State& state) {
    temp_dir drive;
    const std::filesystem::path disk = QV_DISK_DIR;
    for (const char* name : {"MENU.WD", "SCREEN"})
        std::filesystem::copy_file(disk / name, drive.path / name);
    start_on(drive.path);
    for (auto _ : state) {
        screen::clear_status_line();
        screen::set_cursor(screen::status_row, 2);
        screen::show_status_line();
        benchmark::DoNotOptimize(screen::show_installer_message(39));
    }
    state.SetLabel("status line, work area and message 39 of the disk");
}
BENCHMARK(BM_menu_redraw);

} // namespace

BENCHMARK_MAIN();
