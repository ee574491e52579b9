// The kit as a user installs it: cmake --install into a staging directory (DESTDIR), then the
// installed launcher, installer and converter run from there with no setting that points them
// at their files; and the --help and --version answers of every program.
#include "fat_tools.h"
#include "run_program.h"
#include "screen_dumps.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>
using namespace qv::test;

namespace {

namespace fs = std::filesystem;

const std::string menu_status_line =
    " QUORVEL Installation - Select menu letter" + std::string(38, ' ');

// One staged installation per test program, under the prefix /usr as a package has it.
class Installed : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        stage = std::make_unique<temp_dir>("qv-stage-");
        install =
            run_program_with_args(QV_CMAKE_COMMAND, {"--install", QV_BUILD_DIR, "--prefix", "/usr"},
                                  {{"DESTDIR", stage->path.string()}}, "", "", 120);
    }
    static void TearDownTestSuite() { stage.reset(); }

    void SetUp() override { ASSERT_EQ(install.exit_code, 0) << install.out << install.err; }

    static fs::path usr() { return stage->path / "usr"; }
    static std::string launcher() { return (usr() / "bin/quorvel-installer").string(); }
    static std::string converter() { return (usr() / "bin/ir-to-qv").string(); }
    static std::string notes() { return (usr() / "bin/quorvel-notes").string(); }
    static std::string program() { return (usr() / "libexec/quorvel/installer").string(); }

    static std::unique_ptr<temp_dir> stage;
    static program_result install;
};

std::unique_ptr<temp_dir> Installed::stage;
program_result Installed::install;

bool is_executable(const fs::path& path) {
    return fs::is_regular_file(path) &&
           (fs::status(path).permissions() & fs::perms::others_exec) != fs::perms::none;
}

TEST_F(Installed, EveryFileLiesInItsStandardDirectory) {
    for (const char* name : {"bin/quorvel-installer", "bin/ir-to-qv", "bin/quorvel-notes",
                             "libexec/quorvel/installer"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(is_executable(usr() / name));
    }
    // The build tree keeps the programs' own names.
    EXPECT_TRUE(is_executable(QV_INSTALLER_BIN));
    EXPECT_EQ(fs::path(QV_CONVERTER_BIN).filename(), "IR-TO-QV");
    EXPECT_FALSE(fs::exists(usr() / "bin/installer"));

    for (const char* name : {"MENU.WD", "SCREEN", "NOTE.WD", "GLOBAL.GA", "NORM.LA"}) {
        SCOPED_TRACE(name);
        const fs::path installed = usr() / "share/quorvel/disk" / name;
        EXPECT_FALSE(read_file(installed).empty());
        EXPECT_EQ(read_file(installed), read_file(fs::path(QV_DISK_DIR) / name));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(usr() / "share/quorvel/disk"),
                            fs::directory_iterator()),
              5);

    // Bash completion, one script per command under its name, as bash-completion looks for it.
    for (const char* command : {"quorvel-notes", "quorvel-installer", "ir-to-qv"}) {
        SCOPED_TRACE(command);
        const fs::path installed = usr() / "share/bash-completion/completions" / command;
        EXPECT_FALSE(read_file(installed).empty());
        EXPECT_EQ(read_file(installed),
                  read_file(fs::path(QV_SOURCE_DIR) / "packaging/completion" / command));
        EXPECT_FALSE(is_executable(installed));
    }

    // Manual pages gzipped, each naming its program in its title line.
    const std::map<std::string, std::string> pages = {
        {"quorvel-installer.1.gz", ".TH QUORVEL-INSTALLER 1"},
        {"ir-to-qv.1.gz", ".TH IR-TO-QV 1"},
        {"quorvel-notes.1.gz", ".TH QUORVEL-NOTES 1"}};
    for (const auto& [page, title] : pages) {
        SCOPED_TRACE(page);
        const fs::path path = usr() / "share/man/man1" / page;
        EXPECT_EQ(read_file(path).substr(0, 2), "\x1f\x8b");
        program_result text = run_program_with_args("/bin/gzip", {"-dc", path.string()}, {});
        EXPECT_EQ(text.exit_code, 0) << text.err;
        EXPECT_EQ(text.out.substr(0, title.size()), title);
        EXPECT_EQ(text.out.find('@'), std::string::npos) << "a placeholder left unreplaced";
        // Dated by the release, as YYYY-MM-DD, after the section number.
        const std::string dated = text.out.substr(title.size(), 14);
        EXPECT_EQ(dated.substr(0, 2), " \"");
        EXPECT_EQ(dated.substr(6, 1) + dated.substr(9, 1) + dated.substr(12, 2), "--\" ");
    }
    // The documentation: the machine-readable copyright under the MIT (Expat) licence, the
    // package's changelog with its Debian revision, the README as it stands in the source.
    const fs::path doc = usr() / "share/doc/quorvel-kit";
    const std::string copyright = read_file(doc / "copyright");
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/"
                              "copyright-format/1.0/\n",
                              0),
              0u);
    EXPECT_NE(copyright.find("\nLicense: Expat\n"), std::string::npos);
    program_result changelog =
        run_program_with_args("/bin/gzip", {"-dc", (doc / "changelog.Debian.gz").string()}, {});
    EXPECT_EQ(changelog.exit_code, 0) << changelog.err;
    EXPECT_EQ(changelog.out.rfind("quorvel-kit (" QV_KIT_VERSION "-1) ", 0), 0u);
    EXPECT_EQ(read_file(doc / "README.md"), read_file(fs::path(QV_SOURCE_DIR) / "README.md"));

    // The sample reports, as in the source tree.
    for (const char* name : {"notes", "people", "schedule", "tasks"}) {
        SCOPED_TRACE(name);
        const fs::path installed = usr() / "share/quorvel/examples" / name;
        EXPECT_FALSE(read_file(installed).empty());
        EXPECT_EQ(read_file(installed),
                  read_file(fs::path(QV_SOURCE_DIR) / "data/examples" / name));
    }
}

