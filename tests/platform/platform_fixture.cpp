#include "platform_fixture.h"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/trace.h"

using namespace qv::hostdos;
using namespace qv::platform;

void Machine::SetUp() {
    start();
}

void Machine::TearDown() {
    trace_close();
    program_end_hook = nullptr;
}

void Machine::start() {
    machine_reset(host);
}

namespace {
void throw_program_end(int exit_code) {
    throw program_ended{exit_code};
}
} // namespace

catch_program_end::catch_program_end() {
    program_end_hook = throw_program_end;
}
catch_program_end::~catch_program_end() {
    program_end_hook = nullptr;
}

std::filesystem::path unique_temp_path(const char* stem) {
    static std::atomic<int> counter{0};
    std::random_device random;
    return std::filesystem::temp_directory_path() /
           (std::string(stem) + std::to_string(random()) + "-" + std::to_string(counter++));
}

temp_trace::temp_trace() {
    trace_open(path.c_str());
}

temp_trace::~temp_trace() {
    trace_close();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

std::vector<std::string> temp_trace::lines() const {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> temp_trace::lines_starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : lines())
        if (line.starts_with(prefix)) out.push_back(line);
    return out;
}

temp_directory::temp_directory() {
    std::filesystem::create_directories(path);
}

temp_directory::~temp_directory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void temp_directory::write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories((path / name).parent_path());
    std::ofstream out(path / name, std::ios::binary);
    out << bytes;
}

std::string read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
