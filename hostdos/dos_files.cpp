#include "hostdos/dos_files.h"

#include "exitguard/exit_guard.h"
#include "hostdos/drives.h"
#include "hostdos/host_entry.h"
#include "hostdos/image_drive.h"
#include "hostdos/rewrite_lock.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::hostdos {

namespace {

// Handles 0-4 belong to the standard devices; DOS's default table gives a program 20 in all.
constexpr int first_handle = 5;
constexpr int handle_count = 20;
constexpr std::size_t max_dir_chars = 63;

// What the host is asked of a handle goes in blocks of this size, whatever the program asks:
// reads are read ahead and writes written behind in one block per handle.
constexpr std::size_t host_block_bytes = 128 * 1024;
// A file written in one run of this many bytes or more has the host start writing them to the
// disk at once, so that a sync at the end waits only for the last of them instead of all.
constexpr std::uint64_t writeback_run_bytes = 8 * 1024 * 1024;

// Where a handle stands in its file and how long the file is are kept here, so that a write
// needs no question to the host; only a drive with limited space needs the size, and asks the
// host for it when another handle reaches the same file and may have changed it.
//
// The handle's block holds bytes of the file from block_start on: read ahead, or, when
// `pending`, written by the program and not yet by the host. Pending bytes reach the host
// before anything that must see them: a read, a seek (and so a size query), a sync, the close,
// a rename or replace of the file, and a create that truncates it. A handle that shares its
// file with another one has no block, so that each sees what the other wrote at once. A drive
// with limited space is written through: what it holds is at every moment what its count says.
struct open_file {
    bool used = false;
    int fd = -1;
    int drive = 0;
    bool can_read = false;
    bool can_write = false;
    std::uint64_t position = 0;
    std::uint64_t size_bytes = 0;
    bool regular = false; // an ordinary file, whose size says where its bytes end
    dev_t device = 0;
    ino_t inode = 0;
    bool shared = false;   // another handle was opened on the same file while this one was open
    int image_handle = -1; // on a drive that is a disk image: the image's own handle
    // The file was found longer than a DOS file can be: the handle reads, seeks and writes
    // nothing.
    bool too_large = false;
    std::uint64_t host_offset = 0; // where the descriptor stands (reads go through read(2))
    std::uint64_t block_start = 0;
    std::size_t block_bytes = 0;
    bool pending = false;      // the block's bytes wait to be written to the host
    bool write_failed = false; // bytes written behind were lost: every later write, the sync
                               // and the close fail
    // The run of bytes written one after another that the host was not yet asked to write out.
    std::uint64_t run_start = 0;
    std::uint64_t run_end = 0;
};

// A rewrite under way: its work file, the lock of the work file's directory, held from the
// file's creation until it is renamed over its target or removed, and what the file is, so
// that what stands at the work name then is known to be the file written.
struct rewrite {
    std::string work_path; // canonical DOS path; empty: the record is free
    rewrite_lock lock;
    file_identity written;
};

// As many as the work files a program keeps at once.
constexpr std::size_t most_rewrites = exitguard::most_work_files;

// A work file on record with the exit guard, known by its canonical DOS path.
struct work_file_record {
    std::string dos_path;
    int slot = -1;
};

struct dos_files_state {
    std::array<open_file, handle_count> files{};
    host_read_call host_read = ::read;
    std::array<rewrite, most_rewrites> rewrites{};
    // The blocks of the handles, made at first use and kept for the next file of the same handle;
    // left unfilled, so that a small file touches only the pages its bytes take.
    std::array<std::unique_ptr<std::uint8_t[]>, handle_count> blocks{};
    std::array<work_file_record, exitguard::most_work_files> work_files{};
};

dos_files_state files_state;

// Turns a handle into its slot: handle 5 is slot 0 and handle 24 is slot 19. Standard handles,
// numbers out of range and closed handles give null, which each caller must test.
open_file* file_of(int handle) {
    if (handle < first_handle || handle >= first_handle + handle_count) return nullptr;
    open_file& file = files_state.files[static_cast<std::size_t>(handle - first_handle)];
    return file.used ? &file : nullptr;
}

std::uint8_t* block_of(const open_file& file) {
    std::unique_ptr<std::uint8_t[]>& block =
        files_state.blocks[static_cast<std::size_t>(&file - files_state.files.data())];
    if (!block) block = std::make_unique_for_overwrite<std::uint8_t[]>(host_block_bytes);
    return block.get();
}

// Does no range check: the drive must come from an open handle or from a path that has passed
// writable().
drive_mount& mount_of(int drive) {
    return drives.drives[static_cast<std::size_t>(drive)];
}

// The host's read call (read(2), or a test's) until `count` bytes or the end of the file, from
// `offset`: the descriptor is moved there first when it stands elsewhere. `failed` is set when
// the host fails. Without `whole`, what one call gives is enough (a read ahead: an ordinary file
// gives less than asked at its end, where asking again would give nothing).
std::size_t read_at(open_file& file, std::uint8_t* buffer, std::size_t count, std::uint64_t offset,
                    bool& failed, bool whole = true) {
    if (file.host_offset != offset) {
        if (::lseek(file.fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
            failed = true;
            return 0;
        }
        file.host_offset = offset;
    }
    std::size_t done = 0;
    while (done < count) {
        ssize_t got = files_state.host_read(file.fd, buffer + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed = true;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
        if (!whole) break;
    }
    file.host_offset += done;
    return done;
}

// pwrite(2) until every byte is written or the host stops taking them; the bytes written.
std::size_t write_at(int fd, const std::uint8_t* data, std::size_t count, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t put = ::pwrite(fd, data + done, count - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
    }
    return done;
}

// Notes bytes the host took at `offset`; once they continue a run of writeback_run_bytes, the host
// starts writing the run to the disk, without waiting for it (a sync still waits for every
// byte).
void note_written(open_file& file, std::uint64_t offset, std::size_t count) {
    if (offset != file.run_end) file.run_start = offset;
    file.run_end = offset + count;
    if (file.run_end - file.run_start < writeback_run_bytes) return;
    ::sync_file_range(file.fd, static_cast<off_t>(file.run_start),
                      static_cast<off_t>(file.run_end - file.run_start), SYNC_FILE_RANGE_WRITE);
    file.run_start = file.run_end;
}

// Writes the pending bytes of a handle's block; false when the host took not all of them. The
// file then ends where the host left it, and a drive with limited space gets back the bytes
// that never came.
bool write_pending(open_file& file) {
    if (!file.pending) return true;
    const std::size_t done = write_at(file.fd, block_of(file), file.block_bytes, file.block_start);
    note_written(file, file.block_start, done);
    const bool whole = done == file.block_bytes;
    file.pending = false;
    file.block_bytes = 0;
    if (whole) return true;
    file.write_failed = true;
    struct stat info {};
    if (::fstat(file.fd, &info) == 0 &&
        static_cast<std::uint64_t>(info.st_size) < file.size_bytes) {
        const std::uint64_t lost = file.size_bytes - static_cast<std::uint64_t>(info.st_size);
        file.size_bytes = static_cast<std::uint64_t>(info.st_size);
        drive_mount& mount = mount_of(file.drive);
        if (mount.limited) mount.free_bytes += lost;
    }
    return false;
}

// What the program wrote through the handles on the file `info` describes reaches it first;
// whether any of them held bytes back.
bool write_pending_of(const struct stat& info) {
    bool any = false;
    for (open_file& file : files_state.files) {
        if (file.used && file.pending && file.device == info.st_dev && file.inode == info.st_ino) {
            write_pending(file);
            any = true;
        }
    }
    return any;
}

// Before the file at `place` is renamed: a handle still open on it has written it whole. Only
// a handle open for writing can hold bytes back, and the handles of other files are left alone
// (a helper thread may be writing one).
void write_pending_at(const host_place& place) {
    const bool any_writer =
        std::any_of(files_state.files.begin(), files_state.files.end(),
                    [](const open_file& file) { return file.used && file.can_write; });
    struct stat info {};
    if (any_writer && stat_place(place, info)) write_pending_of(info);
}

// A free entry of the table taken for a file of `drive`: its handle, or -1 when the table is full.
int take_handle(int drive, bool can_read, bool can_write) {
    for (std::size_t i = 0; i < files_state.files.size(); ++i) {
        open_file& file = files_state.files[i];
        if (file.used) continue;
        file = open_file{};
        file.used = true;
        file.drive = drive;
        file.can_read = can_read;
        file.can_write = can_write;
        return first_handle + static_cast<int>(i);
    }
    return -1;
}

// The handle of a file just opened; `info` says what the file is and how long it is now.
int new_handle(int fd, int drive, bool can_read, bool can_write, const struct stat& info) {
    const int handle = take_handle(drive, can_read, can_write);
    if (handle < 0) {
        ::close(fd);
        return -1;
    }
    open_file& file = *file_of(handle);
    file.fd = fd;
    file.size_bytes = static_cast<std::uint64_t>(info.st_size);
    file.regular = S_ISREG(info.st_mode);
    file.too_large = file.size_bytes > dos_file_bytes_most;
    file.device = info.st_dev;
    file.inode = info.st_ino;
    for (open_file& other : files_state.files) {
        if (&other == &file || !other.used) continue;
        if (other.device == file.device && other.inode == file.inode) {
            // What the other handle holds back reaches the file before the new one sees it.
            write_pending(other);
            other.block_bytes = 0;
            other.shared = true;
            file.shared = true;
        }
    }
    return handle;
}

// Whether the file of a handle is now longer than a DOS file can be (another program wrote it);
// such a file stays refused to the handle. A file the host cannot tell about counts as one.
bool grown_too_large(open_file& file) {
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 ||
        static_cast<std::uint64_t>(info.st_size) > dos_file_bytes_most)
        file.too_large = true;
    return file.too_large;
}

// Checked before a create touches the host, so a full table never leaves a truncated file.
bool handle_free() {
    for (const open_file& file : files_state.files) {
        if (!file.used) return true;
    }
    return false;
}

// The handle of a file opened on a disk image, or -1 (the image's handle closed) when the table
// is full.
int new_image_handle(int image_handle, int drive, bool can_read, bool can_write) {
    if (image_handle < 0) return -1;
    const int handle = take_handle(drive, can_read, can_write);
    if (handle < 0) {
        image_close(drive, image_handle);
        return -1;
    }
    open_file& file = *file_of(handle);
    file.image_handle = image_handle;
    file.size_bytes = image_file_size(drive, image_handle);
    return handle;
}

// Tests the path's error first and the drive's range and mount next, because mount_of indexes the
// table unchecked.
bool writable(const dos_path& path) {
    return path.error == dos_path_error::none && drive_ready(path.drive) &&
           !mount_of(path.drive).read_only;
}

// Bytes of a removed or truncated file go back to a drive with limited space.
void give_back(int drive, std::uint64_t bytes) {
    drive_mount& mount = mount_of(drive);
    if (!mount.limited) return;
    std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    // Adds without wrapping: with a count 10 below the maximum, giving back 20 yields the maximum,
    // not 9.
    mount.free_bytes = bytes > most - mount.free_bytes ? most : mount.free_bytes + bytes;
}

// Joins the components in the form current_dirs keeps, with no drive letter and no leading
// backslash; the root gives an empty text.
std::string dir_text(const dos_path& path) {
    std::string text;
    for (const std::string& part : path.parts) {
        if (!text.empty()) text += '\\';
        text += part;
    }
    return text;
}

rewrite* rewrite_of(const std::string& work_path) {
    for (rewrite& r : files_state.rewrites)
        if (!r.work_path.empty() && r.work_path == work_path) return &r;
    return nullptr;
}

// The rewrite of this work file is over: its lock goes (with the directory's last one).
void end_rewrite(const std::string& work_path) {
    if (rewrite* r = rewrite_of(work_path)) *r = rewrite{};
}

// Whether the work name still holds the file this rewrite wrote, and not one another program
// put there.
bool still_written(const host_place& work, const rewrite& r) {
    return place_holds(work, r.written);
}

// The work file of this canonical path is no longer the program's to remove at its end.
void release_work_file(const std::string& dos_path) {
    for (work_file_record& record : files_state.work_files) {
        if (record.slot < 0 || record.dos_path != dos_path) continue;
        exitguard::release_work_file(record.slot);
        record = work_file_record{};
    }
}

// Called inside the hold that covers the file's creation; a second file of the same path takes
// the place of the first. False when the guard has no room for it.
bool record_work_file(int dir_fd, const std::string& host_name, const std::string& dos_path) {
    release_work_file(dos_path);
    const int slot = exitguard::record_work_file(dir_fd, host_name);
    if (slot < 0) return false;
    for (work_file_record& record : files_state.work_files) {
        if (record.slot >= 0) continue;
        record.dos_path = dos_path;
        record.slot = slot;
        return true;
    }
    exitguard::release_work_file(slot);
    return false;
}

} // namespace

int dos_open(std::string_view path, dos_open_mode mode) {
    const host_call call;
    dos_path dos = canonical(path);
    bool wants_write = mode != dos_open_mode::read;
    if (wants_write && !writable(dos)) return -1;
    if (is_image_drive(dos.drive))
        return handle_free() ? new_image_handle(image_open(dos, wants_write), dos.drive,
                                                mode != dos_open_mode::write, wants_write)
                             : -1;
    std::optional<host_place> place = find_host_place(dos);
    if (!place || !place->listed || place->name.empty()) return -1;
    int flags = mode == dos_open_mode::read    ? O_RDONLY
                : mode == dos_open_mode::write ? O_WRONLY
                                               : O_RDWR;
    struct stat info {};
    int fd = open_file_place(*place, flags, info);
    if (fd < 0) return -1;
    return new_handle(fd, dos.drive, mode != dos_open_mode::write, wants_write, info);
}

int dos_create(std::string_view path) {
    const host_call call;
    dos_path dos = canonical(path);
    if (!writable(dos) || !handle_free()) return -1;
    if (is_image_drive(dos.drive))
        return new_image_handle(image_create(dos), dos.drive, true, true);
    std::optional<host_place> place = find_host_place(dos);
    if (!place || place->name.empty()) return -1;
    // Truncated only once opened: a name that leads out is refused before anything changes.
    struct stat info {};
    int fd = open_file_place(*place, O_RDWR | O_CREAT, info, 0666);
    if (fd < 0) return -1;
    // Bytes another handle holds back for the file are cut off with the rest.
    if (write_pending_of(info) && ::fstat(fd, &info) != 0) {
        ::close(fd);
        return -1;
    }
    auto old_size = static_cast<std::uint64_t>(info.st_size);
    if (old_size > 0 && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    give_back(dos.drive, old_size);
    info.st_size = 0;
    return new_handle(fd, dos.drive, true, true, info);
}

int dos_create_work(std::string_view path) {
    const host_call call;
    dos_path dos = canonical(path);
    if (!writable(dos) || !handle_free()) return -1;
    // On an image the work file is an entry of its directory that a signal handler cannot
    // remove; the next work file of that name replaces it.
    if (is_image_drive(dos.drive))
        return new_image_handle(image_create_work(dos), dos.drive, true, true);
    std::optional<host_place> place = find_host_place(dos);
    if (!place || place->name.empty()) return -1;
    // The directory's lock comes first: only under it is whatever stands at the work name a
    // stale file to remove, never another program's live one. A work file made again (the
    // converter's hold file, once for each report) keeps the lock its first one took.
    const std::string work_path = dos_path_text(dos);
    rewrite* record = rewrite_of(work_path);
    if (record == nullptr) {
        for (rewrite& r : files_state.rewrites)
            if (r.work_path.empty()) record = &r;
        if (record == nullptr) return -1;
        if (lock_place_dir(*place, record->lock) != lock_result::taken) {
            *record = rewrite{};
            return -1;
        }
        record->work_path = work_path;
    }
    std::uint64_t freed = 0;
    int dir_fd = -1;
    // A signal between the file's creation and its record would leave it behind: the ending
    // signals wait until it is recorded.
    exitguard::signal_hold hold;
    int fd = create_work_place(*place, dos.parts.back(), freed, &dir_fd);
    give_back(dos.drive, freed);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) != 0) {
        // Made just now and not known by its identity: it goes at once, while it is surely ours.
        if (dir_fd >= 0) ::unlinkat(dir_fd, dos.parts.back().c_str(), 0);
        host_names_changed();
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        if (dir_fd >= 0) ::close(dir_fd);
        // The work file made before under this name (the converter's hold file of an earlier
        // report) goes while the lock is still held; once the lock is given up, whatever stands
        // at the name may be another program's, which neither a signal nor the program removes.
        std::optional<host_place> earlier = find_host_place(dos);
        if (earlier && earlier->listed && record->written.inode != 0 &&
            still_written(*earlier, *record)) {
            remove_file_place(*earlier, freed);
            give_back(dos.drive, freed);
        }
        release_work_file(work_path);
        end_rewrite(work_path);
        return -1;
    }
    record->written = file_identity{info.st_dev, info.st_ino};
    if (!record_work_file(dir_fd, dos.parts.back(), work_path)) {
        // A file no signal would remove is not made at all.
        ::close(fd);
        std::optional<host_place> made = find_host_place(dos);
        if (made && still_written(*made, *record)) remove_file_place(*made, freed);
        end_rewrite(work_path);
        return -1;
    }
    return new_handle(fd, dos.drive, true, true, info);
}