// The installed samples convert with the installed converter, as the manual page shows.
// Each manual page refers to the other two, and says what in the environment changes what its
// program does: the installer's names the terminal's settings and the size it needs.
TEST_F(Installed, ManualPagesReferToEachOtherAndNameTheirSettings) {
    struct page_case {
        const char* page;
        std::vector<std::string> names;
        std::vector<std::string> never;
    };
    const page_case cases[] = {
        {"quorvel-installer.1.gz",
         {".BR ir-to-qv (1)", ".BR quorvel-notes (1)", ".B TERM\n", ".B ESCDELAY\n",
          ".B NO_COLOR\n", ".BR LC_ALL \", \" LC_CTYPE \", \" LANG\n", "smaller than 80 by 24"},
         {"80 by 25"}},
        {"ir-to-qv.1.gz",
         {".BR quorvel-installer (1)", ".BR quorvel-notes (1)",
          "report that could not be read to its end"},
         {}},
        {"quorvel-notes.1.gz", {".BR quorvel-installer (1)", ".BR ir-to-qv (1)"}, {}},
    };
    for (const page_case& c : cases) {
        SCOPED_TRACE(c.page);
        const fs::path path = usr() / "share/man/man1" / c.page;
        program_result text = run_program_with_args("/bin/gzip", {"-dc", path.string()}, {});
        ASSERT_EQ(text.exit_code, 0) << text.err;
        for (const std::string& name : c.names)
            EXPECT_NE(text.out.find(name), std::string::npos) << name;
        for (const std::string& name : c.never)
            EXPECT_EQ(text.out.find(name), std::string::npos) << name;
    }
}

TEST_F(Installed, TheSampleReportsConvert) {
    temp_dir c("qv-c-");
    fs::create_directory(c.path / "IR");
    fs::create_directory(c.path / "QV");
    for (const fs::directory_entry& entry :
         fs::directory_iterator(usr() / "share/quorvel/examples"))
        fs::copy_file(entry.path(), c.path / "IR" / entry.path().filename());
    program_result run =
        run_program(converter(), {{"QV_DRIVES", "C=" + c.path.string()}}, " \n\nY");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_file(c.path / "QV/TEMP.WD").rfind("NORM ", 0), 0u);
    EXPECT_NE(run.out.find("3 new record(s) created from file: TASKS"), std::string::npos);
}

// The launcher with the settings a case gives (none: the installed disk is found by itself).
struct launch_case {
    const char* name;
    std::vector<std::string> args;          // "%C" stands for the C: directory
    std::map<std::string, std::string> env; // "%C", "%E" (an empty directory) and "%D" (the
                                            // installed disk) in values
    bool disk_on_c;                         // a copy of the disk in the C: directory
    bool c_is_cwd;                          // started in the C: directory
    int status;
    const char* error; // on standard error, or nullptr for the menu reached
};

