/*
 * Runs the notes tool from its command line to its exit status. run_notes scans the options, finds
 * the command among what is left, checks that the options belong to it and passes a filled
 * notes_options to the command's function. run_list and run_export load files through load_notes,
 * build their output in one string and write it at the end. run_import goes the other way: it
 * takes the format from the options or the first block of input, feeds that block and the rest to
 * the matching reader, and writes a window-data file once the notes are known to fit the store.
 */
#include "notes/notes_run.h"

#include "formats/window_data_format.h"
#include "notes/json_notes.h"
#include "notes/json_value.h"
#include "notes/markdown_notes.h"
#include "notes/note_input.h"
#include "notes/note_io.h"
#include "notes/note_text.h"
#include "notes/notes_edit.h"
#include "notes/notes_grep.h"
#include "notes/notes_options.h"
#include "notes/text_notes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef QV_KIT_VERSION
// Must be a string literal, as version_text joins it to its neighbours at compile time.
#define QV_KIT_VERSION "unknown"
#endif

namespace qv::notes {

namespace {

// Printed by -h. When an option is added or changed, this text, the option string and table in
// run_notes, and option_uses have to be kept in step.
constexpr const char* usage_text =
    "Usage: quorvel-notes list [--long] [--repair] [--from KIND] FILE...\n"
    "       quorvel-notes show [-f FORMAT] [--repair] [--from KIND] FILE N...\n"
    "       quorvel-notes export [-f FORMAT] [-o OUT] [--window N[,M...]] [--repair]\n"
    "                            [--from KIND] FILE...\n"
    "       quorvel-notes import [-f FORMAT] [--translit] [--repair] [-o OUT.WD] INPUT\n"
    "       quorvel-notes grep [-icvlnwF] [--color[=WHEN]] [--repair] [--from KIND]\n"
    "                          (PATTERN | -e PATTERN...) FILE...\n"
    "       quorvel-notes edit [--translit] [--repair] FILE N\n"
    "Reads, searches, exports and writes the notes of Quorvel window-data files (.WD) and\n"
    "PX files, by the rules the installer loads and converts them with.\n"
    "\n"
    "  list      each window's number, width x height, flags, settings name, first line\n"
    "  show      windows N... of FILE (export --window N...)\n"
    "  export    the windows as UTF-8 text, markdown, json, jsonl, or px (the PX file key G\n"
    "            writes)\n"
    "  import    a window-data file from INPUT in text, markdown, json, jsonl or px (the\n"
    "            window-data file key F writes); INPUT - is standard input\n"
    "  grep      the lines of the windows that match, as [FILE: ]window W[, line L]: TEXT\n"
    "  edit      window N's text in $VISUAL or $EDITOR, written back when changed\n"
    "\n"
    "  -f, --format=FORMAT    export, show: the output's; import: the input's; else export\n"
    "                         takes it from OUT's extension (.txt .md .json .jsonl .px) and\n"
    "                         import from INPUT's content\n"
    "      --from=KIND        what FILE is, wd or px (else its content says); for import,\n"
    "                         the same as --format\n"
    "  -o, --output=OUT       write OUT whole or not at all; standard output when left out or -\n"
    "      --window=N[,M...]  export: only these windows (from 1)\n"
    "      --long             list: first lines whole, not cut to the terminal's width\n"
    "      --repair           read damaged window data as the installer mends them\n"
    "  -s, --strict           refuse them: the default\n"
    "      --translit         import, edit: curly quotes, dashes, ... as their nearest form\n"
    "  -e, --regexp=PATTERN   grep: a POSIX extended regular expression (more than one: any)\n"
    "  -i, --ignore-case  -v, --invert-match  -c, --count  -l, --files-with-matches\n"
    "  -n, --line-number  -w, --word-regexp  -F, --fixed-strings  --color[=WHEN]\n"
    "  -h, --help             this text;  -V, --version  the version\n"
    "\n"
    "With QV_DRIVES set, a FILE, INPUT or OUT that begins with a drive letter (C:\\QV\\NOTE.WD)\n"
    "is a file on that drive, a directory or a disk image as the installer mounts it.\n"
    "Exit status: 0 done, 1 grep selected no line, 2 bad input, a file that could not be read\n"
    "or written, or a usage error.\n";

constexpr const char* version_text =
    "quorvel-notes (Quorvel installation kit) " QV_KIT_VERSION "\n";

constexpr const char* format_list = "text, markdown, json, jsonl or px";

int usage_error(const std::string& text) {
    say(text);
    std::fprintf(stderr, "Try 'quorvel-notes --help'.\n");
    return status_failed;
}

// Serves -f, import's --from and the extension of OUT, which is why "txt" and "md" stand beside
// the long names. Names are matched in lower case, and `fmt` keeps its value on false.
bool format_named(std::string_view name, notes_format& fmt) {
    if (name == "text" || name == "txt")
        fmt = notes_format::text;
    else if (name == "markdown" || name == "md")
        fmt = notes_format::markdown;
    else if (name == "json")
        fmt = notes_format::json;
    else if (name == "jsonl")
        fmt = notes_format::jsonl;
    else if (name == "px")
        fmt = notes_format::px;
    else
        return false;
    return true;
}

std::string extension_of(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: "a.d/notes" has no extension,
    // "a.d/NOTE.WD" has "wd".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// The output format of export: -f, else the extension of OUT, else text on standard output.
// A window-data name is import's, and a name the tool does not know is refused.
bool export_format(const notes_options& o, notes_format& fmt) {
    const std::string ext = o.output.empty() || o.output == "-" ? "" : extension_of(o.output);
    // Tested before -f, so a .WD name is refused whatever format was asked for.
    if (ext == "wd") {
        say(o.output + ": a window-data file is written by import (quorvel-notes import -o " +
            o.output + " INPUT)");
        return false;
    }
    fmt = o.format;
    if (fmt != notes_format::none) return true;
    // Standard output, a device or a FIFO (as /dev/stdout is) takes text, as standard output does.
    struct stat standing {};
    // A name without an extension passes if something stands there that is neither a regular file
    // nor a directory. A name that does not exist fails stat and goes on to the refusal below.
    if (o.output.empty() || o.output == "-" ||
        (ext.empty() && ::stat(o.output.c_str(), &standing) == 0 && !S_ISREG(standing.st_mode) &&
         !S_ISDIR(standing.st_mode))) {
        fmt = notes_format::text;
        return true;
    }
    if (ext == "markdown" || (!ext.empty() && format_named(ext, fmt))) {
        if (ext == "markdown") fmt = notes_format::markdown;
        return true;
    }
    say(o.output + ": no format is known by that name: give -f (" + format_list + ")");
    return false;
}

// Output to a pipe or a file gets 80 as well, so there too list cuts its lines unless --long is
// given.
std::size_t terminal_width() {
    winsize size{};
    if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
        size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// The line cut to `width` characters (UTF-8 lead bytes counted).
std::string cut_to_width(const std::string& line, std::size_t width) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls
        // before a lead byte and splits no character. With width 2, "éab" (bytes C3 A9 61 62) is
        // cut at index 3 to "éa".
        if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
        if (characters == width) return line.substr(0, i);
        ++characters;
    }
    return line;
}

// Works on the plain text, so attribute escapes neither show nor take up width. When there is no
// line break, find gives npos and substr takes the whole text.
std::string first_line(const note_window& w) {
    const std::string text = plain_text(w.text);
    return text.substr(0, text.find('\n'));
}

std::string settings_text(const note_file& file) {
    std::string name;
    // Name bytes go through append_name_byte and not append_text_byte, as in a settings name bytes
    // 1 and 2 are glyphs, not a line break and an escape.
    for (char c : settings_name_of(file)) append_name_byte(name, static_cast<std::uint8_t>(c));
    return name;
}

int run_list(const notes_options& o) {
    if (o.args.empty()) return usage_error("list: no FILE given");
    const std::size_t width = terminal_width();
    std::string out;
    bool all_read = true;
    for (std::size_t i = 0; i < o.args.size(); ++i) {
        note_file file;
        if (!load_notes(o.args[i], o, file)) {
            all_read = false;
            continue;
        }
        if (o.args.size() > 1) out += (i == 0 ? "" : "\n") + o.args[i] + ":\n";
        const std::string name = settings_text(file);
        for (std::size_t n = 0; n < file.windows.size(); ++n) {
            const note_window& w = file.windows[n];
            char head[64];
            std::snprintf(head, sizeof head, "%4zu  %3u x %-3u  flags %-3u  ", n + 1, w.width,
                          w.height, w.flags);
            const std::string line = head + name + "  " + first_line(w);
            // The width covers the whole line, with number, size, flags and settings name, so a
            // long name leaves less room for the first line.
            out += (o.long_lines ? line : cut_to_width(line, width)) + "\n";
        }
    }
    if (!write_or_say("-", out)) return status_failed;
    return all_read ? status_done : status_failed;
}

// The numbers of the windows to give: those asked for, each checked, or all.
bool chosen_windows(const std::string& path, const note_file& file, const notes_options& o,
                    std::vector<std::size_t>& numbers) {
    numbers.clear();
    if (o.windows.empty()) {
        for (std::size_t n = 1; n <= file.windows.size(); ++n) numbers.push_back(n);
        return true;
    }
    // The order asked for is kept, and so are repeats: 3,1,3 gives three windows. parse_numbers
    // has refused 0, so the upper bound is the one left to test.
    for (const std::size_t n : o.windows) {
        if (n > file.windows.size()) {
            say(path + ": no window " + std::to_string(n) + " (it has " +
                std::to_string(file.windows.size()) + ")");
            return false;
        }
        numbers.push_back(n);
    }
    return true;
}

// The numbers must have passed chosen_windows, since n - 1 is used as an index without a test. The
// header is copied too, so the exporters get a file of its own with the same header.
note_file only_windows(const note_file& file, const std::vector<std::size_t>& numbers) {
    note_file chosen;
    chosen.header = file.header;
    for (const std::size_t n : numbers) chosen.windows.push_back(file.windows[n - 1]);
    return chosen;
}

// Serves export and show, with `command` naming the one in messages. Unlike list, it stops at the
// first file it cannot load or window it cannot find, and since the output is written last,
// nothing of the earlier files comes out.
int run_export(const notes_options& o, const char* command) {
    if (o.args.empty()) return usage_error(std::string(command) + ": no FILE given");
    notes_format fmt = notes_format::none;
    if (!export_format(o, fmt)) return status_failed;
    if (fmt == notes_format::px && o.args.size() > 1)
        return usage_error(std::string(command) + ": a PX file holds the notes of one FILE");
    std::string out;
    for (std::size_t i = 0; i < o.args.size(); ++i) {
        const std::string& path = o.args[i];
        note_file file;
        std::vector<std::size_t> numbers;
        if (!load_notes(path, o, file) || !chosen_windows(path, file, o, numbers))
            return status_failed;
        const note_file chosen = only_windows(file, numbers);
        switch (fmt) {
        case notes_format::json: out += export_json(chosen); break;
        // JSON Lines and Markdown are given the original numbers as well, which the reduced copy
        // has lost: window 5 chosen alone stands at place 1 in it.
        case notes_format::jsonl: out += export_json_lines(file, path, numbers); break;
        case notes_format::markdown:
            out += export_markdown(chosen, base_name(path), numbers);
            break;
        case notes_format::px: out += px_file(chosen); break;
        default:
            // The notes of the next file follow as the next notes: two empty lines between.
            if (i != 0 && !chosen.windows.empty() && !out.empty()) out += "\n\n";
            out += export_text(chosen);
            break;
        }
    }
    return write_or_say(o.output, out) ? status_done : status_failed;
}

// The input format of import decided from its first bytes: a PX file by its ARGS: line, JSON by
// its brace (JSON Lines when the first line is a whole object without "windows"), Markdown by
// a heading or the settings name line the Markdown export begins with, else text.
notes_format import_format_of_content(std::string_view head) {
    // The byte order mark is dropped for this decision alone; `head` is a view passed by value, so
    // the caller's bytes keep it.
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
    // Tested before blank space is skipped, so ARGS: counts only at the very start.
    if (head.substr(0, 5) == "ARGS:") return notes_format::px;
    std::size_t at = 0;
    while (at < head.size() &&
           (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n'))
        ++at;
    if (at < head.size() && head[at] == '{') {
        // The tool's own lines say what they are first, however long the first one is.
        const std::string own_line = std::string("{\"format\": \"") + json_lines_format + "\"";
        if (head.substr(at, own_line.size()) == own_line) return notes_format::jsonl;
        // The first line must parse as an object by itself. {"a": 1} on its own line gives jsonl,
        // {"windows": []} gives json, and a lone { from indented JSON fails to parse and gives
        // json as well. With no line break in `head` the answer is json too.
        const std::size_t end = head.find('\n', at);
        if (end != std::string_view::npos) {
            json_value first;
            input_error ignored;
            if (parse_json(head.substr(at, end - at), first, ignored) &&
                first.kind == json_kind::object && first.member("windows") == nullptr)
                return notes_format::jsonl;
        }
        return notes_format::json;
    }
    // Blank input comes here with `at` at the end and gives an empty line, and so is text. Without
    // a line break, npos minus `at` is still more than what is left, and substr stops at the end.
    const std::string_view line = head.substr(at, head.find('\n', at) - at);
    if (line.substr(0, 2) == "# " || line.substr(0, 10) == "## Window " ||
        line.substr(0, 15) == "Settings name: ")
        return notes_format::markdown;
    return notes_format::text;
}

// JSON is read whole; no JSON of notes that fit the store comes near this.
constexpr std::size_t json_input_most = 4U << 20;

int refuse_input(const std::string& input, const input_error& error) {
    if (error.line == 0)
        say(input + ": refused: " + error.message);
    else
        say(input + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) + ": " +
            error.message);
    return status_failed;
}

int run_import(const notes_options& o) {
    if (o.args.size() != 1) return usage_error("import: give one INPUT");
    const std::string& input = o.args[0];
    // Tested before the input is opened, so this refusal does not wait for standard input.
    if ((o.output.empty() || o.output == "-") && ::isatty(STDOUT_FILENO))
        return usage_error("import: a window-data file is no text for a terminal: give -o OUT.WD");
    notes_format fmt = o.format != notes_format::none ? o.format : o.import_from;
    input_file in;
    std::string open_error;
    if (!open_input(input, in, open_error)) {
        say(open_error);
        return status_failed;
    }
    // The first block is read before the format is known, and a pipe cannot be read twice, so
    // `head` is kept and handed to whichever reader is chosen.
    std::string head(input_block_bytes, '\0');
    const long got = read_input_bytes(in, head.data(), head.size());
    if (got < 0) {
        say(input + ": " + read_failure(in));
        return status_failed;
    }
    // Less than a full block is taken as the end of the input, here and in the loops below.
    bool at_end = static_cast<std::size_t>(got) < head.size();
    head.resize(static_cast<std::size_t>(got));
    if (fmt == notes_format::none) fmt = import_format_of_content(head);

    note_file file;
    input_error error;
    const import_options options{o.translit};
    if (fmt == notes_format::px) {
        note_reading r = read_px_input(in, head, at_end);
        if (r.refused) {
            say(input + ": refused: " + r.refusal);
            return status_failed;
        }
        // Repairs to a PX input are reported and accepted here; --repair is not consulted.
        for (const std::string& repair : r.repairs) {
            std::string line = input;
            line += ": repaired: ";
            line += repair;
            say(line);
        }
        file = std::move(r.file);
    } else if (fmt == notes_format::json) {
        std::string all = std::move(head);
        std::vector<char> block(input_block_bytes);
        while (!at_end) {
            const long n = read_input_bytes(in, block.data(), block.size());
            if (n < 0) {
                say(input + ": " + read_failure(in));
                return status_failed;
            }
            all.append(block.data(), static_cast<std::size_t>(n));
            at_end = static_cast<std::size_t>(n) < block.size();
            // The limit is tested after each further block, so an input without end is stopped at
            // most one block past it.
            if (all.size() > json_input_most) {
                say(input + ": refused: more than 4 MiB of JSON, more than the notes of a full "
                            "store make (JSON Lines, -f jsonl, are read as a stream)");
                return status_failed;
            }
        }
        if (!import_json(all, file, error, options)) return refuse_input(input, error);
    } else {
        // All three importers are built over the same `file` and `error`, but lines go to just one
        // of them, chosen by `fmt` in the sink.
        text_importer text(file, error, options);
        markdown_importer markdown(file, error, options);
        json_lines_importer lines_of_json(file, error, options);
        line_splitter lines;
        // A line is kept to the store's capacity; JSON Lines spell a character in up to 6.
        lines.kept_most = formats::store_capacity * (fmt == notes_format::jsonl ? 12 : 1);
        const auto sink = [&](const std::u32string& l, std::size_t more, std::size_t n) {
            return fmt == notes_format::markdown ? markdown.line(l, more, n)
                   : fmt == notes_format::jsonl  ? lines_of_json.line(l, more, n)
                                                 : text.line(l, more, n);
        };
        const auto over = [&] {
            return fmt == notes_format::markdown ? markdown.over
                   : fmt == notes_format::jsonl  ? lines_of_json.over
                                                 : text.over;
        };
        std::vector<char> block(input_block_bytes);
        // The view is on `head` the first time round and on `block` after that, so feed has to be
        // done with the bytes before the next read overwrites them.
        std::string_view bytes = head;
        bool counted = true;
        for (;;) {
            // A refusal comes from the splitter or from the importer behind the sink. The importer
            // was given `error` to write to; the splitter keeps its own, which is copied when it
            // holds a message.
            if (!lines.feed(bytes, sink)) {
                if (!lines.error.message.empty()) error = lines.error;
                return refuse_input(input, error);
            }
            if (at_end) break;
            // A regular file is read to its end even when it is too large, so that the refusal can
            // give the full size.
            if (over() && !in.regular) {
                counted = false; // an input that may not end: refused at once
                break;
            }
            const long n = read_input_bytes(in, block.data(), block.size());
            if (n < 0) {
                say(input + ": " + read_failure(in));
                return status_failed;
            }
            bytes = std::string_view(block.data(), static_cast<std::size_t>(n));
            at_end = static_cast<std::size_t>(n) < block.size();
        }
        // finish takes the sink too and can be refused as feed can. After an early stop it is
        // skipped, as the input was not read to its end.
        if (counted && !lines.finish(sink)) {
            if (!lines.error.message.empty()) error = lines.error;
            return refuse_input(input, error);
        }
        // Must follow lines.finish, which is given the sink and may still pass lines to the
        // importer, and come before the size is tested.
        if (fmt == notes_format::markdown) markdown.finish();
        if (over()) {
            // With `counted` false the total covers just the part read so far.
            const std::size_t total = fmt == notes_format::markdown ? markdown.data_bytes
                                      : fmt == notes_format::jsonl  ? lines_of_json.data_bytes
                                                                    : text.data_bytes;
            say(input + ": refused: " + too_large_text(total, counted));
            return status_failed;
        }
    }
    // Covers the px and json branches too, which have made no test against the store's size in
    // this function.
    if (const std::string refusal = too_large_for_store(file); !refusal.empty()) {
        say(input + ": refused: " + refusal);
        return status_failed;
    }
    // Nothing is written to OUT before this line, so a refused import leaves an existing OUT as it
    // was.
    return write_or_say(o.output, window_data_file(file)) ? status_done : status_failed;
}

// "N", "N,M,...": window numbers from 1.
bool parse_numbers(std::string_view text, std::vector<std::size_t>& numbers) {
    // The bound is <= so that a trailing comma yields an empty last part, which is refused: "3,"
    // fails, as do "" and "1,,2".
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find(',', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string one(text.substr(at, end - at));
        // The length is held to nine digits so that stoul cannot overflow.
        if (one.empty() || one.size() > 9 ||
            one.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const std::size_t n = std::stoul(one);
        if (n == 0) return false;
        // Adds to what is there, so --window 1 --window 4,5 gives 1, 4 and 5.
        numbers.push_back(n);
        at = end + 1;
    }
    return true;
}

// Codes that getopt_long returns for long options. They start above 255 so that they cannot be
// confused with a short option's letter.
enum long_only {
    from_option = 256,
    window_option,
    long_option,
    repair_option,
    translit_option,
    color_option,
    strict_option
};

// Which commands each option belongs to.
struct option_use {
    int code;
    const char* name;
    std::vector<std::string_view> commands;
};

// -h and -V are not listed because they end the run before the table is consulted. An option
// missing from the table would pass with every command, since the check in run_notes refuses only
// what it finds here.
const std::vector<option_use>& option_uses() {
    static const std::vector<option_use> uses = {
        {'f', "--format", {"export", "show", "import"}},
        {from_option, "--from", {"list", "show", "export", "import", "grep"}},
        {'o', "--output", {"export", "import"}},
        {window_option, "--window", {"export"}},
        {long_option, "--long", {"list"}},
        {repair_option, "--repair", {"list", "show", "export", "import", "grep", "edit"}},
        {strict_option, "--strict", {"list", "show", "export", "import", "grep", "edit"}},
        {translit_option, "--translit", {"import", "edit"}},
        {'e', "--regexp", {"grep"}},
        {'i', "--ignore-case", {"grep"}},
        {'v', "--invert-match", {"grep"}},
        {'c', "--count", {"grep"}},
        {'l', "--files-with-matches", {"grep"}},
        {'n', "--line-number", {"grep"}},
        {'w', "--word-regexp", {"grep"}},
        {'F', "--fixed-strings", {"grep"}},
        {color_option, "--color", {"grep"}},
    };
    return uses;
}

// Joins names for a message: "list", "export and import", "list, show and export".
std::string commands_text(const std::vector<std::string_view>& commands) {
    std::string text;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (i != 0) text += i + 1 == commands.size() ? " and " : ", ";
        text += commands[i];
    }
    return text;
}

} // namespace

// GNU getopt_long moves other arguments behind the options, so options may also follow the
// command, and after the scan `optind` marks the command's place.
int run_notes(int argc, char** argv) {
    static const option long_options[] = {{"format", required_argument, nullptr, 'f'},
                                          {"from", required_argument, nullptr, from_option},
                                          {"output", required_argument, nullptr, 'o'},
                                          {"window", required_argument, nullptr, window_option},
                                          {"long", no_argument, nullptr, long_option},
                                          {"repair", no_argument, nullptr, repair_option},
                                          {"strict", no_argument, nullptr, strict_option},
                                          {"translit", no_argument, nullptr, translit_option},
                                          {"regexp", required_argument, nullptr, 'e'},
                                          {"ignore-case", no_argument, nullptr, 'i'},
                                          {"invert-match", no_argument, nullptr, 'v'},
                                          {"count", no_argument, nullptr, 'c'},
                                          {"files-with-matches", no_argument, nullptr, 'l'},
                                          {"line-number", no_argument, nullptr, 'n'},
                                          {"word-regexp", no_argument, nullptr, 'w'},
                                          {"fixed-strings", no_argument, nullptr, 'F'},
                                          {"color", optional_argument, nullptr, color_option},
                                          {"colour", optional_argument, nullptr, color_option},
                                          {"help", no_argument, nullptr, 'h'},
                                          {"version", no_argument, nullptr, 'V'},
                                          {nullptr, 0, nullptr, 0}};
    notes_options o;
    std::vector<int> given;
    std::string from_text;
    optind = 0; // a fresh scan for every run (tests run it more than once)
    // getopt's own messages are turned off; the default case below words them instead.
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, "f:o:e:ivclnwFshV", long_options, nullptr);
        if (c == -1) break;
        // -s is recorded under the code of --strict, the one that option_uses lists.
        given.push_back(c == 's' ? static_cast<int>(strict_option) : c);
        switch (c) {
        case 'f':
            if (!format_named(optarg, o.format))
                return usage_error(std::string("unknown format '") + optarg + "' (" + format_list +
                                   ")");
            break;
        // Kept as text, because what it may say depends on the command, which is not known yet.
        case from_option: from_text = optarg; break;
        case 'o': o.output = optarg; break;
        case window_option:
            if (!parse_numbers(optarg, o.windows))
                return usage_error(std::string("--window: not a list of window numbers from 1: ") +
                                   optarg);
            break;
        case long_option: o.long_lines = true; break;
        case repair_option: o.repair = true; break;
        case 's':
        case strict_option: break; // refusing damaged window data is the default
        case translit_option: o.translit = true; break;
        case 'e': o.patterns.emplace_back(optarg); break;
        case 'i': o.ignore_case = true; break;
        case 'v': o.invert = true; break;
        case 'c': o.count = true; break;
        case 'l': o.files_with_matches = true; break;
        case 'n': o.line_numbers = true; break;
        case 'w': o.words = true; break;
        case 'F': o.fixed = true; break;
        case color_option: {
            // getopt_long takes an optional value from --color=WHEN alone; for a bare --color
            // `optarg` is null and "auto" stands in.
            const std::string_view when = optarg != nullptr ? optarg : "auto";
            if (when == "always" || when == "yes" || when == "force")
                o.colour = colour_use::always;
            else if (when == "never" || when == "no" || when == "none")
                o.colour = colour_use::never;
            else if (when == "auto" || when == "tty" || when == "if-tty")
                o.colour = colour_use::when_terminal;
            else
                return usage_error("--color: always, never or auto, not " + std::string(when));
            break;
        }
        // Acts at once, so the options after it and the command are not checked.
        case 'h': return write_or_say("-", usage_text) ? status_done : status_failed;
        case 'V': return write_or_say("-", version_text) ? status_done : status_failed;
        default: {
            // For a long option whose value is missing, `optopt` holds its code, 256 for --from,
            // which is no character. So the refused word decides: one that begins with "--" is
            // shown whole, otherwise the letter in `optopt` is shown when there is one.
            const std::string bad = optind > 0 && optind <= argc ? argv[optind - 1] : "?";
            return usage_error(optopt != 0 && std::string_view(bad).substr(0, 2) != "--"
                                   ? std::string("unknown option or missing value: -") +
                                         static_cast<char>(optopt)
                                   : "unknown option or missing value: " + bad);
        }
        }
    }
    if (optind >= argc)
        return usage_error("no command given (list, show, export, import, grep or edit)");
    const std::string command = argv[optind];
    for (int i = optind + 1; i < argc; ++i) o.args.emplace_back(argv[i]);
    const std::vector<std::string_view> commands = {"list",   "show", "export",
                                                    "import", "grep", "edit"};
    // This test is what lets the last line of the function take edit for granted.
    if (std::find(commands.begin(), commands.end(), command) == commands.end())
        return usage_error("unknown command '" + command +
                           "' (list, show, export, import, grep or edit)");
    for (const int c : given) {
        for (const option_use& use : option_uses()) {
            if (use.code != c) continue;
            // "list -i" is refused with "list: --ignore-case belongs to grep".
            if (std::find(use.commands.begin(), use.commands.end(), command) == use.commands.end())
                return usage_error(command + ": " + use.name + " belongs to " +
                                   commands_text(use.commands));
        }
    }
    // An empty --from= counts as not given. For import the value names an input format, for the
    // other commands that take it the kind of FILE: "json" is accepted by the one and refused by
    // the others.
    if (!from_text.empty()) {
        if (command == "import") {
            if (!format_named(from_text, o.import_from))
                return usage_error("unknown format '" + from_text + "' (" + format_list + ")");
        } else if (from_text == "wd") {
            o.from = file_kind::window_data;
        } else if (from_text == "px") {
            o.from = file_kind::px;
        } else {
            return usage_error("--from: wd or px, not " + from_text);
        }
    }
    if (command == "list") return run_list(o);
    if (command == "export") return run_export(o, "export");
    if (command == "show") {
        // show is export with the window numbers after FILE: "show F 1,2 5" fills `windows` with
        // 1, 2 and 5 and cuts `args` down to F. As --window and -o were refused for show above,
        // the list holds just these and the result goes to standard output.
        if (o.args.size() < 2) return usage_error("show: give FILE and window numbers N...");
        for (std::size_t i = 1; i < o.args.size(); ++i)
            if (!parse_numbers(o.args[i], o.windows))
                return usage_error("show: not a window number from 1: " + o.args[i]);
        o.args.resize(1);
        return run_export(o, "show");
    }
    if (command == "import") return run_import(o);
    if (command == "grep") return run_grep(o);
    return run_edit(o);
}

} // namespace qv::notes
