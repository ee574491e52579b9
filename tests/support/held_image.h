// A disk image held by a second program (the tests' image_holder, which locks it as a PC
// emulator does) for as long as this object lives.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace qv::test {

struct held_image {
    pid_t pid = -1;
    int to_holder = -1; // its standard input: closing it lets the image go
    bool held = false;  // the holder said it holds the image
    held_image(const std::string& holder, const std::filesystem::path& image,
               bool read_only = false);
    ~held_image();
    held_image(const held_image&) = delete;
    held_image& operator=(const held_image&) = delete;
};

} // namespace qv::test
