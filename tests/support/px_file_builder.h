// PX files and the window-data records they stand for, built for the tests from the layouts' rules
// written out here: the bytes a test expects never come from the code it tests.
#pragma once

#include <cstddef>
#include <string>

namespace qv::test {

// The byte that ends a note of a PX file, and the one that starts a window record.
inline const std::string gs = "\x1D";
inline const std::string nul(1, '\0');

// The fixed part the writer puts before the notes.
std::string px_front();

// A window record as the store holds it: NUL, width, height, flags, the text.
std::string window(int width, int height, int flags, const std::string& text);

// The text with every CR LF made LF alone, as an editor that ends lines so writes it.
std::string lf_only(std::string text);

// A window-data file's header: the settings name, NULs to 32 bytes.
std::string settings_header(const std::string& name);

// A short PX file of one 38 x 10 note of `text_bytes` letters.
std::string px_one_note(std::size_t text_bytes);

} // namespace qv::test
