// Any bytes as the four reports: the input is split at "#FILE#" into NOTES, PEOPLE, SCHEDULE and
// TASKS (a first byte chooses labels or none), the files go onto a mounted temporary drive and
// the run's conversion writes the window-data file, which must always start with the header and
// the first window and end with the NUL after the last window.
#include "converter/console.h"
#include "converter/converter_run.h"
#include "converter/record_conversion.h"
#include "hostdos/dos_files.h"
#include "hostdos/drives.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

using namespace qv::hostdos;
using namespace qv::converter;

namespace {

namespace fs = std::filesystem;

fs::path drive_root;

void remove_drive() {
    std::error_code error;
    fs::remove_all(drive_root, error);
}

bool set_up() {
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "qv-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return false;
    drive_root = pattern;
    fs::create_directory(drive_root / "IR");
    fs::create_directory(drive_root / "QV");
    std::atexit(remove_drive);
    std::string bad;
    return mount_drives("C=" + drive_root.string(), bad);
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
        std::ofstream(drive_root / "IR" / name, std::ios::binary)
            .write(part.data(), static_cast<std::streamsize>(part.size()));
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

    std::ifstream file(drive_root / "QV" / "TEMP.WD", std::ios::binary);
    std::string output((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string start = "NORM " + std::string(28, '\0') + "\x4e\x09\x04";
    if (output.compare(0, start.size(), start) != 0) std::abort();
    if (output.back() != '\0') std::abort();
    if (fs::exists(drive_root / "HOLD.$$$")) std::abort();
    return 0;
}