std::string with_dirs(std::string text, const fs::path& c, const fs::path& empty,
                      const fs::path& disk = {}) {
    for (const auto& [mark, dir] :
         {std::pair{"%C", c}, std::pair{"%E", empty}, std::pair{"%D", disk}}) {
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, 2, dir.string());
    }
    return text;
}

TEST_F(Installed, LauncherMountsTheInstalledDiskAsAAndTheDirectoryAsC) {
    const launch_case cases[] = {
        {"current directory as C:, no setting at all", {}, {}, false, true, 0, nullptr},
        {"DIR as C:", {"%C"}, {}, false, false, 0, nullptr},
        // With C: current the installer looks for its files there: found only on DIR.
        {"DIR is C:", {"%C"}, {{"QV_CURRENT", "C:\\"}}, true, false, 0, nullptr},
        {"DIR without the disk",
         {"%C"},
         {{"QV_CURRENT", "C:\\"}},
         false,
         false,
         1,
         "Cant find MENU.WD"},
        {"the user's QV_DRIVES wins",
         {},
         {{"QV_DRIVES", "A=%E,ro;C=%C"}},
         false,
         true,
         1,
         "Cant find MENU.WD"},
        {"the user's QV_CURRENT wins", {}, {{"QV_CURRENT", "B:\\"}}, false, true, 2, "QV_CURRENT"},
        // With no A: mounted the launcher sets no current drive: C: is, as in the installer.
        {"QV_DRIVES alone", {}, {{"QV_DRIVES", "C=%C"}}, true, false, 0, nullptr},
        {"a DIR is C: over the C: of QV_DRIVES",
         {"%C"},
         {{"QV_DRIVES", "C=%E"}},
         true,
         false,
         0,
         nullptr},
        {"a DIR keeps the other drives of QV_DRIVES",
         {"%C"},
         {{"QV_DRIVES", "D=%D,ro;c=%E"}, {"QV_CURRENT", "D:\\"}},
         false,
         false,
         0,
         nullptr},
        {"a DIR with the disk's A: in QV_DRIVES: A: current",
         {"%C"},
         {{"QV_DRIVES", "A=%D,ro;C=%E"}},
         false,
         false,
         0,
         nullptr},
    };
    for (const launch_case& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir drive_c;
        temp_dir elsewhere;
        temp_dir output;
        const fs::path screen = output.path / "screen.txt";
        if (c.disk_on_c) fs::copy(fs::path(QV_DISK_DIR), drive_c.path);
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(with_dirs(arg, drive_c.path, {}));
        std::map<std::string, std::string> env = {{"QV_KEYS", "<dump> <Esc>"},
                                                  {"QV_SCREEN", screen.string()}};
        for (const auto& [name, value] : c.env)
            env[name] =
                with_dirs(value, drive_c.path, elsewhere.path, usr() / "share/quorvel/disk");
        const std::string before = capture("ls -A '" + drive_c.path.string() + "'");

        program_result r = run_program_with_args(launcher(), args, env, "",
                                                 (c.c_is_cwd ? drive_c : elsewhere).path.string());
        EXPECT_EQ(r.exit_code, c.status) << r.err;
        if (c.error) {
            EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
            continue;
        }
        EXPECT_EQ(r.err, "");
        const std::string dumps = read_file(screen);
        ASSERT_EQ(count_screen_dumps(dumps), 2) << dumps;
        screen_dump menu;
        ASSERT_TRUE(last_screen_dump(dumps.substr(0, dumps.rfind("--- screen ")), menu));
        EXPECT_EQ(menu.lines[24], menu_status_line);
        // Leaving the menu changes nothing on C:.
        EXPECT_EQ(capture("ls -A '" + drive_c.path.string() + "'"), before);
    }
}

