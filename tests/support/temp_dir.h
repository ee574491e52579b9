// Temporary files and directories for tests and fuzz targets, and names no other run shares.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv::test {

// A name that no other call in this process, nor any other process running now, is given:
// `stem`, the process id, a counter and a random number (against leftovers of earlier runs).
std::string unique_name(std::string_view stem);

// A path in `parent` (by default the system's temporary directory) that nothing uses yet.
std::filesystem::path
unique_temp_path(std::string_view stem,
                 const std::filesystem::path& parent = std::filesystem::temp_directory_path());

// /dev/shm where there is one, else the system's temporary directory: memory for the many
// small files of a fuzz run.
std::filesystem::path memory_temp_directory();

// A fresh directory, removed with everything in it at the end of its scope. `path` stays empty
// when no directory could be made.
struct temp_dir {
    std::filesystem::path path;
    explicit temp_dir(std::string_view stem = "qv-dir-",
                      const std::filesystem::path& parent = std::filesystem::temp_directory_path());
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
};

// Writes `bytes` as the whole file, making the directories it lies in.
void write_file(const std::filesystem::path& path, std::string_view bytes);
// The whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// The whole file, or nothing when there is no such file.
std::optional<std::string> read_file_if_present(const std::filesystem::path& path);

} // namespace qv::test
