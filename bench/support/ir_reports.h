// Instant Recall reports for the benchmarks that feed the converter.
#pragma once

#include <cstddef>
#include <filesystem>

namespace qv::bench {

// A NOTES report of about `bytes`: heading, records of a few lines with indented continuation
// lines and blank lines, separator lines, and a page break every 60 lines.
void write_notes_report(const std::filesystem::path& path, std::size_t bytes);

} // namespace qv::bench
