/*
 * Scratch names, directories and whole-file reads and writes, where a temp_dir owns its directory
 * for its lifetime and failures of the file system mostly show as empty or absent results.
 */
#include "temp_dir.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

namespace qv::test {

std::string unique_name(std::string_view stem) {
    static std::atomic<unsigned> counter{0};
    // Drawn once per process, so within a run only the counter tells names apart: stem "a-" in
    // process 42 gives "a-42-0-" and then "a-42-1-", each followed by the same salt.
    static const unsigned salt = std::random_device{}();
    return std::string(stem) + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(salt);
}

std::filesystem::path unique_temp_path(std::string_view stem, const std::filesystem::path& parent) {
    return parent / unique_name(stem);
}

std::filesystem::path memory_temp_directory() {
    std::error_code ignored;
    if (std::filesystem::is_directory("/dev/shm", ignored)) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

temp_dir::temp_dir(std::string_view stem, const std::filesystem::path& parent) {
    // mkdtemp overwrites the six X's in place, so they must end the string and the buffer must be
    // writable.
    std::string pattern = (parent / (std::string(stem) + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
}

temp_dir::~temp_dir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ignored;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::filesystem::path& path) {
    // A missing file and an empty one look alike here; read_file_if_present tells them apart.
    return read_file_if_present(path).value_or(std::string());
}

std::optional<std::string> read_file_if_present(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace qv::test
