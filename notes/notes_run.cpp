#include "notes/notes_run.h"

#include "formats/dos_file.h"
#include "notes/dos_drive_files.h"
#include "notes/json_notes.h"
#include "notes/markdown_notes.h"
#include "notes/note_io.h"
#include "notes/note_text.h"
#include "notes/output_file.h"
#include "notes/text_notes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <regex.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef QV_KIT_VERSION
#define QV_KIT_VERSION "unknown"
#endif

namespace qv::notes {

namespace {

constexpr const char* program = "quorvel-notes";

constexpr const char* usage_text =
    "Usage: quorvel-notes [--strict] list FILE...\n"
    "       quorvel-notes [--strict] export [--format FORMAT] [-o OUT] FILE\n"
    "       quorvel-notes import [--format FORMAT] [-o OUT.WD] INPUT\n"
    "       quorvel-notes [--strict] grep [-i] [-F] PATTERN FILE...\n"
    "Reads, searches, exports and writes the notes of Quorvel window-data files (.WD) and\n"
    "PX files, by the rules the installer loads and converts them with.\n"
    "\n"
    "  list      each window's number, width x height, flags, settings name, first line\n"
    "  export    every window's text as UTF-8; FORMAT text (default), markdown, json, or px\n"
    "            (the PX file key G writes)\n"
    "  import    a window-data file from INPUT in FORMAT text, markdown, json or px (the\n"
    "            window-data file key F writes); INPUT - is standard input\n"
    "  grep      the lines of the windows that match PATTERN, a POSIX extended regular\n"
    "            expression, as FILE:WINDOW:LINE: TEXT\n"
    "\n"
    "  -f, --format=FORMAT    the format; else taken from the name of OUT (export) or INPUT\n"
    "                         (import): .txt, .md, .json, .px\n"
    "  -o, --output=OUT       write OUT (through a temporary file renamed when complete);\n"
    "                         standard output when left out or -\n"
    "  -s, --strict           refuse a damaged file instead of reading it as the installer\n"
    "                         mends it\n"
    "  -i, --ignore-case      grep: upper and lower case alike\n"
    "  -F, --fixed-strings    grep: PATTERN is plain text\n"
    "  -h, --help             this text;  -V, --version  the version\n"
    "\n"
    "With QV_DRIVES set, a FILE, INPUT or OUT that begins with a drive letter (C:\\QV\\NOTE.WD)\n"
    "is a file on that drive, a directory or a disk image as the installer mounts it.\n"
    "A file named *.PX is a PX file, *.WD a window-data file, any other a PX file when it\n"
    "begins with \"ARGS:\". In text, notes are separated by two empty lines.\n"
    "Exit status: 0 done, 1 grep matched nothing, 2 bad input, a file that could not be read\n"
    "or written, or a usage error.\n";

constexpr const char* version_text =
    "quorvel-notes (Quorvel installation kit) " QV_KIT_VERSION "\n";

enum class format { none, text, markdown, json, px };

struct options {
    format fmt = format::none;
    std::string output;
    bool strict = false;
    bool ignore_case = false;
    bool fixed = false;
    std::vector<std::string> args;
};

void say(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", program, text.c_str());
}

int usage_error(const std::string& text) {
    say(text);
    std::fprintf(stderr, "Try 'quorvel-notes --help'.\n");
    return status_failed;
}

bool format_named(std::string_view name, format& fmt) {
    if (name == "text" || name == "txt")
        fmt = format::text;
    else if (name == "markdown" || name == "md")
        fmt = format::markdown;
    else if (name == "json")
        fmt = format::json;
    else if (name == "px")
        fmt = format::px;
    else
        return false;
    return true;
}

format format_of_name(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return format::none;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    format fmt = format::none;
    if (ext == "markdown") ext = "md";
    return format_named(ext, fmt) ? fmt : format::none;
}

// The whole of a file, or of standard input for "-"; false with the reason said.
bool read_input(const std::string& path, std::string& bytes) {
    if (is_dos_drive_path(path)) {
        std::string error;
        if (read_dos_drive_file(path, bytes, error)) return true;
        say(error);
        return false;
    }
    const bool from_stdin = path == "-";
    const int fd = from_stdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        say(path + ": " + std::strerror(errno));
        return false;
    }
    // No DOS file is longer than its 32-bit size: a longer input is refused before it is read
    // (a file) or once it is (a pipe), never taken for a shorter one.
    const auto refuse_too_large = [&](const std::string& size) {
        say(path + ": " + size + "longer than a DOS file can be (" +
            std::to_string(formats::dos_file_bytes_most) + " bytes at most)");
        if (!from_stdin) ::close(fd);
        return false;
    };
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_size) > formats::dos_file_bytes_most)
        return refuse_too_large(std::to_string(info.st_size) + " bytes, ");
    bytes.clear();
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            say(path + ": " + std::strerror(errno));
            if (!from_stdin) ::close(fd);
            return false;
        }
        if (bytes.size() + static_cast<std::size_t>(n) > formats::dos_file_bytes_most)
            return refuse_too_large("");
        bytes.append(block, static_cast<std::size_t>(n));
    }
    if (!from_stdin) ::close(fd);
    return true;
}