long dos_read(int handle, std::span<std::uint8_t> buffer) {
    open_file* file = file_of(handle);
    if (file == nullptr || !file->can_read || file->too_large) return -1;
    if (file->image_handle >= 0) {
        const long got = image_read(file->drive, file->image_handle, file->position, buffer);
        if (got > 0) file->position += static_cast<std::uint64_t>(got);
        return got;
    }
    // Only a read that reaches the last byte a DOS file can hold asks whether the file has grown
    // past it since it was opened.
    if (file->position + buffer.size() > dos_file_bytes_most && grown_too_large(*file)) return -1;
    if (!write_pending(*file)) return -1;
    std::size_t done = 0;
    bool failed = false;
    // A read ahead of an ordinary file that gave less than a block and reached the file's size
    // found its end: the program, given what there was, asks again if it wants more. A host may
    // give less than asked before the end (FUSE, a network file system): the read goes on.
    bool reached_end = false;
    while (done < buffer.size() && !failed) {
        const std::uint64_t at = file->position + done;
        const std::size_t wanted = buffer.size() - done;
        if (reached_end && at >= file->block_start + file->block_bytes) break;
        if (at >= file->block_start && at < file->block_start + file->block_bytes) {
            const std::size_t from = static_cast<std::size_t>(at - file->block_start);
            const std::size_t n = std::min(wanted, file->block_bytes - from);
            std::copy_n(block_of(*file) + from, n, buffer.data() + done);
            done += n;
            continue;
        }
        // A request as large as a block goes to the host as it stands.
        if (file->shared || wanted >= host_block_bytes) {
            done += read_at(*file, buffer.data() + done, wanted, at, failed);
            break;
        }
        file->block_bytes = 0;
        bool ahead_failed = false;
        const std::size_t got =
            read_at(*file, block_of(*file), host_block_bytes, at, ahead_failed, false);
        // A read ahead that fails costs nothing: what was asked goes to the host as it stands,
        // and only its own failure counts (a bad sector beyond it is not the program's).
        if (ahead_failed) {
            done += read_at(*file, buffer.data() + done, wanted, at, failed);
            break;
        }
        if (got == 0) break;
        file->block_start = at;
        file->block_bytes = got;
        reached_end = file->regular && got < host_block_bytes && at + got >= file->size_bytes;
    }
    file->position += done;
    return failed ? -1 : static_cast<long>(done);
}