// A DIR is mounted exactly as given, a newline at the end of its name included: here the
// directory "c\n" holds the disk and "c" beside it is empty.
TEST_F(Installed, LauncherMountsADirectoryWhoseNameEndsInANewline) {
    temp_dir work;
    const fs::path with_newline = work.path / "c\n";
    fs::create_directory(with_newline);
    fs::create_directory(work.path / "c");
    fs::copy(fs::path(QV_DISK_DIR), with_newline);
    const fs::path screen = work.path / "screen.txt";
    program_result r = run_program_with_args(
        launcher(), {with_newline.string()},
        {{"QV_KEYS", "<dump> <Esc>"}, {"QV_SCREEN", screen.string()}, {"QV_CURRENT", "C:\\"}}, "",
        work.path.string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    screen_dump menu;
    const std::string dumps = read_file(screen);
    ASSERT_TRUE(last_screen_dump(dumps.substr(0, dumps.rfind("--- screen ")), menu)) << dumps;
    EXPECT_EQ(menu.lines[24], menu_status_line);
}

// The launcher takes disk images: the installed floppy image of the disk as A: (--disk) and a
// hard-disk image as C:, with no setting of the user's; key B copies the disk into the image.
TEST_F(Installed, LauncherTakesDiskImages) {
    const fs::path disk_image = usr() / "share/quorvel/disk.img";
    ASSERT_TRUE(fs::exists(disk_image));
    EXPECT_EQ(read_file(disk_image), read_file(fs::path(QV_BUILD_DIR) / "disk.img"));
    temp_dir work;
    const image_kind kind{"partitioned_fat16", 16, 34816, true, false};
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--disk", disk_image.string(), "dos.img"},
          std::vector<std::string>{"--disk=" + disk_image.string(), "dos.img"}}) {
        SCOPED_TRACE(args[0]);
        ASSERT_TRUE(make_image(work.path / "dos.img", kind));
        const program_result r = run_program_with_args(
            launcher(), args, {{"QV_KEYS", "b a c <Space> <wait:50> q <wait:1> x"}}, "", work.path);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        for (const char* name : {"MENU.WD", "SCREEN", "NOTE.WD", "GLOBAL.GA", "NORM.LA"}) {
            const tool_result copied =
                run_mtool("mtype", work.path / "dos.img", volume_offset(kind),
                          {std::string("::/QV/") + name});
            EXPECT_EQ(copied.out, read_file(fs::path(QV_DISK_DIR) / name)) << name;
        }
        EXPECT_EQ(check_volume(work.path / "dos.img", volume_offset(kind)).exit_code, 0);
    }
}

// However it is started, the launcher finds the installer and the disk beside itself: by its
// full path, by a relative one, through a symbolic link (or a link to a link) from elsewhere,
// and under another name than its own; relative paths are still taken from where it was
// started.
TEST_F(Installed, LauncherFindsItsFilesHoweverItIsStarted) {
    temp_dir work;
    fs::create_directory(work.path / "c");
    fs::create_directory(work.path / "links");
    fs::create_symlink(launcher(), work.path / "links" / "qv");
    fs::create_symlink("qv", work.path / "links" / "qv-again");
    struct start_case {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        fs::path cwd;
    };
    const start_case cases[] = {
        {"by its full path", launcher(), {"c"}, work.path},
        {"by a relative path", "./quorvel-installer", {(work.path / "c").string()}, usr() / "bin"},
        {"through a symbolic link", (work.path / "links" / "qv").string(), {"c"}, work.path},
        {"through a link to a link", (work.path / "links" / "qv-again").string(), {"c"}, work.path},
        // It finds itself by its own file, whatever name its caller gives it.
        {"under a name of its caller's",
         "/bin/bash",
         {"-c", "exec -a quorvel \"$0\" c", launcher()},
         work.path},
    };
    for (const start_case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path screen = work.path / "screen.txt";
        fs::remove(screen);
        program_result r = run_program_with_args(
            c.program, c.args, {{"QV_KEYS", "<dump> <Esc>"}, {"QV_SCREEN", screen.string()}}, "",
            c.cwd.string());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        screen_dump menu;
        const std::string dumps = read_file(screen);
        ASSERT_TRUE(last_screen_dump(dumps.substr(0, dumps.rfind("--- screen ")), menu)) << dumps;
        EXPECT_EQ(menu.lines[24], menu_status_line);
    }
}