// A .WD or PX file read as the installer would load it; its repairs said, and with --strict
// refused.
bool load_notes(const std::string& path, const options& o, note_file& file) {
    std::string bytes;
    if (!read_input(path, bytes)) return false;
    note_reading r = read_notes(kind_of(path, bytes), bytes);
    if (r.refused) {
        say(path + ": the installer would not load it: " + r.refusal);
        return false;
    }
    for (const std::string& repair : r.repairs) {
        std::string line = path;
        line += ": damaged: ";
        line += repair;
        if (!o.strict) line += "; read as the installer mends it";
        say(line);
    }
    if (o.strict && !r.repairs.empty()) {
        say(path + ": refused (--strict)");
        return false;
    }
    file = std::move(r.file);
    return true;
}

std::string first_line(const note_window& w) {
    const std::string text = plain_text(w.text);
    return text.substr(0, text.find('\n'));
}

std::string settings_text(const note_file& file) {
    std::string name;
    for (char c : settings_name_of(file)) append_name_byte(name, static_cast<std::uint8_t>(c));
    return name;
}

bool write_or_say(const std::string& path, std::string_view bytes) {
    std::string error;
    if (write_output(path, bytes, error)) return true;
    say(error);
    return false;
}

int run_list(const options& o) {
    if (o.args.empty()) return usage_error("list: no FILE given");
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
            out += head + name + "  " + first_line(w) + "\n";
        }
    }
    if (!write_or_say("-", out)) return status_failed;
    return all_read ? status_done : status_failed;
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int run_export(const options& o) {
    if (o.args.size() != 1) return usage_error("export: give one FILE");
    format fmt = o.fmt != format::none ? o.fmt : format_of_name(o.output);
    if (fmt == format::none) fmt = format::text;
    note_file file;
    if (!load_notes(o.args[0], o, file)) return status_failed;
    std::string out;
    switch (fmt) {
    case format::json: out = export_json(file); break;
    case format::markdown: out = export_markdown(file, base_name(o.args[0])); break;
    case format::px: out = px_file(file); break;
    default: out = export_text(file); break;
    }
    return write_or_say(o.output, out) ? status_done : status_failed;
}

int run_import(const options& o) {
    if (o.args.size() != 1) return usage_error("import: give one INPUT");
    const std::string& input = o.args[0];
    format fmt = o.fmt != format::none ? o.fmt : format_of_name(input);
    if (fmt == format::none) fmt = format::text;
    if ((o.output.empty() || o.output == "-") && ::isatty(STDOUT_FILENO))
        return usage_error("import: a window-data file is no text for a terminal: give -o OUT.WD");
    std::string bytes;
    if (!read_input(input, bytes)) return status_failed;
    note_file file;
    input_error error;
    bool ok = true;
    switch (fmt) {
    case format::json: ok = import_json(bytes, file, error); break;
    case format::markdown: ok = import_markdown(bytes, file, error); break;
    case format::px: {
        if (!load_notes(input, o, file)) return status_failed;
        break;
    }
    default: ok = import_text(bytes, file, error); break;
    }
    if (!ok) {
        say(input + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) + ": " +
            error.message);
        return status_failed;
    }
    if (const std::string refusal = too_large_for_store(file); !refusal.empty()) {
        say(input + ": refused: " + refusal);
        return status_failed;
    }
    return write_or_say(o.output, window_data_file(file)) ? status_done : status_failed;
}

