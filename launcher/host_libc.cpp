// The launcher's host through the C library, for systems where it does not make its own system
// calls.
#include "launcher/host.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

extern char** environ;

namespace qv::launcher::host {

namespace {

long result_of(long result) {
    return result < 0 ? -errno : result;
}

} // namespace

long write(int fd, const void* bytes, std::size_t count) {
    return result_of(::write(fd, bytes, count));
}

long getcwd(char* path, std::size_t size) {
    return ::getcwd(path, size) != nullptr ? 0 : -errno;
}

long chdir(const char* path) {
    return result_of(::chdir(path));
}

long fchdir(int fd) {
    return result_of(::fchdir(fd));
}

long readlink(const char* path, char* target, std::size_t size) {
    return result_of(::readlink(path, target, size));
}

long stat(const char* path, struct stat& info) {
    return result_of(::stat(path, &info));
}

long open_directory(const char* path) {
    return result_of(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
}

long close(int fd) {
    return result_of(::close(fd));
}

long execve(const char* path, char* const argv[], char* const envp[]) {
    return result_of(::execve(path, argv, envp));
}

void exit(int status) {
    std::exit(status);
}

char** environment() {
    return environ;
}

void* grab(std::size_t size) {
    return std::malloc(size);
}

const char* error_text(int error) {
    return std::strerror(error);
}

} // namespace qv::launcher::host

int main(int argc, char** argv) {
    return qv::launcher::launch(argc, argv);
}
