// The one home of the host entry a DOS name reaches: every rule that turns a canonical DOS path
// into a host entry, and every change made to such an entry, is checked here.
//
// Containment: every entry lies beneath its drive's mounted directory. Lookups and opens go
// through a descriptor of the mount's root (see beneath.h), so a symbolic link whose target lies
// outside behaves as a name that does not exist for reading and refuses every write, while a
// link that stays inside keeps working as its target.
//
// Case twins: names that differ only in case (TEMP.WD, Temp.Wd, temp.wd) are one DOS name, which
// reaches the upper-case spelling if there is one, else the byte-wise smallest ("Temp.Wd" before
// "temp.wd"). A directory's names are kept while the kernel reports every change to them
// (inotify), so looking up many new names in one large directory reads it a few times only: a
// directory is watched once its names were read unwatched_dir_reads times.
//
// Work files (the hold file of a rewrite, a converter's unfinished output) belong to the program:
// whatever entry stands at a work name is removed, never what it leads to, and the file is
// created new and exclusively, following no link. A replace gives the new file the permissions
// of the one it replaces.
#pragma once

#include "hostdos/dos_path.h"
#include "hostdos/rewrite_lock.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace qv::hostdos {

// Where a canonical path lies on its drive's host directory. Paths are host names joined by '/'
// below the root, "." for the root itself.
struct host_place {
    int drive = 0;
    std::string parent;  // the directory holding the entry
    std::string name;    // the entry's host name in parent; empty for the root itself
    bool listed = false; // parent holds an entry of that name (a link, whatever its target)
};

// The looks of one DOS call share what the first of them checked while a host_call lives: each
// directory kept open on the way is checked once against what its path leads to, a DOS name's
// directories are matched once, and the kept names are brought up to date once. A change the
// program makes itself to a directory begins the call anew, so that its next look sees it. A
// call thus sees the drive as it stood when the call began, or the program last changed it; the
// next call sees every change made meanwhile. Outside a host_call every look checks everything
// again. Scopes nest: the outermost one is the call.
class host_call {
  public:
    host_call();
    ~host_call();
    host_call(const host_call&) = delete;
    host_call& operator=(const host_call&) = delete;
};

// The program changed a directory's entries through a descriptor of its own, outside the calls
// below: the current call is begun anew.
void host_names_changed();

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

// What the entry of a place resolves to beneath the root; false when missing or outside.
bool stat_place(const host_place& place, struct stat& info);

// Whether the entry at a listed place, not followed, is the ordinary file of `identity`.
bool place_holds(const host_place& place, const file_identity& identity);

// The rewrite lock (rewrite_lock.h) of the directory holding a place.
lock_result lock_place_dir(const host_place& place, rewrite_lock& lock);

// The entry of a place as an ordinary file, opened beneath the root with the flags and mode of
// open(2); `info` receives what it is. A device or a pipe is refused before an open could wait
// on it. -1 when missing, outside or no ordinary file.
int open_file_place(const host_place& place, int flags, struct stat& info, mode_t mode = 0);

// The DOS names a directory shows (valid 8.3 host names, upper case, sorted), each with the
// place its twin reaches. Empty when the directory cannot be read.
struct host_listing_entry {
    std::string dos_name;
    host_place place;
};
std::vector<host_listing_entry> list_host_dir(const host_place& dir);

// The place a chain of links inside the drive ends at, so that a rewrite through a link
// replaces the file it leads to and the link keeps working. Nullopt for a link that leads out,
// an absolute one, one ending in "." or "..", or more than 40 links.
std::optional<host_place> final_place(host_place place);

// Creates a work file: whatever entry the name reaches (a file, a link; a directory refuses the
// create) is removed, never what it leads to, and the upper-case DOS name `dos_name` is created in
// the place's directory with O_CREAT | O_EXCL | O_NOFOLLOW, private to the user until it replaces a
// file. The descriptor (read and write), or -1. `freed_bytes` receives the bytes of an ordinary
// file removed; `dir_fd`, when given, a descriptor of the directory holding the new file (the
// caller closes it): a file whose directory cannot be kept so is removed again, and -1 given.
int create_work_place(const host_place& place, const std::string& dos_name,
                      std::uint64_t& freed_bytes, int* dir_fd = nullptr);

enum class replace_outcome { replaced, same_file, refused, not_written };

// Puts the ordinary file at `from` in the place of `to` in one rename, `to` first followed
// through links inside the drive. With `written`, `from` must be that file (else not_written,
// and nothing moves): a work file whose name another program has filled since. `to` must be free,
// an ordinary file the user may write (its owner's write bit set: one without is read-only, to root
// too), or a link inside whose target is gone. The new file takes the permissions (and, where the
// user may set it, the group) of the file it replaces, or the usual ones under the umask when it
// replaces none. `freed_bytes` receives the bytes of the file replaced (none for a link's name).
replace_outcome replace_place(const host_place& from, const host_place& to,
                              std::uint64_t& freed_bytes, const file_identity* written = nullptr);

// Whether replace_place could put a file at `to`: the name is free in an existing directory or
// holds an ordinary file (through links inside the drive) that can be written and is not
// read-only. A directory, or a file the user may not write, cannot be replaced.
bool place_replaceable(const host_place& to);

// Removes the ordinary file of a listed place (a link's name, never its target). False when it
// is no ordinary file or the host refuses; `freed_bytes` receives the bytes given back.
bool remove_file_place(const host_place& place, std::uint64_t& freed_bytes);

// Renames the listed file or directory at `from` to the free name at `to`.
bool rename_place(const host_place& from, const host_place& to);

// Makes the directory at a free place.
bool make_dir_place(const host_place& place);

// Host path of an existing file or directory named by a canonical path, for reports and tests;
// nullopt when missing or outside. Open nothing through it: it keeps no containment.
std::optional<std::filesystem::path> find_host_path(const dos_path& path);

// Host path at which the entry named by the last component is created (an existing twin as
// found, else the upper-case DOS name); nullopt when the parent is missing or the entry lies
// outside. For reports and tests, like find_host_path.
std::optional<std::filesystem::path> host_path_for_create(const dos_path& path);

// How often a directory's names are read before a watch keeps them.
constexpr unsigned unwatched_dir_reads = 8;

struct host_entry_state {
    int notify_fd = -1;         // inotify descriptor watching the directories whose names are kept
    bool notify_failed = false; // no inotify: every look for a twin reads the directory
    std::uint64_t directory_reads = 0; // how often a directory's names were read (tests, benches)
};

extern host_entry_state host_entries;

// Forgets every directory's names and stops watching them.
void host_entry_reset();

} // namespace qv::hostdos
