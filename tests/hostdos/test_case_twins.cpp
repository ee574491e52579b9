// Host names that differ only in case: a DOS name reaches one of them by a fixed rule (the
// upper-case spelling, else the byte-wise smallest), and every operation reaches that same one.
#include "host_tree.h"
#include "hostdos/dos_files.h"
#include "hostdos/drives.h"
#include "hostdos/host_entry.h"
#include "tree_snapshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace qv::hostdos;

namespace fs = std::filesystem;

namespace {

// build turns each kind into a host entry: a file that holds its own name, an empty directory, or
// a symbolic link to outside/target, which lies beside the mounted directory and not in it.
enum class twin_kind { file, directory, link_out };

struct twin {
    const char* name;
    twin_kind kind = twin_kind::file;
};

// One set of twins that share the DOS name TEMP.WD. reached must repeat one of their names
// exactly, since kind_reached and the expected maps look it up by that spelling.
struct twin_case {
    const char* what;
    std::vector<twin> twins; // host entries of C:\ (a file holds its own name)
    const char* reached;     // the one that C:\TEMP.WD reaches
};

// Needs a host file system that tells upper and lower case apart; on any other the twins would
// fall together into one entry.
class case_twins_test : public host_tree_test {
  protected:
    // Starts over from a fresh tree, so it can run again before every write of a case. Handles and
    // mounts are dropped first, as they may still refer to the directories that are removed next.
    void build(const twin_case& c) {
        dos_files_reset();
        drives_reset();
        fs::remove_all(root / "c");
        fs::remove_all(root / "outside");
        write_host("outside/target", "outside");
        fs::create_directories(root / "c");
        for (const twin& t : c.twins) {
            fs::path host = root / "c" / t.name;
            if (t.kind == twin_kind::file) write_host(fs::path("c") / t.name, t.name);
            if (t.kind == twin_kind::directory) fs::create_directory(host);
            // A relative target is resolved from the link's own directory, root/c, and so ends at
            // root/outside/target.
            if (t.kind == twin_kind::link_out) fs::create_symlink("../outside/target", host);
        }
        write_host("c/SOURCE", "source");
        mount("C=@/c");
    }

    // Adds a failure when reached names none of the twins, so a slip in the table shows up and
    // does not pass unnoticed as a file.
    twin_kind kind_reached(const twin_case& c) const {
        for (const twin& t : c.twins) {
            if (std::string(t.name) == c.reached) return t.kind;
        }
        ADD_FAILURE() << "no twin " << c.reached;
        return twin_kind::file;
    }

