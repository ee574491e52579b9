// IR-TO-QV: converts Instant Recall reports into one window-data file. A DOS program, it
// ignores its command line except for the two questions every Linux program answers.
#include "converter/console.h"
#include "converter/converter_run.h"
#include "converter/host_drives.h"
#include "converter/signal_guard.h"
#include "hostdos/dos_files.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

enum class info_request { none, help, version };

// The first of --help and --version decides; every other argument is ignored, as DOS ignores
// what a program does not read.
info_request find_info_request(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help") return info_request::help;
        if (arg == "--version") return info_request::version;
    }
    return info_request::none;
}

// The program is installed as ir-to-qv and built as IR-TO-QV: the usage line names it as called.
std::string_view called_name(int argc, char** argv) {
    if (argc < 1 || argv[0] == nullptr) return "IR-TO-QV";
    std::string_view path = argv[0];
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

constexpr const char* help_text =
    " [--help | --version]\n"
    "Converts the four Instant Recall reports notes, people, schedule and tasks into the\n"
    "windows of one Quorvel window-data file. It asks three questions on the console: the\n"
    "directory of the reports (default c:\\ir), the output name (written to c:\\qv\\NAME.wd,\n"
    "default TEMP) and whether each window starts with the report's column heading as a label.\n"
    "Like the DOS program it is, it takes no arguments (others are ignored). Its paths are DOS\n"
    "paths on the drives of the environment:\n"
    "  QV_DRIVES   drive mounts, LETTER=host-directory joined by ';' (default C=.)\n"
    "  QV_CURRENT  current drive and directory at start (default the root of C:)\n"
    "Exit status: 0 at its end (a stop at a missing report included), 255 a file that could\n"
    "not be created or written, 2 a setting refused.\n";

constexpr const char* version_text = "IR-TO-QV (Quorvel installation kit) " QV_KIT_VERSION "\n";

// Prints an answer to --help or --version; 1 when standard output would not take it.
int answer_info_request(info_request request, std::string_view name) {
    if (request == info_request::help) {
        std::printf("Usage: %.*s%s", static_cast<int>(name.size()), name.data(), help_text);
    } else {
        std::fputs(version_text, stdout);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("IR-TO-QV: cannot write to standard output\n", stderr);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (info_request request = find_info_request(argc, argv); request != info_request::none) {
        return answer_info_request(request, called_name(argc, argv));
    }
    std::string message;
    if (!qv::converter::start_drives(std::getenv("QV_DRIVES"), std::getenv("QV_CURRENT"),
                                     message)) {
        std::fprintf(stderr, "IR-TO-QV: %s\n", message.c_str());
        return 2;
    }
    qv::converter::console_reset();
    int status = qv::converter::run_converter();
    qv::converter::console_finish_input();
    qv::converter::signal_guard_reset();
    qv::hostdos::dos_files_reset();
    return status;
}
