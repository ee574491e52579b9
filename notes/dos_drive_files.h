// Files on the kit's DOS drives for the notes tool: with QV_DRIVES set, a path that begins with a
// drive letter and a colon ("C:\QV\NOTE.WD") names a file on a mounted drive, a host directory
// or a disk image alike, read and written through hostdos as the installer reads and writes it.
// The drives are mounted at the first such path; a list the other programs would refuse is
// refused the same way.
#pragma once

#include <string>
#include <string_view>

namespace qv::notes {

// Whether `path` names a file on a DOS drive.
bool is_dos_drive_path(const std::string& path);

// A descriptor from which the file's bytes are read as from the file itself (a copy of them in
// memory, at its start), or -1 with the reason.
int open_dos_drive_file(const std::string& path, std::string& error);

// Writes the file whole through a work file beside it, put in its place when every byte is on
// the disk; false with the reason, the old file kept.
bool write_dos_drive_file(const std::string& path, std::string_view bytes, std::string& error);

// Lets go of the drives (a disk image's lock with them).
void release_dos_drives();

} // namespace qv::notes