long dos_write(int handle, std::span<const std::uint8_t> data) {
    open_file* file = file_of(handle);
    if (file == nullptr || !file->can_write || file->too_large || file->write_failed) return -1;
    if (file->image_handle >= 0) {
        // The image's FAT is its free space, and a DOS file's size its limit.
        const long put = image_write(file->drive, file->image_handle, file->position, data);
        if (put > 0) file->position += static_cast<std::uint64_t>(put);
        file->size_bytes = image_file_size(file->drive, file->image_handle);
        return put == 0 && !data.empty() ? -1 : put;
    }
    std::uint64_t old_size = file->size_bytes;
    std::uint64_t start = file->position;

    // Past the largest size a DOS file has the disk is full, whatever room the host has.
    std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(
        data.size(), start < dos_file_bytes_most ? dos_file_bytes_most - start : 0));
    drive_mount& mount = mount_of(file->drive);
    if (mount.limited) {
        struct stat info {};
        if (file->shared) {
            if (::fstat(file->fd, &info) != 0) return -1;
            old_size = static_cast<std::uint64_t>(info.st_size);
        }
        // The drive is full where the file would end with every free byte taken; the gap of a
        // seek past the end takes room too.
        std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t limit =
            mount.free_bytes > most - old_size ? most : old_size + mount.free_bytes;
        std::uint64_t room = limit > start ? limit - start : 0;
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, room));
    }

    // Bytes read ahead are left behind; bytes written behind stay while the new ones follow them
    // and fit.
    if (!file->pending) file->block_bytes = 0;
    if (file->pending && (start != file->block_start + file->block_bytes ||
                          count > host_block_bytes - file->block_bytes)) {
        if (!write_pending(*file)) return -1;
    }
    std::size_t done = 0;
    if (file->shared || mount.limited || count >= host_block_bytes) {
        done = write_at(file->fd, data.data(), count, start);
        note_written(*file, start, done);
    } else if (count > 0) {
        if (!file->pending) file->block_start = start;
        std::copy_n(data.data(), count, block_of(*file) + file->block_bytes);
        file->block_bytes += count;
        file->pending = true;
        done = count;
    }
    // Only bytes written make a file grow: it ends where they end, or where it ended.
    if (done > 0) {
        file->position = start + done;
        file->size_bytes = std::max(old_size, file->position);
        std::uint64_t grown = file->size_bytes - old_size;
        if (mount.limited) mount.free_bytes -= std::min(grown, mount.free_bytes);
    }
    if (done == 0 && count > 0) return -1;
    return static_cast<long>(done);
}

