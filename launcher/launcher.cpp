// quorvel-installer [--disk DISK] [DIR | IMAGE]: the Quorvel installer with its distribution
// disk (or DISK, a directory or a disk image) as drive A: (write-protected, the current drive)
// and DIR or the disk image IMAGE (default: the current directory) as drive C:.
// The installer and the disk are found beside this program (its own file, /proc/self/exe), so
// that the same launcher works in the build tree, in an installed prefix and in a staging copy
// of one. It sets QV_DRIVES and QV_CURRENT and becomes the installer. It asks the system for
// nothing but what launcher/host.h names (no C++ library call is made, and on x86-64 Linux no
// library is linked at all), so that it adds next to nothing to the installer's start.
#include "launcher/host.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace qv::launcher {

namespace {

constexpr std::string_view program = "quorvel-installer";
constexpr int standard_output = 1;
constexpr int standard_error = 2;

[[noreturn]] void fail(std::string_view message);

// A text that grows in the host's memory (a grown text leaves its old bytes behind: the
// launcher makes a few short texts and then becomes the installer).
struct text {
    char* bytes = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;

    text() = default;
    explicit text(std::string_view from) { append(from); }
    text(const text& other) : text(other.view()) {}
    text(text&& other) noexcept
        : bytes(std::exchange(other.bytes, nullptr)), size(std::exchange(other.size, 0)),
          capacity(std::exchange(other.capacity, 0)) {}
    text& operator=(text other) noexcept {
        std::swap(bytes, other.bytes);
        std::swap(size, other.size);
        std::swap(capacity, other.capacity);
        return *this;
    }

