/*
 * Opens an input, reads it in blocks and cuts UTF-8 text into numbered lines. open_input fills an
 * input_file, read_input_bytes draws on its descriptor and adds up what came, and read_failure
 * words the error of a read that just failed. line_splitter takes its bytes from any source: feed
 * accepts blocks cut anywhere, since its fields carry an unfinished byte-order mark, CR, character
 * or line over to the next call. finish must follow the last block to hand on what is still held.
 */
#include "notes/note_input.h"

#include "codepage/utf8.h"
#include "formats/dos_file.h"
#include "notes/dos_drive_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::notes {

input_file::~input_file() {
    if (owned && fd >= 0) ::close(fd);
}

bool open_input(const std::string& path, input_file& in, std::string& error) {
    in.name = path;
    if (path == "-") {
        in.fd = STDIN_FILENO;
        in.owned = false;
    } else if (is_dos_drive_path(path)) {
        in.fd = open_dos_drive_file(path, error);
        if (in.fd < 0) return false;
        in.owned = true;
    } else {
        in.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (in.fd < 0) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        in.owned = true;
    }
    struct stat st {};
    if (::fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode)) {
        in.regular = true;
        in.size = static_cast<std::uint64_t>(st.st_size);
    }
    // A directory can be opened for reading, so it is caught here; the descriptor stays with `in`,
    // whose destructor closes it.
    if (::fstat(in.fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        error = path + ": " + std::strerror(EISDIR);
        return false;
    }
    if (in.regular && in.size > formats::dos_file_bytes_most) {
        error = path + ": " + std::to_string(in.size) + " bytes, longer than a DOS file can be (" +
                std::to_string(formats::dos_file_bytes_most) + " bytes at most)";
        return false;
    }
    return true;
}

std::string read_failure(const input_file& in) {
    if (in.too_long)
        return "longer than a DOS file can be (" + std::to_string(formats::dos_file_bytes_most) +
               " bytes at most)";
    // errno must still be that of the failed read, so call this before anything that may change
    // it.
    return std::string("cannot be read: ") + std::strerror(errno);
}

long read_input_bytes(input_file& in, char* out, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        // A pipe may give less than was asked for, so reading goes on until `count` bytes are
        // there. A shorter result therefore means the end of the input, which read_px_input and
        // read_notes_input rely on.
        const ssize_t n = ::read(in.fd, out + got, count - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        got += static_cast<std::size_t>(n);
    }
    in.read += got;
    if (in.read > formats::dos_file_bytes_most) {
        in.too_long = true;
        return -1;
    }
    return static_cast<long>(got);
}

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

} // namespace

bool line_splitter::feed(std::string_view bytes, const line_sink& sink) {
    // A byte-order mark that some editors put first is no character of the text; it may be cut
    // by the end of a block, so the first bytes wait until three are there.
    if (bom_left_ > 0) {
        const std::size_t take = std::min(bom_left_, bytes.size());
        bom_seen_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        bom_left_ -= take;
        // A first block of EF alone waits for more; a first block "a" already differs from the
        // mark and is fed as text below.
        if (bom_left_ > 0 && bom_seen_ == byte_order_mark.substr(0, bom_seen_.size())) return true;
        bom_left_ = 0;
        std::string start;
        start.swap(bom_seen_);
        // bom_left_ is 0 by now, so this inner call goes straight to the text.
        if (start != byte_order_mark && !feed(start, sink)) return false;
    }
    const auto put_char = [this](char32_t c) {
        if (line_.size() < kept_most)
            line_ += c;
        else
            ++more_;
    };
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (pending_.empty()) {
            // A CR waits for the byte after it: "a\r\n" gives the line "a", "a\rb" keeps the CR as
            // a character, and of two CRs before a newline the first is kept.
            if (cr_) {
                cr_ = false;
                if (b != '\n') put_char(U'\r');
            }
            if (b == '\n') {
                if (!sink(line_, more_, line_number_)) return false;
                line_.clear();
                more_ = 0;
                ++line_number_;
                any_byte_ = false;
                ++i;
                continue;
            }
            any_byte_ = true;
            if (b == '\r') {
                cr_ = true;
                ++i;
                continue;
            }
            if (b < 0x80) {
                put_char(static_cast<char32_t>(b));
                ++i;
                continue;
            }
        }
        // A character of several bytes, perhaps begun in the block before.
        pending_ += static_cast<char>(b);
        ++i;
        const codepage::utf8_char c = codepage::decode_utf8(pending_);
        if (c.status == codepage::utf8_status::truncated) continue;
        if (c.status != codepage::utf8_status::ok) {
            // The column counts characters, not bytes, and includes those past kept_most.
            error = {line_number_, line_.size() + more_ + 1, "not UTF-8"};
            return false;
        }
        pending_.clear();
        put_char(c.code_point);
    }
    return true;
}

bool line_splitter::finish(const line_sink& sink) {
    if (bom_left_ > 0) {
        bom_left_ = 0;
        std::string start;
        // An input shorter than three bytes may still be held here, such as EF BB, which then
        // fails below as an unfinished character.
        start.swap(bom_seen_);
        if (start != byte_order_mark && !feed(start, sink)) return false;
    }
    if (!pending_.empty()) {
        error = {line_number_, line_.size() + more_ + 1, "not UTF-8"};
        return false;
    }
    if (cr_) {
        // No newline came after this CR, so it belongs to the text.
        cr_ = false;
        if (line_.size() < kept_most)
            line_ += U'\r';
        else
            ++more_;
    }
    // The newline that ends the last line opens no line of its own.
    if (!any_byte_) return true;
    any_byte_ = false;
    return sink(line_, more_, line_number_);
}

} // namespace qv::notes