#ifdef QV_UNOPTIMISED_LAUNCHER_BIN
// The launcher built unoptimised (every call it makes a real call, none inlined away) links,
// starts and answers as the optimised one does.
TEST(UnoptimisedLauncher, RunsAsTheOptimisedOne) {
    temp_dir work;
    fs::create_directory(work.path / "c");
    const fs::path screen = work.path / "screen.txt";
    struct run_case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string out_start;
        std::string err;
    };
    const run_case cases[] = {
        {"--version", {"--version"}, 0, "quorvel-installer (Quorvel installation kit) ", ""},
        {"an unknown option",
         {"-x"},
         2,
         "",
         "quorvel-installer: unknown option -x (try 'quorvel-installer --help')\n"},
        {"the menu on DIR", {"c"}, 0, "", ""},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(screen);
        program_result r = run_program_with_args(
            QV_UNOPTIMISED_LAUNCHER_BIN, c.args,
            {{"QV_KEYS", "<dump> <Esc>"}, {"QV_SCREEN", screen.string()}}, "", work.path.string());
        EXPECT_EQ(r.exit_code, c.status) << r.err;
        EXPECT_EQ(r.out.substr(0, c.out_start.size()), c.out_start);
        EXPECT_EQ(r.err, c.err);
    }
    screen_dump menu;
    const std::string dumps = read_file(screen);
    ASSERT_TRUE(last_screen_dump(dumps.substr(0, dumps.rfind("--- screen ")), menu)) << dumps;
    EXPECT_EQ(menu.lines[24], menu_status_line);
}
#endif

TEST_F(Installed, LauncherRefusesWhatItCannotMount) {
    temp_dir work;
    write_file(work.path / "plain-file", "x");
    fs::create_directory(work.path / "semi;colon");
    struct refusal {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string missing = (work.path / "no-such-dir").string();
    const refusal cases[] = {
        {{missing}, "quorvel-installer: " + missing + ": no such directory\n"},
        {{"no-such-dir"}, "quorvel-installer: no-such-dir: no such directory\n"},
        // A file is a disk image, which the installer refuses when it is none.
        {{"plain-file"},
         "installer: QV_DRIVES: \"C=" + fs::canonical(work.path).string() +
             "/plain-file\": too small for a disk image\n"},
        {{"--disk"}, "quorvel-installer: --disk needs a directory or an image"},
        {{"--disk", "no-such-disk"}, "quorvel-installer: no-such-disk: no such directory\n"},
        {{".", "."}, "quorvel-installer: one drive directory at most, not 2"},
        {{"-x"}, "quorvel-installer: unknown option -x"},
        {{"semi;colon"},
         "quorvel-installer: " + fs::canonical(work.path / "semi;colon").string() +
             ": a drive directory's path cannot hold ';' or ','\n"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.args[0]);
        program_result r =
            run_program_with_args(launcher(), c.args, {{"QV_KEYS", "<Esc>"}}, "", work.path);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << r.err;
    }
}

// An installed tree whose installer cannot be started: the launcher says why, in the system's
// words, and ends as a shell does (127 for a program that is not there, 126 for one that cannot
// be run).
TEST_F(Installed, LauncherSaysWhyTheInstallerCannotBeStarted) {
    temp_dir work;
    const fs::path tree = work.path / "usr";
    fs::create_directories(tree / "bin");
    fs::create_directories(tree / "libexec/quorvel");
    fs::create_directories(tree / "share/quorvel");
    fs::copy_file(launcher(), tree / "bin/quorvel-installer");
    fs::create_directory_symlink(usr() / "share/quorvel/disk", tree / "share/quorvel/disk");
    const std::string installer = (tree / "libexec/quorvel/installer").string();
    struct start_case {
        const char* name;
        const char* installer; // what stands at the installer's place, nullptr for nothing
        fs::perms mode;
        int status;
        const char* reason;
    };
    const start_case cases[] = {
        {"missing", nullptr, fs::perms::none, 127, "No such file or directory"},
        {"not executable", "#!/bin/sh\n", fs::perms::owner_read, 126, "Permission denied"},
        {"no program", "not a program", fs::perms::owner_all, 126, "Exec format error"},
    };
    for (const start_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(installer);
        if (c.installer != nullptr) {
            write_file(installer, c.installer);
            fs::permissions(installer, c.mode);
        }
        program_result r = run_program_with_args((tree / "bin/quorvel-installer").string(), {},
                                                 {{"QV_KEYS", "<Esc>"}}, "", work.path);
        EXPECT_EQ(r.exit_code, c.status);
        // Named as the launcher finds it: beside its own directory.
        EXPECT_EQ(r.err, "quorvel-installer: cannot run " + (tree / "bin/..").string() +
                             "/libexec/quorvel/installer: " + c.reason + "\n");
    }
}

#ifndef QV_LAUNCHER_LIBC
// The installed launcher links no library: a static position-independent program with no
// interpreter to load (ELF type DYN, no PT_INTERP), so that its start is the kernel's exec.
TEST_F(Installed, LauncherLinksNoLibrary) {
    const std::string elf = read_file(launcher());
    ASSERT_GE(elf.size(), 64u);
    const auto number = [&](std::size_t at, std::size_t size) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value |= std::uint64_t{static_cast<unsigned char>(elf.at(at + i))} << (8 * i);
        return value;
    };
    EXPECT_EQ(elf.substr(0, 4), "\x7f"
                                "ELF");
    EXPECT_EQ(number(16, 2), 3u) << "ELF type: not position-independent";
    const std::uint64_t headers = number(32, 8);
    const std::uint64_t size = number(54, 2);
    const std::uint64_t count = number(56, 2);
    bool dynamic = false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t type = number(headers + i * size, 4);
        EXPECT_NE(type, 3u) << "an interpreter (dynamic loader) is named";
        dynamic = dynamic || type == 2;
    }
    EXPECT_TRUE(dynamic) << "no dynamic section: the program cannot relocate itself";
    // lintian takes such a program for a library without prerequisites; the override says why.
    EXPECT_NE(read_file(usr() / "share/lintian/overrides/quorvel-kit")
                  .find("shared-library-lacks-prerequisites [usr/bin/quorvel-installer]"),
              std::string::npos);
}
#endif