long dos_seek(int handle, long offset, int whence) {
    open_file* file = file_of(handle);
    if (file == nullptr || file->too_large || whence < 0 || whence > 2) return -1;
    if (file->image_handle >= 0) {
        const std::int64_t base =
            whence == 0 ? 0
            : whence == 1
                ? static_cast<std::int64_t>(file->position)
                : static_cast<std::int64_t>(image_file_size(file->drive, file->image_handle));
        const std::int64_t position = base + offset;
        if (position < 0 || static_cast<std::uint64_t>(position) > dos_file_bytes_most) return -1;
        file->position = static_cast<std::uint64_t>(position);
        return static_cast<long>(position);
    }
    if (!write_pending(*file)) return -1;
    std::int64_t base = 0;
    if (whence == 1) base = static_cast<std::int64_t>(file->position);
    if (whence == 2) {
        struct stat info {};
        if (::fstat(file->fd, &info) != 0) return -1;
        base = static_cast<std::int64_t>(info.st_size);
    }
    if (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) return -1;
    const std::int64_t position = base + offset;
    if (position < 0) return -1;
    // A position DOS cannot give (beyond its largest file, or the end of a file grown past it)
    // is a failed seek that moved nothing.
    if (static_cast<std::uint64_t>(position) > dos_file_bytes_most) {
        if (whence == 2) file->too_large = true;
        return -1;
    }
    file->position = static_cast<std::uint64_t>(position);
    return static_cast<long>(position);
}

