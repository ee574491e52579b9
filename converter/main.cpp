// IR-TO-QV: converts Instant Recall reports into one window-data file. A DOS program, it
// ignores its command line except for the two questions every Linux program answers.
#include "converter/console.h"
#include "converter/converter_run.h"
#include "converter/host_drives.h"
#include "exitguard/exit_guard.h"
#include "hostdos/dos_files.h"
#include "hostdos/info_request.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The program is installed as ir-to-qv and built as IR-TO-QV: the usage line names it as called.
std::string_view called_name(int argc, char** argv) {
    // An argument list can be empty or begin with a null pointer; the built name then stands in.
    if (argc < 1 || argv[0] == nullptr) return "IR-TO-QV";
    std::string_view path = argv[0];
    std::size_t slash = path.rfind('/');
    // "/usr/bin/ir-to-qv" has its last slash at 8, so the name is what follows from 9; a path
    // without a slash is the name itself.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Begins with a blank because main puts "Usage: " and the called name before it. The defaults
// repeat those in ask_directory and ask_output_name, so change them together.
constexpr const char* help_text =
    " [--help | --version]\n"
    "Converts the four Instant Recall reports notes, people, schedule and tasks into the\n"
    "windows of one Quorvel window-data file. It asks three questions on the console: the\n"
    "directory of the reports (default c:\\ir), the output name (written to c:\\qv\\NAME.wd,\n"
    "default TEMP) and whether each window starts with the report's column heading as a label.\n"
    "Like the DOS program it is, it takes no arguments (others are ignored). Its paths are DOS\n"
    "paths on the drives of the environment:\n"
    "  QV_DRIVES   drive mounts, LETTER=host-directory joined by ';' (default C=.)\n"
    "  QV_CURRENT  current drive and directory at start (default the root of C:, else of\n"
    "              the mounted drive of the lowest letter)\n"
    "Exit status: 0 at its end (a stop at a missing report included), 255 a file that could\n"
    "not be created, written or read, 2 a setting refused.\n";

// QV_KIT_VERSION must be a string literal, since the compiler joins it to its neighbours.
constexpr const char* version_text = "IR-TO-QV (Quorvel installation kit) " QV_KIT_VERSION "\n";

} // namespace

int main(int argc, char** argv) {
    using qv::hostdos::info_request;
    // Answered before the drives are set up, so a malformed QV_DRIVES cannot keep the help from
    // being shown.
    if (info_request request = qv::hostdos::find_info_request(argc, argv);
        request != info_request::none) {
        const std::string usage = "Usage: " + std::string(called_name(argc, argv)) + help_text;
        return qv::hostdos::answer_info_request(
            request == info_request::help ? std::string_view(usage) : version_text, "IR-TO-QV");
    }
    // Stands before the run creates its work files, which a signal must remove.
    qv::exitguard::install_exit_guard();
    std::string message;
    // An unset variable arrives as null and selects the default.
    if (!qv::converter::start_drives(std::getenv("QV_DRIVES"), std::getenv("QV_CURRENT"),
                                     message)) {
        std::fprintf(stderr, "IR-TO-QV: %s\n", message.c_str());
        return 2;
    }
    // Must come before the run: until then the console counts as no terminal, so keys would be
    // read as a script.
    qv::converter::console_reset();
    // The status is held rather than returned at once, so that the steps below follow a failed run
    // too.
    int status = qv::converter::run_converter();
    // Only after the last question, since input is read in blocks and may run past the answers.
    qv::converter::console_finish_input();
    qv::hostdos::dos_remove_work_files();
    qv::hostdos::dos_files_reset();
    return status;
}
