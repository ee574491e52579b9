// make_settings_files GLOBAL_OUTPUT LOCAL_OUTPUT: the disk's GLOBAL.GA and NORM.LA, the
// installer's own built-in records byte for byte. The records are checked where they are
// defined (formats/settings_records_format.h), when this tool is compiled.
#include "formats/settings_records_format.h"
#include "tools/disk_file.h"

#include <iostream>
#include <string_view>

namespace {

template <std::size_t N> std::string_view record_bytes(const std::array<std::uint8_t, N>& record) {
    return {reinterpret_cast<const char*>(record.data()), record.size()};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_settings_files GLOBAL_OUTPUT LOCAL_OUTPUT\n";
        return 2;
    }
    static constexpr qv::formats::global_record global = qv::formats::builtin_global_record();
    static constexpr qv::formats::local_record local = qv::formats::builtin_local_record();
    if (!qv::tools::write_disk_file(argv[1], record_bytes(global))) return 1;
    if (!qv::tools::write_disk_file(argv[2], record_bytes(local))) return 1;
    return 0;
}
