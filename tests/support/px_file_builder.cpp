/*
 * Builds PX text and window-data pieces as plain strings, which tests join or compare byte for
 * byte.
 */
#include "px_file_builder.h"

namespace qv::test {

std::string px_front() {
    std::string text = "ARGS: 80\r\n";
    for (const char* row :
         {"1 28 176 18 10 1 101 0 2 5 ", "2 0 66 0 2 1 1 1 254 46 ", "1 3 5 1 2 3 3 20 5 0 ",
          "25 1 2 1 0 27 7 7 15 15 ", "7 7 7 120 7 7 15 120 1 1 ", "1 1 1 1 1 1 1 1 1 1 ",
          "1 1 1 1 1 1 1 0 1 1 ", "16 32 7181 250 1 2 1 8 16 32 "})
        text += std::string(row) + "\r\n";
    text += "\r\nSTRINGS:\r\n-\r\n-\r\n-\r\n-\r\n-\r\n-\r\nq\r\n-\r\n-\r\n-\r\n-\r\n";
    return text + "NOTES:" + gs + "\r\n";
}

std::string window(int width, int height, int flags, const std::string& text) {
    // Each number becomes a single byte, so only 0 to 255 keep their value.
    return nul + static_cast<char>(width) + static_cast<char>(height) + static_cast<char>(flags) +
           text;
}

std::string settings_header(const std::string& name) {
    // `name` must not exceed 32 bytes, as the subtraction is unsigned and would wrap.
    return name + std::string(32 - name.size(), '\0');
}

std::string lf_only(std::string text) {
    // After the erase `at` stands on the LF, so the search moves on: CR CR LF keeps one CR.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

// The frame around the letters is 31 bytes, so 100 letters give a file of 131.
std::string px_one_note(std::size_t text_bytes) {
    return "ARGS: 80\r\nNOTES:" + gs + "\r\n38 10 4\r\n" + std::string(text_bytes, 'n') + gs +
           "\r\n";
}

} // namespace qv::test
