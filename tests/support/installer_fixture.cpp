#include "installer_fixture.h"

#include "platform/machine.h"
#include "platform/trace.h"
#include "screen/screen_output.h"
#include "startup/startup.h"
#include "store/file_slot.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

using namespace qv::hostdos;
using namespace qv::platform;
using namespace qv::installer::store;
using namespace qv::installer::screen;
using namespace qv::installer::startup;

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
    std::strcpy(data_dir.data(), "C:\\");
}

std::uint8_t cell_char(int row, int column) {
    return screen_cell(row, column)[0];
}
std::uint8_t cell_attr(int row, int column) {
    return screen_cell(row, column)[1];
}

std::string row_text(int row, int column, int count) {
    std::string text;
    for (int c = column; c < column + count; ++c) text += static_cast<char>(cell_char(row, c));
    return text;
}

namespace {
std::filesystem::path unique_temp(const char* stem) {
    static std::atomic<int> counter{0};
    std::random_device rd;
    return std::filesystem::temp_directory_path() /
           (std::string(stem) + std::to_string(rd()) + "-" + std::to_string(counter++));
}
} // namespace

trace_capture::trace_capture() : path(unique_temp("qv-trace-")) {
    trace_open(path.c_str());
}

trace_capture::~trace_capture() {
    trace_close();
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

std::vector<std::string> trace_capture::lines() const {
    trace_close();
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    trace_open(path.c_str());
    return out;
}

std::vector<std::string> trace_capture::lines_starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (auto& line : lines())
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

temp_dir::temp_dir() : path(unique_temp("qv-dir-")) {
    std::filesystem::create_directories(path);
}

temp_dir::~temp_dir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