    text& append(std::string_view more) {
        if (size + more.size() + 1 > capacity) {
            const std::size_t wanted =
                std::max({size + more.size() + 1, capacity * 2, std::size_t{64}});
            auto* grown = static_cast<char*>(host::grab(wanted));
            if (grown == nullptr) fail("out of memory");
            std::copy_n(bytes, size, grown);
            bytes = grown;
            capacity = wanted;
        }
        std::copy_n(more.data(), more.size(), bytes + size);
        size += more.size();
        bytes[size] = '\0';
        return *this;
    }
    text& operator+=(std::string_view more) { return append(more); }
    void pop_back() {
        if (size > 0) bytes[--size] = '\0';
    }
    std::string_view view() const { return {bytes != nullptr ? bytes : "", size}; }
    const char* c_str() const { return bytes != nullptr ? bytes : ""; }
    bool empty() const { return size == 0; }
};

// False when not every byte could be written.
bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const long put = host::write(fd, text.data(), text.size());
        if (put == -EINTR) continue;
        if (put <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// The part of `whole` from `from` on, at most `count` characters (substr, which may throw, is
// not used: nothing here calls into the C++ library).
std::string_view part_of(std::string_view whole, std::size_t from,
                         std::size_t count = std::string_view::npos) {
    from = std::min(from, whole.size());
    return {whole.data() + from, std::min(count, whole.size() - from)};
}

// Whether `whole` begins with `start` (string_view's starts_with goes through substr, which
// may throw: unoptimised, it calls into the C++ library).
bool begins_with(std::string_view whole, std::string_view start) {
    return part_of(whole, 0, start.size()) == start;
}

text cat(std::initializer_list<std::string_view> parts) {
    text joined;
    for (std::string_view part : parts) joined += part;
    return joined;
}

[[noreturn]] void fail(std::string_view message) {
    text line(program);
    line += ": ";
    line += message;
    line += "\n";
    write_all(standard_error, line.view());
    host::exit(2);
}

struct launch_state {
    int start_fd = -1; // where the launcher was started: relative paths are taken from here
    text start;        // its path, for a report
    text here;         // the directory of the launcher's own file
};

launch_state launch;

text current_dir() {
    std::array<char, PATH_MAX> path{};
    if (host::getcwd(path.data(), path.size()) != 0) return {};
    return text(path.data());
}

void return_to_start() {
    if (host::fchdir(launch.start_fd) != 0)
        fail(cat({"cannot return to the directory ", launch.start.view()}).view());
}

// The real path of a directory, as the directory it is once entered; false when it cannot be
// entered.
bool real_dir(const char* path, text& real) {
    if (host::chdir(path) != 0) return false;
    real = current_dir();
    return_to_start();
    return !real.empty();
}

// The part of a path before its last '/': "." when it has none, "/" for a file in the root.
text directory_part(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return text(".");
    if (slash == 0) return text("/");
    return text(part_of(path, 0, slash));
}

// The directory of the launcher's own file, every link on the way resolved: the kernel's name
// for the file, or, where /proc is not mounted, the name it was started by with its links
// followed.
text own_dir(const char* argv0) {
    std::array<char, PATH_MAX> target{};
    const long n = host::readlink("/proc/self/exe", target.data(), target.size() - 1);
    if (n > 0) return directory_part(std::string_view(target.data(), static_cast<std::size_t>(n)));
    text file(argv0);
    for (int links = 0; links < 40; ++links) {
        const long m = host::readlink(file.c_str(), target.data(), target.size() - 1);
        if (m <= 0) break;
        const std::string_view to(target.data(), static_cast<std::size_t>(m));
        file = to.starts_with('/') ? text(to) : cat({directory_part(file.view()).view(), "/", to});
    }
    text real;
    if (!real_dir(directory_part(file.view()).c_str(), real)) return text(".");
    return real;
}

bool is_directory(const text& path) {
    struct stat info {};
    return host::stat(path.c_str(), info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const text& path) {
    struct stat info {};
    return host::stat(path.c_str(), info) == 0;
}

// Whether an entry of an environment sets the variable `name`.
bool sets(std::string_view line, std::string_view name) {
    return line.size() > name.size() && begins_with(line, name) && line[name.size()] == '=';
}

// The value of a variable of the environment the launcher was started with, or null.
const char* setting(std::string_view name) {
    for (char** entry = host::environment(); *entry != nullptr; ++entry) {
        if (sets(*entry, name)) return *entry + name.size() + 1;
    }
    return nullptr;
}

// The environment the installer gets: the launcher's, with QV_DRIVES set to `drives` and, when
// `current` is not empty, QV_CURRENT to it (any earlier entries of those names left out).
char** installer_environment(std::string_view drives, std::string_view current) {
    std::size_t count = 0;
    for (char** entry = host::environment(); *entry != nullptr; ++entry) ++count;
    auto** made = static_cast<char**>(host::grab((count + 3) * sizeof(char*)));
    if (made == nullptr) fail("out of memory");
    std::size_t at = 0;
    for (char** entry = host::environment(); *entry != nullptr; ++entry) {
        const std::string_view line(*entry);
        if (sets(line, "QV_DRIVES") || (!current.empty() && sets(line, "QV_CURRENT"))) continue;
        made[at++] = *entry;
    }
    // A text's bytes outlive it: the host's memory is never given back.
    made[at++] = cat({"QV_DRIVES=", drives}).bytes;
    if (!current.empty()) made[at++] = cat({"QV_CURRENT=", current}).bytes;
    made[at] = nullptr;
    return made;
}

// A mount list splits at ';' and a mount's options at ',': a path holding either cannot be
// named in it.
void check_mountable(const text& path) {
    if (path.view().find_first_of(";,") != std::string_view::npos)
        fail(cat({path.view(), ": a drive directory's path cannot hold ';' or ','"}).view());
}

// A drive's directory, or its disk image, by its real path (a newline at the end of its name
// kept): an image's directory is made real, its own name kept.
text drive_of(std::string_view given_view) {
    const text given(given_view);
    struct stat info {};
    if (host::stat(given.c_str(), info) != 0) fail(cat({given_view, ": no such directory"}).view());
    text drive;
    if (S_ISDIR(info.st_mode)) {
        if (!real_dir(given.c_str(), drive))
            fail(cat({given_view, ": cannot enter the directory"}).view());
    } else if (S_ISREG(info.st_mode)) {
        const std::size_t slash = given_view.rfind('/');
        text parent(slash == std::string_view::npos ? std::string_view(".")
                                                    : part_of(given_view, 0, slash));
        const std::string_view name =
            slash == std::string_view::npos ? given_view : part_of(given_view, slash + 1);
        if (parent.empty()) parent = text("/");
        text real;
        if (!real_dir(parent.c_str(), real))
            fail(cat({given_view, ": cannot enter its directory"}).view());
        if (real.view().ends_with('/')) real.pop_back();
        drive = cat({real.view(), "/", name});
    } else {
        fail(cat({given_view, ": not a directory"}).view());
    }
    check_mountable(drive);
    return drive;
}

// Calls `take` with each entry of a mount list split at ';' as the shell splits a word: empty
// entries between two ';' count, a ';' at the end adds none.
template <typename Take> void for_each_entry(std::string_view list, Take take) {
    while (!list.empty()) {
        const std::size_t semi = list.find(';');
        take(part_of(list, 0, semi));
        if (semi == std::string_view::npos) break;
        list = part_of(list, semi + 1);
    }
}

bool names_drive(std::string_view entry, char letter) {
    return entry.size() >= 2 && (entry[0] == letter || entry[0] == letter + ('a' - 'A')) &&
           entry[1] == '=';
}

// The answer to --help or --version, and the exit status: an answer that cannot be written is
// no success.
int answer(std::string_view text) {
    if (write_all(standard_output, text)) return 0;
    write_all(standard_error, cat({program, ": cannot write to standard output\n"}).view());
    return 1;
}

int usage(std::string_view disk, std::string_view disk_image) {
    return answer(
        cat({"Usage: ", program, " [--disk DISK] [DIR | IMAGE]\n       ", program,
             " --help | --version\n"
             "Runs the Quorvel installation menu in this terminal (80 x 24 or larger), with "
             "the\n"
             "distribution disk as drive A: (write-protected, the current drive) and DIR as "
             "drive C:.\n"
             "DIR is the host directory that holds a DOS drive; the default is the current "
             "directory.\n"
             "IMAGE is a FAT disk image instead (a floppy image, or a hard-disk image whose "
             "first FAT\n"
             "partition is C:). --disk DISK takes the distribution disk from DISK, a "
             "directory or a\n"
             "floppy image such as ",
             disk_image,
             ".\n"
             "Settings of your own in the environment win over these: QV_DRIVES replaces "
             "both drives\n"
             "(a DIR given is still drive C:, in place of the C: of QV_DRIVES; its other "
             "drives stay),\n"
             "QV_CURRENT the current drive (set to A:\\ only when A: is mounted), and "
             "QV_KEYS runs the\n"
             "installer headless. For example\n"
             "  QV_DRIVES='A=",
             disk, ",ro;D=/mnt/a' ", program,
             " /home/me/dos\n"
             "The manual page quorvel-installer(1) lists every setting.\n"
             "Exit status: that of the installer (0 the menu was left, 2 an image it cannot "
             "mount); 2 also\n"
             "for a DIR that is neither a directory nor a file and for an unknown option.\n"})
            .view());
}

constexpr std::string_view try_help = " (try 'quorvel-installer --help')";

// A count in decimal.
text decimal(int n) {
    std::array<char, 16> digits{};
    std::size_t at = digits.size();
    do {
        digits[--at] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0 && at > 0);
    return text(std::string_view(digits.data() + at, digits.size() - at));
}

int run(int argc, char** argv) {
    const long start_fd = host::open_directory(".");
    launch.start_fd = start_fd < 0 ? -1 : static_cast<int>(start_fd);
    launch.start = current_dir();
    launch.here = own_dir(argc > 0 ? argv[0] : "");
    const std::string_view here = launch.here.view();
    const text installer = cat({here, "/", QV_LAUNCH_INSTALLER});
    // The disk by its real path, as the mount shows it.
    text disk = cat({here, "/", QV_LAUNCH_DISK});
    if (text real; launch.start_fd >= 0 && is_directory(disk) && real_dir(disk.c_str(), real))
        disk = real;
    const text disk_image = cat({here, "/", QV_LAUNCH_DISK_IMAGE});

    int count = 0;
    std::string_view dir = ".";
    bool operands_only = false;
    bool disk_next = false;
    bool disk_given = false;
    std::string_view disk_arg;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (disk_next) {
            disk_arg = arg;
            disk_given = true;
            disk_next = false;
            continue;
        }
        if (!operands_only) {
            if (arg == "--help") return usage(disk.view(), disk_image.view());
            if (arg == "--version")
                return answer(
                    cat({program, " (Quorvel installation kit) ", QV_LAUNCH_VERSION, "\n"}).view());
            if (arg == "--disk") {
                disk_next = true;
                continue;
            }
            if (begins_with(arg, "--disk=")) {
                disk_arg = part_of(arg, 7);
                disk_given = true;
                continue;
            }
            if (arg == "--") {
                operands_only = true;
                continue;
            }
            if (arg.size() > 1 && arg[0] == '-')
                fail(cat({"unknown option ", arg, try_help}).view());
        }
        ++count;
        dir = arg;
    }
    if (disk_next) fail(cat({"--disk needs a directory or an image", try_help}).view());
    if (count > 1)
        fail(cat({"one drive directory at most, not ", decimal(count).view(), try_help}).view());
    if (launch.start_fd < 0) fail("cannot open the directory it was started in");

    if (disk_given) disk = drive_of(disk_arg);
    const char* user_drives = setting("QV_DRIVES");
    text drives;
    if (user_drives == nullptr) {
        const text drive_c = drive_of(dir);
        check_mountable(disk);
        if (!exists(disk)) fail(cat({"the distribution disk is missing: ", disk.view()}).view());
        drives = cat({"A=", disk.view(), ",ro;C=", drive_c.view()});
    } else if (count == 1 || disk_given) {
        // A DIR on the command line is drive C:, and --disk drive A:, whatever QV_DRIVES says;
        // its other drives stay.
        const text drive_c = count == 1 ? drive_of(dir) : text();
        for_each_entry(user_drives, [&](std::string_view entry) {
            if (entry.empty()) return;
            if (names_drive(entry, 'C') && count == 1) return;
            if (names_drive(entry, 'A') && disk_given) return;
            drives += entry;
            drives += ";";
        });
        if (disk_given) drives += cat({"A=", disk.view(), ",ro;"}).view();
        if (count == 1) drives += cat({"C=", drive_c.view(), ";"}).view();
        drives.pop_back();
    } else {
        drives = text(user_drives);
    }
    bool mounts_a = false;
    if (setting("QV_CURRENT") == nullptr) {
        for_each_entry(drives.view(), [&](std::string_view entry) {
            mounts_a = mounts_a || names_drive(entry, 'A');
        });
    }
    char** installer_env = installer_environment(drives.view(), mounts_a ? "A:\\" : "");
    host::close(launch.start_fd);
    char* installer_argv[] = {const_cast<char*>(installer.c_str()), nullptr};
    const int error =
        static_cast<int>(-host::execve(installer.c_str(), installer_argv, installer_env));
    const char* reason = host::error_text(error);
    const text why =
        reason != nullptr ? text(reason) : cat({"Unknown error ", decimal(error).view()});
    write_all(standard_error,
              cat({program, ": cannot run ", installer.view(), ": ", why.view(), "\n"}).view());
    return error == ENOENT ? 127 : 126;
}

} // namespace

} // namespace qv::launcher

int qv::launcher::launch(int argc, char** argv) {
    return run(argc, argv);
}
