#include "notes/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv::notes {

namespace {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string reason(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

bool write_output(const std::string& path, std::string_view bytes, std::string& error) {
    if (path.empty() || path == "-") {
        if (!write_all(STDOUT_FILENO, bytes)) {
            error = reason("cannot write to standard output");
            return false;
        }
        return true;
    }
    // Beside the target, so that the rename stays on one file system; the name is no DOS name,
    // so a drive's DOS programs never see it.
    std::string temp = path + ".tmp-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = reason("cannot create a temporary file beside " + path);
        return false;
    }
    temp = name.data();
    // mkstemp makes the file private; the result gets what an ordinary new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
    if (!ok) error = reason("cannot write " + temp);
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = reason("cannot write " + temp);
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = reason("cannot replace " + path);
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

} // namespace qv::notes
