/*
 * Builds the report in memory and writes it out in chunks of a little over 64 KB, so a large
 * report is not held whole.
 */
#include "ir_reports.h"

#include <fstream>
#include <string>

namespace qv::bench {

void write_notes_report(const std::filesystem::path& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    std::string text = "NOTES 12:30 Report\r\n\r\n";
    std::size_t written = 0;
    int line = 0;
    int page = 1;
    // `written` grows only when a chunk goes out, so the size is rounded up to whole chunks: 1,000
    // bytes asked for still give over 65,536, and 0 gives the heading alone.
    for (int record = 0; written < bytes; ++record) {
        text += "Meeting " + std::to_string(record) +
                " with the planning group about the budget      WORK\r\n";
        text += "   Bring the figures for the second quarter and the draft\r\n";
        text += "   of the letter to the bank.\r\n\r\n";
        text += "   Call back before Friday.\r\n";
        text += "----------------------------------------------------------------------\r\n";
        // Six lines a record, the blank one included, so every tenth record reaches 60.
        line += 6;
        if (line >= 60) {
            line = 0;
            text += "\f   Page " + std::to_string(++page) + "\r\n\r\n";
        }
        if (text.size() > 65536) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            written += text.size();
            text.clear();
        }
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

} // namespace qv::bench
