// make_message_file SOURCE OUTPUT: compiles the readable message texts into MENU.WD. A refused
// source leaves OUTPUT as it was, so a broken edit never reaches the disk.
#include "tools/message_compiler.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_message_file SOURCE OUTPUT\n";
        return 2;
    }
    const std::filesystem::path source_path = argv[1];
    const std::filesystem::path output_path = argv[2];

    std::ifstream in(source_path, std::ios::binary);
    if (!in) {
        std::cerr << source_path.string() << ": cannot be read\n";
        return 1;
    }
    std::ostringstream source;
    source << in.rdbuf();

    qv::tools::compile_result result = qv::tools::compile_message_file(source.str());
    if (!result.ok) {
        std::cerr << source_path.string() << ":";
        if (result.line > 0) std::cerr << result.line << ":";
        std::cerr << " error: " << result.error << "\n";
        return 1;
    }

    // Written beside the target and renamed over it, so a reader never sees half a file.
    std::filesystem::path temporary = output_path;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(result.bytes.data(), static_cast<std::streamsize>(result.bytes.size()));
        if (!out) {
            std::cerr << temporary.string() << ": cannot be written\n";
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return 1;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, output_path, error);
    if (error) {
        std::cerr << output_path.string() << ": " << error.message() << "\n";
        std::filesystem::remove(temporary, error);
        return 1;
    }
    return 0;
}