bool dos_space_limited(int handle) {
    open_file* file = file_of(handle);
    // An image's free space is its own FAT: a full image is a full disk, as the host's is.
    return file != nullptr && mount_of(file->drive).limited;
}

int dos_close(int handle) {
    open_file* file = file_of(handle);
    if (file == nullptr) return -1;
    if (file->image_handle >= 0) {
        const int closed = image_close(file->drive, file->image_handle);
        *file = open_file{};
        return closed;
    }
    const bool written = write_pending(*file) && !file->write_failed;
    int result = ::close(file->fd);
    *file = open_file{};
    return result == 0 && written ? 0 : -1;
}

int dos_flush(int handle) {
    open_file* file = file_of(handle);
    if (file == nullptr) return -1;
    if (file->image_handle >= 0) return image_flush(file->drive, file->image_handle);
    if (!write_pending(*file) || file->write_failed) return -1;
    return ::fsync(file->fd) == 0 ? 0 : -1;
}

int dos_delete(std::string_view path) {
    const host_call call;
    dos_path dos = canonical(path);
    if (!writable(dos)) return -1;
    if (is_image_drive(dos.drive)) return image_delete(dos);
    const std::string text = dos_path_text(dos);
    std::optional<host_place> place = find_host_place(dos);
    // A work file goes only while it is the one written: another program's at its name stays.
    const rewrite* record = rewrite_of(text);
    const bool foreign = record != nullptr && (!place || !still_written(*place, *record));
    std::uint64_t freed = 0;
    const bool removed = !foreign && place && remove_file_place(*place, freed);
    if (removed || foreign) release_work_file(text);
    end_rewrite(text);
    if (!removed) return -1;
    give_back(dos.drive, freed);
    return 0;
}

