// Drive letters mounted on host directories, and the lookup of DOS names on the host.
#pragma once

#include "hostdos/dos_path.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv::hostdos {

struct drive_mount {
    bool mounted = false;
    std::filesystem::path host_dir;
    bool read_only = false;
    bool limited = false;         // free space limited by ",free=K"
    std::uint64_t free_bytes = 0; // when limited: bytes still free on the drive
};

struct drives_state {
    std::array<drive_mount, 26> drives{};
    int current_drive = 2;
    dos_current_dirs current_dirs{};
};

extern drives_state drives;

void drives_reset();

// Parses "A=disk,ro;C=/home/me/dos,free=100" and mounts it (replacing all mounts). On a
// malformed entry nothing is mounted, bad_token receives the entry and the result is false.
bool mount_drives(std::string_view text, std::string& bad_token);

// Sets the current drive and its current directory from "C:\QV" or "A:\". The directory must
// exist on the mounted drive. False when malformed or missing.
bool set_current_from_text(std::string_view text);

// Canonicalises a DOS path against the current drive and directories.
dos_path canonical(std::string_view text, bool allow_wildcards = false);

// Host path of an existing file or directory named by a canonical path: each component is
// matched case-insensitively against the host entries whose names are valid 8.3 names.
std::optional<std::filesystem::path> find_host_path(const dos_path& path);

// Host path at which a new entry named by the last component would be created: the parent must
// exist; the new name is the upper-case DOS name. An existing entry is returned as found.
std::optional<std::filesystem::path> host_path_for_create(const dos_path& path);

// True when the drive of the path is mounted.
bool drive_ready(int drive);

} // namespace qv::hostdos
