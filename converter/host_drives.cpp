/*
 * Mounts the drives first and only then picks the current directory, because the explicit setting
 * and the default both refer to a mounted drive. A current directory that is given but refused
 * ends the start with a message; it does not fall back to a root.
 */
#include "converter/host_drives.h"

#include "hostdos/drives.h"

namespace qv::converter {

bool start_drives(const char* drives_text, const char* current_text, std::string& message) {
    hostdos::mount_refusal refusal;
    if (!hostdos::mount_drives(drives_text != nullptr ? drives_text : "C=.", refusal)) {
        message = hostdos::describe_mount_refusal(refusal);
        return false;
    }
    if (current_text != nullptr) {
        if (hostdos::set_current_from_text(current_text)) return true;
        // An empty value counts as given, so it gets its own message here; only null reaches the
        // default below.
        message =
            *current_text == '\0'
                ? std::string("QV_CURRENT: bad value \"\"") // as the installer says it
                : "malformed QV_CURRENT, or its directory is missing: " + std::string(current_text);
        return false;
    }
    constexpr int drive_c = 2;
    int drive = drive_c;
    if (!hostdos::drive_ready(drive_c)) {
        // Drives count from 0 for A. With only D and F ready, the scan stops at 3 and the root
        // becomes "D:\"; with none ready it ends at 26 and no root is set.
        for (drive = 0; drive < 26 && !hostdos::drive_ready(drive); ++drive) {
        }
    }
    if (drive < 26) {
        std::string root = {static_cast<char>('A' + drive), ':', '\\'};
        hostdos::set_current_from_text(root);
    }
    return true;
}

} // namespace qv::converter