int dos_rename(std::string_view from, std::string_view to) {
    const host_call call;
    dos_path source = canonical(from);
    dos_path target = canonical(to);
    if (!writable(source) || !writable(target) || source.drive != target.drive) return -1;
    if (source.parts.empty() || target.parts.empty()) return -1;
    if (is_image_drive(source.drive)) return image_rename(source, target);
    std::optional<host_place> host_from = find_host_place(source);
    std::optional<host_place> host_to = find_host_place(target);
    if (!host_from || !host_to) return -1;
    write_pending_at(*host_from);
    if (!rename_place(*host_from, *host_to)) return -1;
    release_work_file(dos_path_text(source));
    end_rewrite(dos_path_text(source));
    return 0;
}

int dos_replace(std::string_view from, std::string_view to) {
    const host_call call;
    dos_path source = canonical(from);
    dos_path target = canonical(to);
    if (!writable(source) || !writable(target) || source.drive != target.drive) return -1;
    if (is_image_drive(source.drive)) return image_replace(source, target);
    std::optional<host_place> host_from = find_host_place(source);
    if (!host_from || !host_from->listed) return -1;
    write_pending_at(*host_from);
    std::optional<host_place> host_to = find_host_place(target);
    if (!host_to) return -1;
    const std::string work_path = dos_path_text(source);
    const rewrite* record = rewrite_of(work_path);
    // A file no rewrite of this program created is renamed under the lock all the same.
    rewrite_lock lock;
    if (record == nullptr) {
        if (lock_place_dir(*host_from, lock) != lock_result::taken) return -1;
        // Under the lock the names are looked at as they stand: another program may have
        // written them while this one waited for it.
        host_from = find_host_place(source);
        host_to = find_host_place(target);
        if (!host_from || !host_from->listed || !host_to) return -1;
    }
    std::uint64_t freed = 0;
    // A work file moves only while its name holds the file written.
    const replace_outcome outcome =
        replace_place(*host_from, *host_to, freed, record != nullptr ? &record->written : nullptr);
    if (outcome == replace_outcome::not_written) return dos_replace_not_written;
    // Refused, the work file is still the program's: its removal comes under the lock.
    if (outcome == replace_outcome::refused) return -1;
    // Either way the file now holds the target's content: nothing to remove at a signal.
    release_work_file(work_path);
    end_rewrite(work_path);
    give_back(target.drive, freed);
    return 0;
}

