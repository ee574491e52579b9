/*
 * Runs tables of DOS path texts, 8.3 names and search patterns through three functions and
 * compares the results with fixed answers. Path rows go through canonicalise_dos_path, which
 * reports an error or gives a drive and parts that dos_path_text turns back into text. Nothing
 * here mounts a drive or makes a file; the current directories that relative paths need come from
 * sample_dirs. Each table is walked by one test whose trace names the row, and a failed row does
 * not stop the later ones.
 */
#include "hostdos/dos_path.h"

#include <gtest/gtest.h>

#include <string>

using namespace qv::hostdos;

namespace {

// Drive numbers count from 0 for A, so Z is 25; the rows with 26 and -1 lie just outside that
// range and must give bad_drive.
constexpr int drive_a = 0;
constexpr int drive_c = 2;

// A current directory is kept in upper case without drive letter or leading backslash. Drives not
// set here stay empty, which means the root: "E:A.WD" becomes "E:\A.WD".
dos_current_dirs sample_dirs() {
    dos_current_dirs dirs{};
    dirs[drive_a] = "DISK";
    dirs[drive_c] = "QV\\SUB";
    return dirs;
}

struct canonical_case {
    const char* text;
    // Counts only when the text names no drive: "C:A.WD" with drive_a current still starts from
    // the current directory of C.
    int current_drive;
    // Lets '*' and '?' stand in the last component; an earlier component or the drive letter is
    // refused with them even when this is true.
    bool wildcards;
    dos_path_error error;
    // Not compared when an error is expected, so the "" in those rows is only a filler.
    const char* expected; // canonical text when there is no error
};

// The directory limit counts neither the root nor the last component: eight names of 7 characters
// and 7 backslashes make 63, which passes, while DIRNAME1 makes it 64 and fails even with the
// short name F. A wildcard component is refused although a later ".." would drop it. The literal
// holding \x01 is split before B because B is a hex digit and would join the escape. Byte E9
// passes through unchanged while the letters around it become upper case.
const canonical_case canonical_cases[] = {
    {"C:\\QV\\A.WD", drive_c, false, dos_path_error::none, "C:\\QV\\A.WD"},
    {"c:\\qv\\notes.txt", drive_a, false, dos_path_error::none, "C:\\QV\\NOTES.TXT"},
    {"a:\\x", drive_c, false, dos_path_error::none, "A:\\X"},
    {"Z:\\X", drive_c, false, dos_path_error::none, "Z:\\X"},
    {"C:/qv/x.wd", drive_c, false, dos_path_error::none, "C:\\QV\\X.WD"},
    {"/QV/X.WD", drive_c, false, dos_path_error::none, "C:\\QV\\X.WD"},
    // Relative paths start from the current directory of the drive they name.
    {"A.WD", drive_c, false, dos_path_error::none, "C:\\QV\\SUB\\A.WD"},
    {"more\\a.wd", drive_c, false, dos_path_error::none, "C:\\QV\\SUB\\MORE\\A.WD"},
    {"C:A.WD", drive_a, false, dos_path_error::none, "C:\\QV\\SUB\\A.WD"},
    {"A.WD", drive_a, false, dos_path_error::none, "A:\\DISK\\A.WD"},
    {"A:", drive_c, false, dos_path_error::none, "A:\\DISK"},
    {"", drive_c, false, dos_path_error::none, "C:\\QV\\SUB"},
    {"\\A.WD", drive_c, false, dos_path_error::none, "C:\\A.WD"},
    {"E:A.WD", drive_c, false, dos_path_error::none, "E:\\A.WD"},
    // "." skipped, ".." climbing but never above the root.
    {".\\A.WD", drive_c, false, dos_path_error::none, "C:\\QV\\SUB\\A.WD"},
    {"C:\\QV\\.\\A.WD", drive_c, false, dos_path_error::none, "C:\\QV\\A.WD"},
    {"..\\X", drive_c, false, dos_path_error::none, "C:\\QV\\X"},
    {"..\\..\\..\\..\\X", drive_c, false, dos_path_error::none, "C:\\X"},
    {"C:\\..\\..\\X", drive_c, false, dos_path_error::none, "C:\\X"},
    {"C:\\..", drive_c, false, dos_path_error::none, "C:\\"},
    {"C:\\QV\\..\\..\\IR\\..\\PX", drive_c, false, dos_path_error::none, "C:\\PX"},
    // Every component cut to 8.3 as DOS truncates.
    {"C:\\VERYLONGNAME.TEXT", drive_c, false, dos_path_error::none, "C:\\VERYLONG.TEX"},
    {"C:\\longdirectory\\file", drive_c, false, dos_path_error::none, "C:\\LONGDIRE\\FILE"},
    {"C:\\ABC.", drive_c, false, dos_path_error::none, "C:\\ABC"},
    {"C:\\HOLD.$$$", drive_c, false, dos_path_error::none, "C:\\HOLD.$$$"},
    {"C:\\HOLD$$$$", drive_c, false, dos_path_error::none, "C:\\HOLD$$$$"},
    {"C:\\caf\xe9.txt", drive_c, false, dos_path_error::none, "C:\\CAF\xe9.TXT"},
    // Empty components, as a doubled or trailing backslash makes them, are skipped.
    {"C:\\IR\\\\NOTES", drive_c, false, dos_path_error::none, "C:\\IR\\NOTES"},
    {"C:\\\\\\IR\\NOTES\\", drive_c, false, dos_path_error::none, "C:\\IR\\NOTES"},
    {"C://IR//NOTES", drive_c, false, dos_path_error::none, "C:\\IR\\NOTES"},
    // Wildcards only where allowed and only in the last component.
    {"C:\\QV\\*.WD", drive_c, true, dos_path_error::none, "C:\\QV\\*.WD"},
    {"c:\\qv\\a?c*.w?", drive_c, true, dos_path_error::none, "C:\\QV\\A?C*.W?"},
    {"*.*", drive_c, true, dos_path_error::none, "C:\\QV\\SUB\\*.*"},
    {"C:\\QV\\*.WD", drive_c, false, dos_path_error::bad_character, ""},
    {"C:\\QV\\A?.WD", drive_c, false, dos_path_error::bad_character, ""},
    {"C:\\Q*\\A.WD", drive_c, true, dos_path_error::bad_character, ""},
    {"C:\\*.WD\\..", drive_c, true, dos_path_error::bad_character, ""},
    // Characters DOS refuses in a name.
    {"C:\\A+B", drive_c, false, dos_path_error::bad_character, ""},
    {"C:\\A,B", drive_c, false, dos_path_error::bad_character, ""},
    {"C:\\A;B", drive_c, false, dos_path_error::bad_character, ""},
    {"C:\\A=B", drive_c, false, dos_path_error::bad_character, ""},
    {"C:\\A<B", drive_c, false, dos_path_error::bad_character, ""},
    {"C:\\A>B", drive_c, false, dos_path_error::bad_character, ""},
    {"C:\\A[B", drive_c, false, dos_path_error::bad_character, ""},
    {"C:\\A]B", drive_c, false, dos_path_error::bad_character, ""},
    {"C:\\A|B", drive_c, false, dos_path_error::bad_character, ""},
    {"C:\\A\"B", drive_c, false, dos_path_error::bad_character, ""},
    {"C:\\A:B", drive_c, false, dos_path_error::bad_character, ""},
    {"C:\\A\x01"
     "B",
     drive_c, false, dos_path_error::bad_character, ""},
    {"C:\\A\tB", drive_c, false, dos_path_error::bad_character, ""},
    {"C:\\A B", drive_c, false, dos_path_error::bad_character, ""},
    {"C:\\A.B.C", drive_c, false, dos_path_error::bad_character, ""},
    {"C:\\.HIDDEN", drive_c, false, dos_path_error::empty_name, ""},
    {"C:\\...", drive_c, false, dos_path_error::empty_name, ""},
    {"1:\\X", drive_c, false, dos_path_error::bad_drive, ""},
    {"?:\\X", drive_c, true, dos_path_error::bad_drive, ""},
    {"X", 26, false, dos_path_error::bad_drive, ""},
    {"X", -1, false, dos_path_error::bad_drive, ""},
    // 63 characters of directory at most.
    {"C:\\DIRNAM1\\DIRNAM2\\DIRNAM3\\DIRNAM4\\DIRNAM5\\DIRNAM6\\DIRNAM7\\DIRNAM8\\FILENAME.EXT",
     drive_c, false, dos_path_error::none,
     "C:\\DIRNAM1\\DIRNAM2\\DIRNAM3\\DIRNAM4\\DIRNAM5\\DIRNAM6\\DIRNAM7\\DIRNAM8\\FILENAME.EXT"},
    {"C:\\DIRNAME1\\DIRNAM2\\DIRNAM3\\DIRNAM4\\DIRNAM5\\DIRNAM6\\DIRNAM7\\DIRNAM8\\F", drive_c,
     false, dos_path_error::too_long, ""},
};

TEST(canonicalise_dos_path, table) {
    const dos_current_dirs dirs = sample_dirs();
    for (const canonical_case& c : canonical_cases) {
        SCOPED_TRACE(c.text);
        dos_path path = canonicalise_dos_path(c.text, c.current_drive, dirs, c.wildcards);
        EXPECT_EQ(path.error, c.error);
        // The text is compared only for rows that should succeed; for the others the error code is
        // the whole result.
        if (c.error == dos_path_error::none) {
            EXPECT_EQ(dos_path_text(path), c.expected);
        }
    }
}

// Checks the parts themselves, not the joined text. From QV\SUB, ".." drops SUB and leaves QV,
// then X and Y.Z are added in upper case.
TEST(canonicalise_dos_path, gives_components_from_the_root) {
    dos_path path = canonicalise_dos_path("..\\x\\y.z", drive_c, sample_dirs());
    ASSERT_EQ(path.error, dos_path_error::none);
    EXPECT_EQ(path.drive, drive_c);
    EXPECT_EQ(path.parts, (std::vector<std::string>{"QV", "X", "Y.Z"}));
    // The root has no parts at all, not one empty part.
    EXPECT_TRUE(canonicalise_dos_path("C:\\", drive_a, sample_dirs()).parts.empty());
}

struct name_case {
    const char* name;
    bool valid;
};

// Stricter than canonicalising a path, which cuts long names: "ABCDEFGHI" is refused here, not
// shortened, and "A." is refused although a path ending in "ABC." is accepted. Lower case is no
// fault.
const name_case name_cases[] = {
    {"A", true},        {"ABCDEFGH.IJK", true}, {"readme.txt", true}, {"HOLD.$$$", true},
    {"HOLD$$$$", true}, {"ABCDEFGHI", false},   {"A.ABCD", false},    {"longfilename.txt", false},
    {".hidden", false}, {"A.", false},          {"", false},          {"A.B.C", false},
    {"A B", false},     {"A+B", false},         {"A*", false},
};

TEST(is_valid_83_name, table) {
    for (const name_case& c : name_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_valid_83_name(c.name), c.valid);
    }
}

