/*
 * Runs a holder program with pipes on its standard input and output, and takes its first line as
 * the answer whether it holds the image. The constructor throws nothing on failure, so callers
 * must look at held.
 */
#include "held_image.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

held_image::held_image(const std::string& holder, const std::filesystem::path& image,
                       bool read_only) {
    int in[2];
    int out[2];
    if (::pipe(in) != 0) return;
    if (::pipe(out) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[0]);
        ::close(in[1]);
        ::close(out[0]);
        ::close(out[1]);
        const std::string path = image.string();
        if (read_only)
            ::execl(holder.c_str(), holder.c_str(), path.c_str(), "ro",
                    static_cast<char*>(nullptr));
        else
            ::execl(holder.c_str(), holder.c_str(), path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_holder = in[1];
    // If fork or exec fails, the pipe reaches end of file because the parent closed its own write
    // end, and held stays false.
    std::string said;
    char c = 0;
    while (said.size() < 16 && ::read(out[0], &c, 1) == 1 && c != '\n') said += c;
    ::close(out[0]);
    held = said == "held";
}

held_image::~held_image() {
    // Closing comes before waitpid, since the holder ends its hold on that signal and waiting
    // first could block forever.
    if (to_holder >= 0) ::close(to_holder);
    if (pid > 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}

} // namespace qv::test
