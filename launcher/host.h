// What the launcher asks of the system: a handful of system calls, its environment, memory that
// lasts until it becomes the installer, and the text of an error number. On x86-64 Linux these
// are the kernel's calls made directly (host_linux_x86_64.cpp): the launcher then links no
// library at all, and its start is the kernel's exec alone. Elsewhere the C library's
// (host_libc.cpp).
#pragma once

#include <cstddef>
#include <sys/stat.h>

namespace qv::launcher {

// The launcher's own work, called by the host's start with the program's arguments; its result
// is the exit status.
int launch(int argc, char** argv);

} // namespace qv::launcher

namespace qv::launcher::host {

// Each call returns what the system call of its name returns; a negative result is the error
// number, negated.
long write(int fd, const void* bytes, std::size_t count);
long getcwd(char* path, std::size_t size); // 0 once `path` holds the absolute path
long chdir(const char* path);
long fchdir(int fd);
long readlink(const char* path, char* target, std::size_t size);
long stat(const char* path, struct stat& info);
long open_directory(const char* path); // O_PATH | O_DIRECTORY | O_CLOEXEC
long close(int fd);
long execve(const char* path, char* const argv[], char* const envp[]);
[[noreturn]] void exit(int status);

// The environment the launcher was started with, ending in a null pointer.
char** environment();

// `size` bytes that stay the launcher's until it ends or becomes the installer (nothing is
// given back: what it makes is small); null when no memory is left.
void* grab(std::size_t size);

// The system's text for an error number, or null for a number it has no text for.
const char* error_text(int error);

} // namespace qv::launcher::host