bool dos_replaceable(std::string_view to) {
    const host_call call;
    dos_path target = canonical(to);
    if (!writable(target)) return false;
    if (is_image_drive(target.drive)) return image_replaceable(target);
    std::optional<host_place> place = find_host_place(target);
    return place && place_replaceable(*place);
}

bool dos_exists(std::string_view path) {
    const host_call call;
    const dos_path dos = canonical(path);
    if (is_image_drive(dos.drive)) return image_is_file(dos);
    std::optional<host_place> place = find_host_place(dos);
    return place && place->listed && !place->name.empty() && kind_of(*place) == host_kind::file;
}

bool dos_entry_exists(std::string_view path, int attributes) {
    const host_call call;
    dos_path dos = canonical(path, true);
    if (dos.error != dos_path_error::none || dos.parts.empty()) return false;
    // An image's directory is in memory: its search is the lookup.
    if (is_image_drive(dos.drive) || dos.parts.back().find_first_of("*?") != std::string::npos) {
        dos_search search;
        std::string name;
        return dos_find_first(path, attributes, search, name);
    }
    std::optional<host_place> place = find_host_place(dos);
    if (!place || !place->listed) return false;
    host_kind kind = kind_of(*place);
    return kind == host_kind::file || kind == host_kind::directory;
}