    // The host entries of C:\ but for SOURCE, with their contents.
    std::map<std::string, std::string> twins_on_host() const {
        std::map<std::string, std::string> entries = snapshot_tree(root / "c");
        entries.erase("SOURCE");
        return entries;
    }
};

// Upper-case letters have smaller byte values than lower-case ones, so the first differing letter
// decides: Temp.Wd comes before tEMP.WD because T (0x54) is below t (0x74), and teMP.wd before
// temp.wd because M is below m. The reached entry may be a directory or an outward link; the
// lower-case file beside it must not step in for it.
const twin_case cases[] = {
    {"three spellings, upper case among them",
     {{"temp.wd"}, {"Temp.Wd"}, {"TEMP.WD"}, {"tEMP.wD"}},
     "TEMP.WD"},
    {"no upper-case spelling: the byte-wise smallest",
     {{"temp.wd"}, {"tEMP.WD"}, {"Temp.Wd"}},
     "Temp.Wd"},
    {"lower case only differing in one letter", {{"temp.wd"}, {"teMP.wd"}}, "teMP.wd"},
    {"the upper-case spelling is a directory",
     {{"temp.wd"}, {"TEMP.WD", twin_kind::directory}},
     "TEMP.WD"},
    {"the smallest is a directory", {{"temp.wd"}, {"Temp.wd", twin_kind::directory}}, "Temp.wd"},
    {"the upper-case spelling leads out",
     {{"temp.wd"}, {"TEMP.WD", twin_kind::link_out}},
     "TEMP.WD"},
    {"the smallest leads out", {{"temp.wd"}, {"TeMP.WD", twin_kind::link_out}}, "TeMP.WD"},
    {"a single lower-case name", {{"temp.wd"}}, "temp.wd"},
};

TEST_F(case_twins_test, every_operation_reaches_the_same_twin) {
    for (const twin_case& c : cases) {
        SCOPED_TRACE(c.what);
        build(c);
        const twin_kind kind = kind_reached(c);
        const bool file = kind == twin_kind::file;
        const bool directory = kind == twin_kind::directory;
        const std::map<std::string, std::string> before = twins_on_host();
        auto changed = [&](const std::string& into) {
            std::map<std::string, std::string> expected = before;
            expected[c.reached] = into;
            return expected;
        };
        auto gone = [&] {
            std::map<std::string, std::string> expected = before;
            expected.erase(c.reached);
            return expected;
        };
        auto moved = [&] {
            std::map<std::string, std::string> expected = gone();
            // at throws when the key is missing, and after_write below calls moved for every case,
            // so the snapshot must hold an entry for links and directories too.
            expected["MOVED"] = before.at(c.reached);
            return expected;
        };

        EXPECT_EQ(read_dos("c:\\temp.wd"), file ? c.reached : "<not opened>");
        EXPECT_EQ(dos_exists("C:\\TEMP.WD"), file);
        EXPECT_EQ(search_all("C:\\TEMP.WD", 0),
                  file ? std::vector<std::string>{"TEMP.WD"} : std::vector<std::string>{});
        // 0x10 also admits directories. However many twins match, the DOS name comes up once, and
        // SOURCE stays out because it does not begin with T.
        EXPECT_EQ(search_all("C:\\T*.*", 0x10), file || directory
                                                    ? std::vector<std::string>{"TEMP.WD"}
                                                    : std::vector<std::string>{});
        EXPECT_EQ(dos_change_dir("C:\\TEMP.WD"), directory ? 0 : -1);
        dos_change_dir("C:\\");
        std::optional<fs::path> host = find_host_path(canonical("C:\\TEMP.WD"));
        EXPECT_EQ(host, kind == twin_kind::link_out ? std::nullopt
                                                    : std::optional(root / "c" / c.reached));

        const std::pair<const char*, std::function<bool()>> writes[] = {
            {"open for writing",
             [] {
                 int handle = dos_open("C:\\TEMP.WD", dos_open_mode::write);
                 bool written = dos_write(handle, bytes_of("W")) == 1;
                 dos_close(handle);
                 return written;
             }},
            {"create",
             [] {
                 int handle = dos_create("C:\\Temp.wd");
                 bool written = dos_write(handle, bytes_of("created")) == 7;
                 dos_close(handle);
                 return written;
             }},
            {"replace", [] { return dos_replace("C:\\SOURCE", "c:\\temp.WD") == 0; }},
            {"delete", [] { return dos_delete("C:\\TEMP.WD") == 0; }},
            {"rename", [] { return dos_rename("C:\\TEMP.WD", "C:\\MOVED") == 0; }},
        };
        // Opening for writing does not truncate, so one W replaces just the first byte: a file
        // holding TEMP.WD then holds WEMP.WD. The keys must match the labels in writes, or at
        // throws.
        const std::map<std::string, std::map<std::string, std::string>> after_write = {
            {"open for writing", changed("W" + std::string(c.reached).substr(1))},
            {"create", changed("created")},
            {"replace", changed("source")},
            {"delete", gone()},
            {"rename", moved()},
        };
        for (const auto& [what, write] : writes) {
            SCOPED_TRACE(what);
            build(c);
            bool done = write();
            dos_files_reset();
            // A directory can be renamed; nothing else but a file is written or removed.
            bool expected = file || (directory && std::string(what) == "rename");
            EXPECT_EQ(done, expected);
            EXPECT_EQ(twins_on_host(), expected ? after_write.at(what) : before);
            EXPECT_EQ(read_host("outside/target"), "outside");
        }
    }
}

// No directory is spelled QV, so Qv is taken as the byte-wise smallest of the three; Q sorts
// before q. The files in the three hold different text, which tells them apart.
TEST_F(case_twins_test, a_directory_on_the_way_is_chosen_the_same_way) {
    write_host("c/qv/a.txt", "lower");
    write_host("c/Qv/A.TXT", "mixed");
    write_host("c/qV/a.txt", "other mixed");
    mount("C=@/c");
    EXPECT_EQ(read_dos("C:\\QV\\A.TXT"), "mixed");
    EXPECT_EQ(search_all("C:\\QV\\*.*", 0), std::vector<std::string>{"A.TXT"});
    ASSERT_EQ(dos_delete("c:\\qv\\a.txt"), 0);
    EXPECT_FALSE(fs::exists(root / "c" / "Qv" / "A.TXT"));
    EXPECT_EQ(read_host("c/qv/a.txt"), "lower");
    EXPECT_EQ(read_host("c/qV/a.txt"), "other mixed");
    EXPECT_EQ(dos_make_dir("C:\\Qv\\SUB"), 0);
    EXPECT_TRUE(fs::is_directory(root / "c" / "Qv" / "SUB"));
}

} // namespace
