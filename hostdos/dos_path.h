// DOS path canonicalisation: turns a DOS path as a program gives it into drive and components.
// Pure: no host access, so it is tested directly.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qv::hostdos {

enum class dos_path_error { none, bad_drive, bad_character, empty_name, too_long };

struct dos_path {
    dos_path_error error = dos_path_error::none;
    int drive = 0;                  // 0 = A
    std::vector<std::string> parts; // upper-case 8.3 components from the root; empty = root
};

// The current directory of each drive, as DOS keeps it: no drive letter, no leading backslash.
using dos_current_dirs = std::array<std::string, 26>;

// Drive letter or the current drive; '/' read as '\'; relative paths start from the drive's
// current directory; "." skipped; ".." climbs but never above the root; every component cut to
// 8.3 and upper-cased. Wildcards '*' and '?' are accepted only when allow_wildcards is set.
dos_path canonicalise_dos_path(std::string_view text, int current_drive,
                               const dos_current_dirs& current_dirs, bool allow_wildcards = false);

// "C:\QV\A.WD" for a canonical path ("C:\" for the root).
std::string dos_path_text(const dos_path& path);

// A valid 8.3 name as DOS stores it: 1-8 name characters, optional '.' and 1-3 extension
// characters, every character allowed in a DOS name. Case is not examined.
bool is_valid_83_name(std::string_view name);

// DOS pattern matching of an 8.3 name against an 8.3 pattern ('*' fills the rest of its field
// with '?', '?' matches any character or the end of the field). Case-insensitive.
bool dos_name_matches(std::string_view pattern, std::string_view name);

} // namespace qv::hostdos
