/*
 * Moves whole files between the notes tool and the hostdos drives. Reading and writing both go
 * through mount_once first, which mounts the drives from the environment and records success in
 * dos_drives. A read copies the DOS file into an anonymous memory file, so the caller gets an
 * ordinary host descriptor. A write fills a work file and then swaps it in for the target. After
 * release_dos_drives the next read or write mounts again.
 */
#include "notes/dos_drive_files.h"

#include "formats/dos_file.h"
#include "hostdos/dos_files.h"
#include "hostdos/drives.h"
#include "notes/output_file.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace qv::notes {

namespace {

// The work file beside an output on a DOS drive.
constexpr const char* work_name = "NOTES.$$$";

struct dos_drives_state {
    bool mounted = false;
};

dos_drives_state dos_drives;

// Only success is remembered: after a refusal the next call reads the environment and tries again.
bool mount_once(std::string& error) {
    if (dos_drives.mounted) return true;
    const char* list = std::getenv("QV_DRIVES");
    hostdos::mount_refusal refusal;
    if (list == nullptr || !hostdos::mount_drives(list, refusal)) {
        error = hostdos::describe_mount_refusal(refusal);
        return false;
    }
    const char* current = std::getenv("QV_CURRENT");
    if (current != nullptr && !hostdos::set_current_from_text(current)) {
        error = std::string("QV_CURRENT: \"") + current + "\": no such drive or directory";
        // The drives are already mounted here, so they are taken down again to match `mounted`,
        // which stays false.
        hostdos::drives_reset();
        return false;
    }
    dos_drives.mounted = true;
    return true;
}

// The path as the kit names it, "C:\QV\NOTE.WD", for messages.
std::string shown(const std::string& path) {
    const hostdos::dos_path dos = hostdos::canonical(path);
    return dos.error == hostdos::dos_path_error::none ? hostdos::dos_path_text(dos) : path;
}

} // namespace

bool is_dos_drive_path(const std::string& path) {
    if (std::getenv("QV_DRIVES") == nullptr || path.size() < 2 || path[1] != ':') return false;
    const char letter = path[0];
    return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

int open_dos_drive_file(const std::string& path, std::string& error) {
    if (!mount_once(error)) return -1;
    const int handle = hostdos::dos_open(path, hostdos::dos_open_mode::read);
    if (handle < 0) {
        error = shown(path) + ": no such file on the drive, or it cannot be read";
        return -1;
    }
    const int copy = ::memfd_create("quorvel-notes-input", MFD_CLOEXEC);
    std::vector<std::uint8_t> block(65536);
    bool copied = copy >= 0;
    // A read of 0 is the end of the file and a negative one a failure. When memfd_create or
    // write_all fails, `got` is set to 0 but `copied` stays false, so the loop still ends as a
    // failure.
    for (;;) {
        const long got = copied ? hostdos::dos_read(handle, block) : 0;
        if (got <= 0) {
            copied = copied && got == 0;
            break;
        }
        copied = write_all(copy, std::string_view(reinterpret_cast<const char*>(block.data()),
                                                  static_cast<std::size_t>(got)));
    }
    hostdos::dos_close(handle);
    // Copying leaves the offset at the end; without the seek the caller would read nothing.
    if (!copied || ::lseek(copy, 0, SEEK_SET) != 0) {
        if (copy >= 0) ::close(copy);
        error = shown(path) + ": cannot be read";
        return -1;
    }
    return copy;
}

bool write_dos_drive_file(const std::string& path, std::string_view bytes, std::string& error) {
    if (!mount_once(error)) return false;
    hostdos::dos_path target = hostdos::canonical(path);
    if (target.error != hostdos::dos_path_error::none || target.parts.empty()) {
        error = path + ": no DOS file name";
        return false;
    }
    const std::string target_text = hostdos::dos_path_text(target);
    if (!hostdos::dos_replaceable(target_text)) {
        error = "cannot write " + target_text +
                ": the drive or the file is write-protected, or the directory is missing";
        return false;
    }
    if (bytes.size() > formats::dos_file_bytes_most) {
        error = target_text + ": longer than a DOS file can be";
        return false;
    }
    hostdos::dos_path work = target;
    // The work file shares the target's directory: C:\QV\NOTE.WD is written as C:\QV\NOTES.$$$.
    // The check for empty parts above makes back() valid.
    work.parts.back() = work_name;
    const std::string work_text = hostdos::dos_path_text(work);
    const int handle = hostdos::dos_create_work(work_text);
    if (handle < 0) {
        error = "cannot create " + work_text;
        return false;
    }
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    bool written = true;
    for (std::size_t at = 0; written && at < data.size();) {
        const long put = hostdos::dos_write(handle, data.subspan(at));
        // Zero counts as failure too, or the loop would never end. A short write goes on from
        // where it stopped: 4 of 10 bytes put, then subspan(4). Empty input skips the loop and
        // leaves an empty file.
        written = put > 0;
        if (written) at += static_cast<std::size_t>(put);
    }
    written = written && hostdos::dos_flush(handle) == 0;
    // The close stands first in the condition so that the handle is closed even after a failed
    // write.
    written = hostdos::dos_close(handle) == 0 && written;
    if (!written || hostdos::dos_replace(work_text, target_text) != 0) {
        hostdos::dos_delete(work_text);
        error = written ? "cannot put " + work_text + " in the place of " + target_text
                        : "cannot write " + target_text + ": the disk is full or refuses it";
        return false;
    }
    return true;
}

void release_dos_drives() {
    if (!dos_drives.mounted) return;
    // Files are reset before the drives they lie on.
    hostdos::dos_files_reset();
    hostdos::drives_reset();
    dos_drives = dos_drives_state{};
}

} // namespace qv::notes
