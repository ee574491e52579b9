/*
 * Makes reads of one host file fail by matching each descriptor's /proc link against a stored
 * path. `fail_dos_reads` fills the shared `fault` and installs `faulty_read` in the seam. A DOS
 * path with no host path leaves plain reads in place.
 */
#include "read_fault.h"

#include "hostdos/dos_files.h"
#include "hostdos/drives.h"
#include "hostdos/host_entry.h"

#include <cerrno>
#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace qv::test {

namespace {

// Set before the program under test runs, then only read: its reader threads call the seam.
struct read_fault {
    std::string host_path;
    std::uint64_t from_byte = 0;
};

read_fault fault;

bool reads_struck_file(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char target[PATH_MAX];
    // readlink writes no NUL, so the string is built from the returned length.
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n > 0 && std::string(target, static_cast<std::size_t>(n)) == fault.host_path;
}

ssize_t faulty_read(int fd, void* buffer, std::size_t count) {
    if (reads_struck_file(fd)) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        // The count asked for decides, even if the file ends sooner: with `from_byte` 512, 12
        // bytes at 500 pass and 13 fail.
        if (at >= 0 && static_cast<std::uint64_t>(at) + count > fault.from_byte) {
            errno = EIO;
            return -1;
        }
    }
    return ::read(fd, buffer, count);
}

} // namespace

void fail_dos_reads(std::string_view dos_path, std::uint64_t from_byte) {
    // The plain read goes back first, so the seam never calls `faulty_read` while `fault` is being
    // rewritten.
    hostdos::dos_set_host_read(nullptr);
    fault = read_fault{};
    if (dos_path.empty()) return;
    const std::optional<std::filesystem::path> host =
        hostdos::host_path_for_create(hostdos::canonical(dos_path));
    if (!host) return;
    // /proc links name the resolved path, so links are resolved here too; the file itself need not
    // exist yet.
    fault.host_path = std::filesystem::weakly_canonical(*host).string();
    fault.from_byte = from_byte;
    hostdos::dos_set_host_read(faulty_read);
}

} // namespace qv::test
