// Any bytes as the four reports: the input is split at "#FILE#" into NOTES, PEOPLE, SCHEDULE and
// TASKS (a first byte chooses labels or none), the files go onto a mounted temporary drive and
// the run's conversion writes the window-data file, which must always start with the header and
// the first window and end with the NUL after the last window.
#include "converter/console.h"
#include "converter/converter_run.h"
#include "converter/record_conversion.h"
#include "hostdos/dos_files.h"
#include "hostdos/drives.h"
#include "temp_dir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

using namespace qv::hostdos;
using namespace qv::converter;

namespace {

namespace fs = std::filesystem;

qv::test::temp_dir drive("qv-fuzz-", qv::test::memory_temp_directory());

bool set_up() {
    if (drive.path.empty()) return false;
    fs::create_directory(drive.path / "IR");
    fs::create_directory(drive.path / "QV");
    std::string bad;
    return mount_drives("C=" + drive.path.string(), bad);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = set_up();
    if (!ready || size == 0) return 0;
    int flag = (data[0] & 1) != 0 ? no_labels : 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const char* name : {"notes", "people", "schedule", "tasks"}) {
        std::size_t end = rest.find("#FILE#");
        std::string_view part = rest.substr(0, end);
        qv::test::write_file(drive.path / "IR" / name, part);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 6);
    }

    static std::FILE* nowhere = std::fopen("/dev/null", "w");
    console_reset();
    console.out = nowhere;
    console.terminal = false;
    console.screen = false;
    converter_reset();
    converter.holdpath = "C:\\IR\\";
    converter.filetxt = "C:\\QV\\TEMP.WD";
    converter.flag = flag;
    if (convert_reports() != 0) std::abort();
    dos_files_reset();

    const std::string output = qv::test::read_file(drive.path / "QV" / "TEMP.WD");
    const std::string start = "NORM " + std::string(28, '\0') + "\x4e\x09\x04";
    if (output.compare(0, start.size(), start) != 0) std::abort();
    if (output.back() != '\0') std::abort();
    if (fs::exists(drive.path / "HOLD.$$$")) std::abort();
    return 0;
}
