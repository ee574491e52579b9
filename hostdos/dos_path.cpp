/*
 * Turns the text of a DOS path into a drive and 8.3 components, and compares names with patterns,
 * by working on strings alone. Canonicalising joins the pieces of the current directory and of the
 * given text into one list, then walks it, climbing at ".." and cutting each piece to 8.3.
 * Matching spreads pattern and name over the same eleven blank-padded positions and compares them
 * one by one. Nothing is kept between calls: the current drive and directories come from the
 * caller.
 */
#include "hostdos/dos_path.h"

#include <cstddef>

namespace qv::hostdos {

namespace {

// DOS keeps at most 63 characters of directory below the root (a 64-byte buffer with its NUL).
constexpr std::size_t max_dir_chars = 63;

// Changes only the letters a to z; bytes above 7Fh pass unchanged, whatever the locale.
char upper_ascii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Characters DOS refuses in a name; the space counts too, since DOS pads names with it.
bool is_name_char(char c) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
    switch (c) {
    case ' ':
    case '"':
    case '*':
    case '+':
    case ',':
    case '.':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '\\':
    case ']':
    case '|': return false;
    default: return true;
    }
}

bool is_wildcard(char c) {
    return c == '*' || c == '?';
}

// One component as DOS stores it: name cut to 8 characters, extension to 3, upper case.
dos_path_error make_83_component(std::string_view text, bool wildcards_here, std::string& out) {
    // The first dot divides the fields. A second one lands in the extension, where a dot is a bad
    // character, so "A.B.C" is refused; ".WD" fails for its empty name.
    std::size_t dot = text.find('.');
    std::string_view name = text.substr(0, dot);
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    if (name.empty()) return dos_path_error::empty_name;
    // Checked before the cut, so a bad character is refused even where cutting would have dropped
    // it.
    for (std::string_view field : {name, ext}) {
        for (char c : field) {
            if (is_name_char(c)) continue;
            if (wildcards_here && is_wildcard(c)) continue;
            return dos_path_error::bad_character;
        }
    }
    out.clear();
    // Excess characters are dropped without an error: "longfilename.text" becomes "LONGFILE.TEX".
    // A dot with nothing after it disappears, so "A." gives "A".
    for (char c : name.substr(0, 8)) out += upper_ascii(c);
    if (!ext.empty()) {
        out += '.';
        for (char c : ext.substr(0, 3)) out += upper_ascii(c);
    }
    return dos_path_error::none;
}

// Empty pieces are skipped, so doubled, leading and trailing backslashes leave no trace. The
// pieces are views into the text, which must outlive them.
void split_into(std::string_view text, std::vector<std::string_view>& pieces) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\\', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Splits an 8.3 name into its two blank-padded fields, expanding '*' into '?' to the field's end.
void fill_fields(std::string_view text, bool expand_star, std::array<char, 11>& fields) {
    fields.fill(' ');
    std::size_t dot = text.find('.');
    std::string_view name = text.substr(0, dot);
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    auto fill = [&](std::string_view field, std::size_t first, std::size_t width) {
        for (std::size_t i = 0; i < width && i < field.size(); ++i) {
            // "A*.C" becomes 'A' with seven '?', then 'C' with two blanks. Whatever follows the
            // star in its field is ignored.
            if (expand_star && field[i] == '*') {
                for (std::size_t j = i; j < width; ++j) fields[first + j] = '?';
                return;
            }
            fields[first + i] = upper_ascii(field[i]);
        }
    };
    fill(name, 0, 8);
    fill(ext, 8, 3);
}

} // namespace

dos_path canonicalise_dos_path(std::string_view text, int current_drive,
                               const dos_current_dirs& current_dirs, bool allow_wildcards) {
    dos_path result;
    // This copy must live until the end of the function, since the pieces taken from the given
    // text point into it.
    std::string normalised(text);
    for (char& c : normalised) {
        if (c == '/') c = '\\';
    }
    std::string_view rest = normalised;
    if (rest.size() >= 2 && rest[1] == ':') {
        char letter = upper_ascii(rest[0]);
        if (letter < 'A' || letter > 'Z') {
            result.error = dos_path_error::bad_drive;
            return result;
        }
        result.drive = letter - 'A';
        rest.remove_prefix(2);
    } else {
        if (current_drive < 0 || current_drive >= 26) {
            result.error = dos_path_error::bad_drive;
            return result;
        }
        result.drive = current_drive;
    }

    std::vector<std::string_view> pieces;
    bool absolute = !rest.empty() && rest.front() == '\\';
    if (!absolute) split_into(current_dirs[static_cast<std::size_t>(result.drive)], pieces);
    // Marks where the current directory's pieces end and the given ones begin, which the wildcard
    // rule below depends on.
    std::size_t first_given = pieces.size();
    split_into(rest, pieces);

    std::string component;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string_view piece = pieces[i];
        if (piece == ".") continue;
        if (piece == "..") {
            // With current directory QV\DOC, "..\A.WD" walks QV, DOC, "..", A.WD and yields
            // QV\A.WD. At the root there is nothing to remove and the step has no effect.
            if (!result.parts.empty()) result.parts.pop_back();
            continue;
        }
        // Wildcards may stand only in the very last piece, and only if it came from the given
        // text. In "*.WD\." the pattern is not last, so it is refused.
        bool last_given = i >= first_given && i + 1 == pieces.size();
        dos_path_error error = make_83_component(piece, allow_wildcards && last_given, component);
        if (error != dos_path_error::none) {
            result.error = error;
            // An error leaves no components behind; callers must look at the error, because empty
            // parts alone would read as the root.
            result.parts.clear();
            return result;
        }
        result.parts.push_back(component);
    }

    std::size_t dir_chars = 0;
    // The last component is left out because it may be a file name. Seven directories of 8
    // characters count 62 with their separators and pass; an eighth makes 71 and is too long.
    for (std::size_t i = 0; i + 1 < result.parts.size(); ++i) {
        dir_chars += result.parts[i].size() + (i > 0 ? 1 : 0);
    }
    if (dir_chars > max_dir_chars) {
        result.error = dos_path_error::too_long;
        result.parts.clear();
    }
    return result;
}

std::string dos_path_text(const dos_path& path) {
    std::string text{static_cast<char>('A' + path.drive), ':', '\\'};
    for (std::size_t i = 0; i < path.parts.size(); ++i) {
        if (i > 0) text += '\\';
        text += path.parts[i];
    }
    return text;
}

// Stricter than make_83_component: a name that is too long is refused rather than cut, and a dot
// needs an extension after it.
bool is_valid_83_name(std::string_view name) {
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    if (base.empty() || base.size() > 8) return false;
    for (char c : base) {
        if (!is_name_char(c)) return false;
    }
    if (dot == std::string_view::npos) return true;
    std::string_view ext = name.substr(dot + 1);
    if (ext.empty() || ext.size() > 3) return false;
    for (char c : ext) {
        if (!is_name_char(c)) return false;
    }
    return true;
}

bool dos_name_matches(std::string_view pattern, std::string_view name) {
    std::array<char, 11> want{};
    std::array<char, 11> have{};
    fill_fields(pattern, true, want);
    fill_fields(name, false, have);
    for (std::size_t i = 0; i < want.size(); ++i) {
        // Blanks take part in the comparison: "A?.WD" matches "A.WD" because '?' accepts the
        // padding, while "*" alone does not, since its blank extension differs from WD.
        if (want[i] != '?' && want[i] != have[i]) return false;
    }
    return true;
}

} // namespace qv::hostdos
