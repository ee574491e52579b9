// Drive letters mounted on host directories, and the lookup of DOS names on the host.
//
// Every host entry a drive reaches lies beneath its mounted directory: lookups and opens go
// through a descriptor of the mount's root (see beneath.h), so a symbolic link whose target lies
// outside behaves as a name that does not exist for reading, and refuses every write, while a
// link that stays inside keeps working.
//
// Names that differ only in case (TEMP.WD, Temp.Wd, temp.wd) are twins: a DOS name reaches the
// host name spelt as the DOS name itself, in upper case, if there is one, else the byte-wise
// smallest of them ("Temp.Wd" before "temp.wd"). Every operation and every search takes that one.
#pragma once

#include "hostdos/dos_path.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace qv::hostdos {

struct drive_mount {
    bool mounted = false;
    std::filesystem::path host_dir;
    int root_fd = -1; // O_PATH descriptor of host_dir, held while mounted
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

void drives_reset(); // unmounts every drive, closing the root descriptors

// Why a mount list was refused: the entry at fault, whole (empty when the list names no drive
// at all), and what is wrong with it ("no such directory", "drive C: given twice", ...).
struct mount_refusal {
    std::string entry;
    std::string cause;
};

// Parses "A=disk,ro;C=/home/me/dos,free=100" and mounts it (replacing all mounts). A list that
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

// Where a canonical path lies on its drive's host directory. Paths are host names joined by '/'
// below the root, "." for the root itself.
struct host_place {
    int drive = 0;
    std::string parent;  // the directory holding the entry
    std::string name;    // the entry's host name in parent; empty for the root itself
    bool listed = false; // parent holds an entry of that name (a link, whatever its target)
};

// Finds the place of a path: every directory on the way is matched case-insensitively among
// the entries with valid 8.3 names (twins as above) and must resolve beneath the root as a
// directory; the last component names the twin it reaches, or, when the directory holds none,
// the upper-case DOS name (listed false). Nullopt when the drive is not ready, the path is
// malformed or holds wildcards, or a directory on the way is missing or lies outside.
std::optional<host_place> find_host_place(const dos_path& path);

// The place's host path below the root ("QV/TEMP.WD"; "." for the root).
std::string host_relative(const host_place& place);

// open(2) of the entry, or with parent_only of its directory, resolved beneath the drive's
// root: -1 (errno EXDEV) when a link leads out.
int open_host_place(const host_place& place, int flags, mode_t mode = 0, bool parent_only = false);

enum class host_kind { missing, file, directory, other, outside };

// What the entry of a place is once resolved beneath the root: a missing entry or a link whose
// target is missing is `missing`, a link that leads out (or loops) is `outside`.
host_kind kind_of(const host_place& place);

// The DOS names a directory shows (valid 8.3 host names, upper case, sorted), each with the
// place its twin reaches. Empty when the directory cannot be read.
struct host_listing_entry {
    std::string dos_name;
    host_place place;
};
std::vector<host_listing_entry> list_host_dir(const host_place& dir);

// Host path of an existing file or directory named by a canonical path, for reports and tests;
// nullopt when missing or outside. Open nothing through it: it keeps no containment.
std::optional<std::filesystem::path> find_host_path(const dos_path& path);

// Host path at which the entry named by the last component is created (an existing twin as
// found, else the upper-case DOS name); nullopt when the parent is missing or the entry lies
// outside. For reports and tests, like find_host_path.
std::optional<std::filesystem::path> host_path_for_create(const dos_path& path);

// True when the drive of the path is mounted.
bool drive_ready(int drive);

} // namespace qv::hostdos
