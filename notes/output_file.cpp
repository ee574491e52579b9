#include "notes/output_file.h"

#include "hostdos/work_file_guard.h"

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
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        error = reason("cannot write " + path);
        return false;
    }
    std::string temp = path + ".tmp-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        ::close(dir_fd);
        error = reason("cannot create a temporary file beside " + path);
        return false;
    }
    temp = name.data();
    // A signal that ends the program before the rename removes the temporary file.
    hostdos::guard_work_file(dir_fd, temp.substr(slash == std::string::npos ? 0 : slash + 1), temp);

    // A replaced file keeps its permissions; a new one gets what an ordinary new file gets
    // (mkstemp makes it private).
    struct stat old {};
    mode_t mode = 0;
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // A failure is the output's, whatever the temporary file's name: OUT is what was asked.
    bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
    if (!ok) error = reason("cannot write " + path);
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = reason("cannot write " + path);
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = reason("cannot replace " + path);
    }
    if (!ok) ::unlink(temp.c_str());
    hostdos::release_work_file(temp);
    return ok;
}

} // namespace qv::notes