struct match_case {
    const char* pattern;
    const char* name;
    bool matches;
};

// Name and extension are matched as separate fields, so "*" alone asks for an empty extension and
// refuses "A.WD", just as "*." does. A '?' also matches where the field has already ended: "A?.WD"
// takes "A.WD" and "AB.WD" but not "ABC.WD". Letter case is ignored.
const match_case match_cases[] = {
    {"*.*", "README", true},
    {"*.*", "A.WD", true},
    {"*", "README", true},
    {"*", "A.WD", false},
    {"*.", "README", true},
    {"*.", "A.WD", false},
    {"*.WD", "NOTES.WD", true},
    {"*.WD", "NOTES.W", false},
    {"*.WD", "NOTES", false},
    {"*.W?", "NOTES.W", true},
    {"*.W?", "NOTES.WX", true},
    {"*.W?", "NOTES.X", false},
    {"A?.WD", "A.WD", true},
    {"A?.WD", "AB.WD", true},
    {"A?.WD", "ABC.WD", false},
    {"???", "ABC", true},
    {"???", "ABCD", false},
    {"????????.???", "ABCDEFGH.IJK", true},
    {"A*B.TXT", "AXYZ.TXT", true}, // '*' fills the field; what follows it is ignored
    {"A*.TXT", "B.TXT", false},
    {"NOTES", "notes", true},
    {"notes.*", "NOTES", true},
    {"NOTES", "NOTES.TXT", false},
    {"NOTES.TXT", "NOTES.TX", false},
    {"HOLD.$$$", "HOLD.$$$", true},
};

TEST(dos_name_matches, table) {
    for (const match_case& c : match_cases) {
        // Both texts are needed to tell rows apart, since one pattern serves several names.
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
        EXPECT_EQ(dos_name_matches(c.pattern, c.name), c.matches);
    }
}

} // namespace
