// A bad sector for tests, which no host file can give at will: once set, every read of one file
// through a DOS handle fails (-1, nothing moved) when it would reach a given byte of it or
// beyond. It goes in through hostdos's read seam, so the product's reads stay plain read(2)
// calls; dos_files_reset takes it out again.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::test {

// The file `dos_path` names on the mounted drives (by any spelling; a file created there later
// counts too), bad from `from_byte` on. An empty path puts the plain reads back.
void fail_dos_reads(std::string_view dos_path, std::uint64_t from_byte);

} // namespace qv::test
