/*
 * Looks for one of two exact words among the arguments and prints the matching answer, whose
 * result serves as an exit status.
 */
#include "hostdos/info_request.h"

#include <cstdio>

namespace qv::hostdos {

info_request find_info_request(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") return info_request::help;
        if (arg == "--version") return info_request::version;
    }
    return info_request::none;
}

int answer_info_request(std::string_view text, std::string_view program) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Output is buffered, so a full disk may show only at the flush; ferror also catches an error
    // met during fwrite.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%.*s: cannot write to standard output\n",
                     static_cast<int>(program.size()), program.data());
        return 1;
    }
    return 0;
}

} // namespace qv::hostdos