// --help and --version of every program, built and installed: printed on standard output,
// exit status 0, the run itself never started.
TEST_F(Installed, HelpAndVersionAnswerAndExit) {
    struct answer_case {
        std::string program;
        std::vector<std::string> args;
        std::string first_line;
    };
    const std::string version = QV_KIT_VERSION;
    const answer_case cases[] = {
        {launcher(), {"--help"}, "Usage: quorvel-installer [--disk DISK] [DIR | IMAGE]"},
        {launcher(), {"--version"}, "quorvel-installer (Quorvel installation kit) " + version},
        {launcher(),
         {"/no/such/dir", "--help"},
         "Usage: quorvel-installer [--disk DISK] [DIR | IMAGE]"},
        {QV_LAUNCHER_BIN, {"--version"}, "quorvel-installer (Quorvel installation kit) " + version},
        {program(), {"--help"}, "Usage: installer [--help | --version]"},
        {QV_INSTALLER_BIN, {"--help"}, "Usage: installer [--help | --version]"},
        {QV_INSTALLER_BIN, {"--version"}, "installer (Quorvel installation kit) " + version},
        {QV_INSTALLER_BIN,
         {"A:", "--version", "--help"},
         "installer (Quorvel installation kit) " + version},
        {converter(), {"--help"}, "Usage: ir-to-qv [--help | --version]"},
        {converter(), {"--version"}, "IR-TO-QV (Quorvel installation kit) " + version},
        {QV_CONVERTER_BIN, {"--help"}, "Usage: IR-TO-QV [--help | --version]"},
        {QV_CONVERTER_BIN, {"/x", "--version"}, "IR-TO-QV (Quorvel installation kit) " + version},
        {notes(),
         {"--help"},
         "Usage: quorvel-notes list [--long] [--repair] [--from KIND] FILE..."},
        {notes(), {"--version"}, "quorvel-notes (Quorvel installation kit) " + version},
        {QV_NOTES_BIN, {"--version"}, "quorvel-notes (Quorvel installation kit) " + version},
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.args.back());
        // A malformed key script would stop a run that started: the answer comes first.
        program_result r = run_program_with_args(c.program, c.args, {{"QV_KEYS", "<bogus>"}});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.first_line) << r.out;
        EXPECT_EQ(r.out.back(), '\n');
    }
}

// An answer that cannot be written is no success.
TEST_F(Installed, AnswerToAFullOutputFails) {
    for (const std::string& program :
         {std::string(QV_INSTALLER_BIN), converter(), launcher(), std::string(QV_LAUNCHER_BIN)}) {
        for (const char* option : {"--help", "--version"}) {
            SCOPED_TRACE(program + " " + option);
            program_result r =
                run_program("/bin/sh", {}, "exec '" + program + "' " + option + " >/dev/full\n");
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_NE(r.err.find("cannot write to standard output"), std::string::npos);
        }
    }
}

