#include "platform/append_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qv::platform {

std::FILE* open_for_appending(const std::string& path, std::string& problem) {
    // Without O_NONBLOCK, opening a FIFO for writing waits until a reader opens it; with it,
    // a FIFO that nobody reads fails with ENXIO.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        problem = errno == ENXIO ? "it is a FIFO that nothing reads" : std::strerror(errno);
        return nullptr;
    }
    // Seeking to the end, as appending does, refuses files that take no writes (/proc); a FIFO
    // cannot seek and needs not.
    if (::lseek(fd, 0, SEEK_END) < 0 && errno != ESPIPE) {
        problem = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        problem = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "a");
    if (file == nullptr) {
        problem = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

} // namespace qv::platform
