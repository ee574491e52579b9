// Drive letters mounted on host directories, the current drive and directories, and the
// canonical form of a DOS path against them. The host entry a path reaches is host_entry's.
#pragma once

#include "hostdos/dos_path.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv::hostdos {

struct drive_mount {
    bool mounted = false;
    std::filesystem::path host_dir;
    int root_fd = -1; // O_PATH descriptor of host_dir, held while mounted
    bool read_only = false;
    bool image = false;           // host_dir is a FAT disk image (image_drive.h)
    bool limited = false;         // free space limited by ",free=K"
    std::uint64_t free_bytes = 0; // when limited: bytes still free on the drive
};

struct drives_state {
    std::array<drive_mount, 26> drives{};
    int current_drive = 2;
    dos_current_dirs current_dirs{};
};

extern drives_state drives;

void drives_reset(); // unmounts every drive, closing the root descriptors

// Why a mount list was refused: the entry at fault, whole (empty when the list names no drive
// at all), and what is wrong with it ("no such directory", "drive C: given twice", ...).
struct mount_refusal {
    std::string entry;
    std::string cause;
};

// Parses "A=disk,ro;C=/home/me/dos,free=100" and mounts it (replacing all mounts). A host path
// that is a file is a FAT disk image ("C=dos.img,part=2": the second primary partition; without
// part= the volume itself or the first FAT partition), locked while mounted. A list that
// names no drive, or any malformed entry, mounts nothing: the result is false and `refusal`
// says which entry and why.
bool mount_drives(std::string_view text, mount_refusal& refusal);
// The same, with only the entry at fault.
bool mount_drives(std::string_view text, std::string& bad_token);

// The message both programs give for a refused QV_DRIVES, after their own name:
// `QV_DRIVES: "C=/home/me/dso": no such directory` (control characters shown as '?').
std::string describe_mount_refusal(const mount_refusal& refusal);

// Sets the current drive and its current directory from "C:\QV" or "A:\". The directory must
// exist on the mounted drive. False when malformed or missing.
bool set_current_from_text(std::string_view text);

// Canonicalises a DOS path against the current drive and directories.
dos_path canonical(std::string_view text, bool allow_wildcards = false);

// True when the drive of the path is mounted.
bool drive_ready(int drive);

} // namespace qv::hostdos
