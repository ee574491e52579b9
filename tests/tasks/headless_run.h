// One headless run of the built installer for the end-to-end task tables: the drives and the
// current directory as given, a key script, every screen dump read back; optionally as an
// unprivileged user, so that a file of mode 000 is one the installer really cannot open.
#pragma once

#include "run_program.h"
#include "screen_dumps.h"
#include "temp_dir.h"

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace qv::test {

struct headless_run {
    program_result result;
    std::vector<screen_dump> dumps;

    // Whether dump i shows the text anywhere on its 25 rows.
    bool shows(std::size_t i, const std::string& text) const {
        if (i >= dumps.size()) return false;
        for (const std::string& line : dumps[i].lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    bool any_shows(const std::string& text) const {
        for (std::size_t i = 0; i < dumps.size(); ++i)
            if (shows(i, text)) return true;
        return false;
    }
    // The status line (row 25) of dump i, or nothing.
    std::string status(std::size_t i) const { return i < dumps.size() ? dumps[i].lines[24] : ""; }
};

// Where setpriv is, for runs as nobody; empty when there is none.
inline std::string setpriv_path() {
    for (const char* path : {"/usr/bin/setpriv", "/bin/setpriv"})
        if (::access(path, X_OK) == 0) return path;
    return "";
}

// Whether a run can be one of a user without the rights the test's files deny: the tests run
// as root, whom no mode stops, so the installer must run as nobody; a test run as another user
// is such a user already. The reason when not.
inline std::string why_no_unprivileged_run() {
    if (::geteuid() != 0) return "";
    if (setpriv_path().empty()) return "setpriv is not installed: no run as an unprivileged user";
    return "";
}

// Lets everyone into `dir` and everything below it (the run as nobody writes there).
inline void open_to_everyone(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    fs::permissions(dir, fs::perms::all);
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_symlink()) continue;
        fs::permissions(entry.path(), entry.is_directory()
                                          ? fs::perms::all
                                          : fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::group_write |
                                                fs::perms::others_read | fs::perms::others_write);
    }
}

inline headless_run run_headless(const std::string& drives, const std::string& current,
                                 const std::string& keys, bool unprivileged = false) {
    namespace fs = std::filesystem;
    temp_dir output;
    const fs::path screen = output.path / "screen.txt";
    headless_run r;
    const std::map<std::string, std::string> env = {{"QV_DRIVES", drives},
                                                    {"QV_CURRENT", current},
                                                    {"QV_KEYS", keys},
                                                    {"QV_SCREEN", screen.string()}};
    if (unprivileged && ::geteuid() == 0) {
        write_file(screen, "");
        fs::permissions(output.path, fs::perms::all);
        fs::permissions(screen, fs::perms::all);
        r.result = run_program_with_args(
            setpriv_path(),
            {"--reuid=nobody", "--regid=nogroup", "--clear-groups", QV_INSTALLER_BIN}, env);
    } else {
        r.result = run_program(QV_INSTALLER_BIN, env);
    }
    r.dumps = all_screen_dumps(read_file_if_present(screen).value_or(""));
    return r;
}

} // namespace qv::test