// Other arguments are ignored as DOS ignores them: the programs run as without them.
TEST_F(Installed, OtherArgumentsAreIgnored) {
    temp_dir drive_c;
    const fs::path disk = QV_DISK_DIR;
    program_result r = run_program_with_args(
        program(), {"/help", "-x", "C:\\QV"},
        {{"QV_DRIVES", "A=" + disk.string() + ",ro;C=" + drive_c.path.string()},
         {"QV_CURRENT", "A:\\"},
         {"QV_KEYS", "<Esc>"}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// The installed ir-to-qv converts a small report as the built IR-TO-QV does, from the current
// directory as C: without any setting.
TEST_F(Installed, ConverterConvertsASmallReport) {
    const std::string report = "NOTES 12:30 Report\r\n\r\nCall the bank\r\n----------\r\n";
    // The pause, the default directory and name, labels, and Y to let each missing report pass.
    const std::string answers = " \n\nYYYY";
    std::string converted[2];
    const std::string programs[2] = {converter(), QV_CONVERTER_BIN};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(programs[i]);
        temp_dir drive_c;
        write_file(drive_c.path / "IR/NOTES", report);
        fs::create_directory(drive_c.path / "QV");
        program_result r =
            run_program_with_args(programs[i], {"ignored"}, {}, answers, drive_c.path.string());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find("1 new record(s) created from file: NOTES"), std::string::npos)
            << r.out;
        converted[i] = read_file(drive_c.path / "QV/TEMP.WD");
    }
    EXPECT_EQ(converted[0].substr(0, 5), "NORM ");
    EXPECT_NE(converted[0].find("Call the bank"), std::string::npos);
    EXPECT_EQ(converted[0], converted[1]);
}

// The installed quorvel-notes reads the installed disk's sample notes.
TEST_F(Installed, NotesToolListsTheInstalledSampleNotes) {
    program_result r = run_program_with_args(
        notes(), {"list", (usr() / "share/quorvel/disk/NOTE.WD").string()}, {});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "   1   36 x 12   flags 4    NORM  Shopping list");
}

// The step cpack runs before it archives the staged files stops the package build when a tool
// that reads the package's dependencies is missing from PATH, naming what to install; without
// it CPack builds a package that depends on nothing.
TEST(PackageStaging, StopsWhenTheDependenciesCannotBeRead) {
    struct tools_case {
        const char* name;
        std::vector<std::string> present;
        int status;
        std::string says; // on standard error, blanks and line breaks made one blank
    };
    const tools_case cases[] = {
        {"both present", {"dpkg-shlibdeps", "file"}, 0, ""},
        {"no dpkg-shlibdeps",
         {"file"},
         1,
         "cannot be computed without dpkg-shlibdeps (package dpkg-dev): apt-get install dpkg-dev "
         "(or scripts/setup-deps ci)"},
        {"no file",
         {"dpkg-shlibdeps"},
         1,
         "cannot be computed without file (package file): apt-get install file (or "
         "scripts/setup-deps ci)"},
        {"neither",
         {},
         1,
         "cannot be computed without dpkg-shlibdeps (package dpkg-dev) and file (package file): "
         "apt-get install dpkg-dev file (or scripts/setup-deps ci)"},
    };
    for (const tools_case& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir tools("qv-tools-");
        temp_dir stage("qv-stage-");
        for (const std::string& tool : c.present) {
            write_file(tools.path / tool, "#!/bin/sh\nexit 0\n");
            fs::permissions(tools.path / tool, fs::perms::owner_all);
        }
        program_result r = run_program_with_args(
            QV_CMAKE_COMMAND,
            {"-DCPACK_TEMPORARY_INSTALL_DIRECTORY=" + stage.path.string(), "-P",
             std::string(QV_SOURCE_DIR) + "/packaging/package_staging.cmake"},
            {{"PATH", tools.path.string()}});
        EXPECT_EQ(r.exit_code, c.status) << r.err;
        std::string said;
        for (char ch : r.err) {
            if (ch == '\n' || ch == ' ') {
                if (!said.empty() && said.back() != ' ') said += ' ';
            } else {
                said += ch;
            }
        }
        if (c.status == 0)
            EXPECT_EQ(r.err, "");
        else
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

} // namespace
