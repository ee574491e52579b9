/*
 * Searches the lines of windows for patterns and prints those selected. run_grep joins the
 * patterns into one regular expression, compiles it once and hands it to grep_run, whose file
 * method loads a file, strips its windows to plain text, cuts them into lines and asks matches
 * about them. Selected lines gather in `out`, which is written in one go after the last file, so
 * messages about unreadable files come before the output. A failed read does not stop the search
 * but decides the exit status.
 */
#include "notes/notes_grep.h"

#include "notes/note_text.h"
#include "notes/notes_run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qv::notes {

namespace {

// grep's colours: file names magenta, places green, separators cyan, matches bold red.
constexpr const char* colour_file = "\33[35m\33[K";
constexpr const char* colour_place = "\33[32m\33[K";
constexpr const char* colour_separator = "\33[36m\33[K";
constexpr const char* colour_match = "\33[01;31m\33[K";
constexpr const char* colour_end = "\33[m\33[K";

// A PATTERN as a POSIX extended regular expression; with -F every special character is quoted.
std::string regex_source(const notes_options& o, const std::string& pattern) {
    if (!o.fixed) return pattern;
    std::string quoted;
    for (char c : pattern) {
        // With -F, "a.b" becomes "a\.b", so the dot matches a dot alone.
        if (std::strchr("\\^$.[]|()*+?{}", c) != nullptr) quoted += '\\';
        quoted += c;
    }
    return quoted;
}

// `re` must hold a compiled expression before `file` is called, and run_grep frees it, not this
// type. `o` is a reference, so the options must outlive the run.
struct grep_run {
    const notes_options& o;
    regex_t re{};
    std::size_t group = 0; // the group that is the match (-w wraps the patterns in two more)
    bool colour = false;
    std::string out;

    // The places of the matches in `line`.
    std::vector<std::pair<std::size_t, std::size_t>> matches(const std::string& line) const {
        std::vector<std::pair<std::size_t, std::size_t>> found;
        regmatch_t m[3]{};
        // The bound is <= so that an empty line is tried once too, and can match a pattern such as
        // ^$.
        for (std::size_t at = 0; at <= line.size();) {
            // A later search starts inside the line, so REG_NOTBOL keeps ^ from matching there,
            // and the offsets it gives count from `at`.
            if (::regexec(&re, line.c_str() + at, group + 1, m, at == 0 ? 0 : REG_NOTBOL) != 0)
                break;
            const std::size_t start = at + static_cast<std::size_t>(m[group].rm_so);
            const std::size_t end = at + static_cast<std::size_t>(m[group].rm_eo);
            found.emplace_back(start, end);
            if (!colour && !o.words) break; // the first is enough to select the line
            // An empty match moves on by one byte, or the loop would stand still. After a -w match
            // the search resumes at the border character, which can then be the left border of the
            // next: in "foo foo" the places are 0-3 and 4-7.
            at = end > start ? end : end + 1;
        }
        return found;
    }

    std::string painted(const char* colour_code, const std::string& text) const {
        return colour ? colour_code + text + colour_end : text;
    }

    std::string separator(const char* text) const { return painted(colour_separator, text); }

    std::string shown(const std::string& line,
                      const std::vector<std::pair<std::size_t, std::size_t>>& found) const {
        if (!colour || o.invert) return line;
        std::string text;
        std::size_t at = 0;
        for (const auto& [start, end] : found) {
            if (end == start) continue;
            text += line.substr(at, start - at);
            text += painted(colour_match, line.substr(start, end - start));
            at = end;
        }
        return text + line.substr(at);
    }

    // The lines of one file's windows selected; false when the file could not be read.
    bool file(const std::string& path, bool name_it, bool& selected_any) {
        note_file notes;
        if (!load_notes(path, o, notes)) return false;
        std::size_t count = 0;
        const std::string prefix = name_it ? painted(colour_file, path) + separator(": ") : "";
        for (std::size_t n = 0; n < notes.windows.size(); ++n) {
            const std::string text = plain_text(notes.windows[n].text);
            std::size_t line = 1;
            // A text has one line more than it has line breaks: "a\n" gives "a" and an empty line,
            // and an empty text gives one empty line.
            for (std::size_t at = 0; at <= text.size(); ++line) {
                std::size_t end = text.find('\n', at);
                if (end == std::string::npos) end = text.size();
                const std::string one = text.substr(at, end - at);
                at = end + 1;
                const auto found = matches(one);
                // Without -v a line with no match is skipped, with -v a line that has one.
                if (found.empty() == !o.invert) continue;
                ++count;
                selected_any = true;
                // The first selected line settles -l, which therefore wins over -c.
                if (o.files_with_matches) {
                    out += painted(colour_file, path) + "\n";
                    return true;
                }
                if (o.count) continue;
                std::string place = "window " + std::to_string(n + 1);
                if (o.line_numbers) place += ", line " + std::to_string(line);
                out += prefix + painted(colour_place, place) + separator(": ") + shown(one, found) +
                       "\n";
            }
        }
        if (o.count && !o.files_with_matches) out += prefix + std::to_string(count) + "\n";
        return true;
    }
};

bool colour_wanted(colour_use use) {
    if (use != colour_use::when_terminal) return use == colour_use::always;
    const char* term = std::getenv("TERM");
    // NO_COLOR turns colour off when it is set, even to an empty value.
    return ::isatty(STDOUT_FILENO) && term != nullptr && std::strcmp(term, "dumb") != 0 &&
           std::getenv("NO_COLOR") == nullptr;
}

} // namespace

int run_grep(const notes_options& o) {
    std::vector<std::string> patterns = o.patterns;
    std::vector<std::string> files = o.args;
    // Without -e the first argument is the pattern; with it, the arguments are files from the
    // first on.
    if (patterns.empty() && !files.empty()) {
        patterns.push_back(files.front());
        files.erase(files.begin());
    }
    if (patterns.empty() || files.empty()) {
        say("grep: give PATTERN (or -e PATTERN) and at least one FILE");
        std::fprintf(stderr, "Try 'quorvel-notes --help'.\n");
        return status_failed;
    }
    std::string source;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (i != 0) source += '|';
        const std::string one = regex_source(o, patterns[i]);
        // An empty pattern matches every line, as in grep.
        source += patterns.size() == 1 ? (one.empty() ? "^" : one)
                                       : "(" + (one.empty() ? std::string("^") : one) + ")";
    }
    grep_run run{o, {}, 0, false, {}};
    if (o.words) {
        // Group 1 is the left border and group 2 the patterns, so groups inside a pattern number
        // from 3 and are not asked for. Patterns "a" and "b" give (a)|(b) as the content of group
        // 2.
        source = "(^|[^[:alnum:]_])(" + source + ")([^[:alnum:]_]|$)";
        run.group = 2;
    }
    const int flags = REG_EXTENDED | (o.ignore_case ? REG_ICASE : 0);
    if (const int code = ::regcomp(&run.re, source.c_str(), flags); code != 0) {
        char message[256];
        ::regerror(code, &run.re, message, sizeof message);
        say("grep: " + (patterns.size() == 1 ? patterns.front() : source) + ": " + message);
        return status_failed;
    }
    run.colour = colour_wanted(o.colour);
    bool selected = false;
    bool all_read = true;
    for (const std::string& path : files)
        if (!run.file(path, files.size() > 1, selected)) all_read = false;
    ::regfree(&run.re);
    // What was found is written even if a file could not be read; that failure then outranks both
    // a match and no match.
    if (!write_or_say("-", run.out)) return status_failed;
    if (!all_read) return status_failed;
    return selected ? status_done : status_no_match;
}

} // namespace qv::notes
