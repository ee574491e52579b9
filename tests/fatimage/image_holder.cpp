// Holds a disk image as a PC emulator does while it runs: mounted for writing (its exclusive
// lock taken), "held" on standard output, then nothing until standard input ends.
// Usage: image_holder IMAGE [ro]. Exit 2 when the image cannot be mounted.
#include "fatimage/fat_image.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const bool read_only = argc > 2 && std::strcmp(argv[2], "ro") == 0;
    qv::fatimage::fat_volume volume;
    std::string cause;
    if (!qv::fatimage::mount_image(argv[1], {read_only, 0}, volume, cause)) {
        std::fprintf(stderr, "%s\n", cause.c_str());
        return 2;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char byte = 0;
    while (::read(0, &byte, 1) > 0) {
    }
    qv::fatimage::unmount_image(volume);
    return 0;
}