// PATTERN as a POSIX extended regular expression; with -F every special character is quoted.
std::string regex_source(const options& o, const std::string& pattern) {
    if (!o.fixed) return pattern;
    std::string quoted;
    for (char c : pattern) {
        if (std::strchr("\\^$.[]|()*+?{}", c) != nullptr) quoted += '\\';
        quoted += c;
    }
    return quoted;
}

int run_grep(const options& o) {
    if (o.args.size() < 2) return usage_error("grep: give PATTERN and at least one FILE");
    regex_t re;
    const int flags = REG_EXTENDED | REG_NOSUB | (o.ignore_case ? REG_ICASE : 0);
    if (const int code = ::regcomp(&re, regex_source(o, o.args[0]).c_str(), flags); code != 0) {
        char message[256];
        ::regerror(code, &re, message, sizeof message);
        return usage_error("grep: " + o.args[0] + ": " + message);
    }
    std::string out;
    bool matched = false;
    bool all_read = true;
    for (std::size_t i = 1; i < o.args.size(); ++i) {
        note_file file;
        if (!load_notes(o.args[i], o, file)) {
            all_read = false;
            continue;
        }
        for (std::size_t n = 0; n < file.windows.size(); ++n) {
            const std::string text = plain_text(file.windows[n].text);
            std::size_t line = 1;
            for (std::size_t at = 0; at <= text.size(); ++line) {
                std::size_t end = text.find('\n', at);
                if (end == std::string::npos) end = text.size();
                const std::string one = text.substr(at, end - at);
                if (::regexec(&re, one.c_str(), 0, nullptr, 0) == 0) {
                    matched = true;
                    out += o.args[i] + ":" + std::to_string(n + 1) + ":" + std::to_string(line) +
                           ": " + one + "\n";
                }
                at = end + 1;
            }
        }
    }
    ::regfree(&re);
    if (!write_or_say("-", out)) return status_failed;
    if (!all_read) return status_failed;
    return matched ? status_done : status_no_match;
}

} // namespace

int run_notes(int argc, char** argv) {
    static const option long_options[] = {
        {"format", required_argument, nullptr, 'f'},  {"output", required_argument, nullptr, 'o'},
        {"strict", no_argument, nullptr, 's'},        {"ignore-case", no_argument, nullptr, 'i'},
        {"fixed-strings", no_argument, nullptr, 'F'}, {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},       {nullptr, 0, nullptr, 0}};
    options o;
    bool format_given = false, output_given = false, grep_options = false;
    optind = 0; // a fresh scan for every run (tests run it more than once)
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, "f:o:siFhV", long_options, nullptr);
        if (c == -1) break;
        switch (c) {
        case 'f':
            if (!format_named(optarg, o.fmt))
                return usage_error(std::string("unknown format '") + optarg +
                                   "' (text, markdown, json or px)");
            format_given = true;
            break;
        case 'o':
            o.output = optarg;
            output_given = true;
            break;
        case 's': o.strict = true; break;
        case 'i':
            o.ignore_case = true;
            grep_options = true;
            break;
        case 'F':
            o.fixed = true;
            grep_options = true;
            break;
        case 'h': return write_or_say("-", usage_text) ? status_done : status_failed;
        case 'V': return write_or_say("-", version_text) ? status_done : status_failed;
        default: {
            const std::string bad = optind > 0 && optind <= argc ? argv[optind - 1] : "?";
            return usage_error(optopt != 0 && std::string_view(bad).substr(0, 2) != "--"
                                   ? std::string("unknown option or missing value: -") +
                                         static_cast<char>(optopt)
                                   : "unknown option or missing value: " + bad);
        }
        }
    }
    if (optind >= argc) return usage_error("no command given (list, export, import or grep)");
    const std::string command = argv[optind];
    for (int i = optind + 1; i < argc; ++i) o.args.emplace_back(argv[i]);
    const bool converts = command == "export" || command == "import";
    if ((format_given || output_given) && !converts)
        return usage_error(command + ": --format and --output belong to export and import");
    if (grep_options && command != "grep")
        return usage_error(command + ": --ignore-case and --fixed-strings belong to grep");
    int status = status_failed;
    if (command == "list")
        status = run_list(o);
    else if (command == "export")
        status = run_export(o);
    else if (command == "import")
        status = run_import(o);
    else if (command == "grep")
        status = run_grep(o);
    else
        return usage_error("unknown command '" + command + "' (list, export, import or grep)");
    release_dos_drives();
    return status;
}

} // namespace qv::notes
