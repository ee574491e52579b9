// File slots: a file's full path and, while it is open, its DOS handle; and the data directory
// every named file of the product is looked up in.
#pragma once

#include <array>

// Drive, ":", "\", the current directory and "\" (at most 25 characters), NUL-terminated.
extern std::array<char, 26> data_dir;
