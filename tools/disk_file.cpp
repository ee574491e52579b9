/*
 * Reads a source whole, hands it to a compile function and replaces the output only if that
 * succeeds. The source string stays in run_source_compiler until the result is back, so the
 * compile function may work on views into it. A failed read is reported by run_source_compiler, a
 * failed write by write_disk_file itself.
 */
#include "tools/disk_file.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

namespace qv::tools {

bool read_source_file(const std::filesystem::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream source;
    // An empty file sets the fail bit on `source`, not on `in`, so it counts as read and yields no
    // bytes.
    source << in.rdbuf();
    bytes = source.str();
    return !in.bad();
}

bool write_disk_file(const std::filesystem::path& output, std::string_view bytes) {
    std::filesystem::path temporary = output;
    // The same directory keeps the rename within one file system.
    temporary += ".new";
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::cerr << temporary.string() << ": cannot be written\n";
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, output, error);
    if (error) {
        std::cerr << output.string() << ": " << error.message() << "\n";
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

int run_source_compiler(int argc, char** argv, const char* tool,
                        compile_result (*compile)(std::string_view source)) {
    if (argc != 3) {
        std::cerr << "usage: " << tool << " SOURCE OUTPUT\n";
        return 2;
    }
    const std::filesystem::path source_path = argv[1];
    std::string source;
    if (!read_source_file(source_path, source)) {
        std::cerr << source_path.string() << ": cannot be read\n";
        return 1;
    }
    compile_result result = compile(source);
    if (!result.ok) {
        std::cerr << source_path.string() << ":";
        if (result.line > 0) std::cerr << result.line << ":";
        std::cerr << " error: " << result.error << "\n";
        return 1;
    }
    return write_disk_file(argv[2], result.bytes) ? 0 : 1;
}

} // namespace qv::tools
