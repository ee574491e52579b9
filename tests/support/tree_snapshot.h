// What a host directory holds, links not followed: each entry below it with its bytes, "<dir>"
// or "-> target" for a link. Tests compare it before and after a run to see that nothing changed.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

inline void snapshot_into(const std::filesystem::path& dir, const std::string& prefix,
                          std::map<std::string, std::string>& entries) {
    namespace fs = std::filesystem;
    // By hand: the library's recursive iterator looks at the target of a link, and a link
    // that loops makes it throw.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        std::string name = prefix + entry.path().filename().string();
        fs::file_status status = fs::symlink_status(entry.path());
        if (fs::is_symlink(status)) {
            entries[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (fs::is_directory(status)) {
            entries[name] = "<dir>";
            snapshot_into(entry.path(), name + "/", entries);
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            entries[name] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        }
    }
}

inline std::map<std::string, std::string> snapshot_tree(const std::filesystem::path& dir) {
    std::map<std::string, std::string> entries;
    snapshot_into(dir, "", entries);
    return entries;
}