bool dos_same_entry(std::string_view a, std::string_view b) {
    const host_call call;
    const dos_path dos_a = canonical(a);
    const dos_path dos_b = canonical(b);
    if (is_image_drive(dos_a.drive) || is_image_drive(dos_b.drive))
        return image_same_entry(dos_a, dos_b);
    auto identify = [](std::string_view path, struct stat& info) {
        std::optional<host_place> place = find_host_place(canonical(path));
        if (!place || (!place->listed && !place->name.empty())) return false;
        return stat_place(*place, info);
    };
    struct stat info_a {};
    struct stat info_b {};
    // A copy's target, asked second, is the one that is mostly not there yet.
    if (!identify(b, info_b) || !identify(a, info_a)) return false;
    return info_a.st_dev == info_b.st_dev && info_a.st_ino == info_b.st_ino;
}

int dos_make_dir(std::string_view path) {
    const host_call call;
    dos_path dos = canonical(path);
    if (!writable(dos) || dir_text(dos).size() > max_dir_chars) return -1;
    if (is_image_drive(dos.drive)) return image_make_dir(dos);
    std::optional<host_place> place = find_host_place(dos);
    return place && make_dir_place(*place) ? 0 : -1;
}

int dos_change_dir(std::string_view path) {
    const host_call call;
    dos_path dos = canonical(path);
    if (is_image_drive(dos.drive)) {
        if (!image_is_directory(dos)) return -1;
    } else {
        std::optional<host_place> place = find_host_place(dos);
        if (!place || kind_of(*place) != host_kind::directory) return -1;
    }
    std::string text = dir_text(dos);
    if (text.size() > max_dir_chars) return -1;
    drives.current_dirs[static_cast<std::size_t>(dos.drive)] = text;
    return 0;
}

int dos_get_current_drive() {
    return drives.current_drive;
}

void dos_set_current_drive(int drive) {
    if (drive >= 0 && drive < 26) drives.current_drive = drive;
}

int dos_get_current_dir(int drive_1based, std::string& out) {
    // 0 means the current drive and 3 means C, index 2; drive_ready then refuses anything outside
    // the table before it is indexed.
    int drive = drive_1based == 0 ? drives.current_drive : drive_1based - 1;
    if (!drive_ready(drive)) return -1;
    out = drives.current_dirs[static_cast<std::size_t>(drive)];
    return 0;
}

bool dos_find_first(std::string_view pattern, int attribute, dos_search& search,
                    std::string& name) {
    const host_call call;
    search = dos_search{};
    dos_path dos = canonical(pattern, true);
    if (dos.error != dos_path_error::none || dos.parts.empty()) return false;
    search.pattern = dos.parts.back();
    dos.parts.pop_back();
    if (is_image_drive(dos.drive)) {
        search.names = image_search(dos, search.pattern, attribute);
        return dos_find_next(search, name);
    }
    std::optional<host_place> dir = find_host_place(dos);
    if (!dir) return false;
    // Each name shows what opening it reaches: its twin, resolved beneath the root.
    for (const host_listing_entry& entry : list_host_dir(*dir)) {
        if (!dos_name_matches(search.pattern, entry.dos_name)) continue;
        host_kind kind = kind_of(entry.place);
        bool wanted = kind == host_kind::file ||
                      ((attribute & dos_attribute_directory) != 0 && kind == host_kind::directory);
        if (wanted) search.names.push_back(entry.dos_name);
    }
    return dos_find_next(search, name);
}

bool dos_find_next(dos_search& search, std::string& name) {
    if (search.next >= search.names.size()) return false;
    name = search.names[search.next++];
    return true;
}

void dos_files_reset() {
    for (open_file& file : files_state.files) {
        if (file.used && file.image_handle >= 0) {
            image_close(file.drive, file.image_handle);
        } else if (file.used) {
            write_pending(file);
            ::close(file.fd);
        }
        file = open_file{};
    }
    files_state.host_read = ::read;
    for (rewrite& r : files_state.rewrites) r = rewrite{};
    rewrite_lock_reset();
    for (work_file_record& record : files_state.work_files) {
        if (record.slot >= 0) exitguard::release_work_file(record.slot);
        record = work_file_record{};
    }
}

void dos_remove_work_files() {
    for (work_file_record& record : files_state.work_files) record = work_file_record{};
    exitguard::remove_work_files();
}

void dos_set_host_read(host_read_call call) {
    files_state.host_read = call == nullptr ? ::read : call;
}

} // namespace qv::hostdos
