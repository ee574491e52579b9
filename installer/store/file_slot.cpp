#include "store/file_slot.h"

std::array<char, 26> data_dir{};
