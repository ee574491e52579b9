/*
 * Builds byte sources and sinks by setting the fields that pick a branch in the inline read and
 * write functions; whatever they point at must outlive them.
 */
#include "converter/byte_io.h"

namespace qv::converter {

byte_source source_of(hostdos::text_stream& file) {
    byte_source in;
    in.file = &file;
    return in;
}

byte_source unjoined_source_of(hostdos::text_stream& file) {
    byte_source in = source_of(file);
    in.unjoined_line_ends = true;
    return in;
}

// source_block tests reads_ahead first; unjoined_line_ends still tells the reading step that CR LF
// pairs remain.
byte_source read_ahead_source_of(hostdos::text_stream& file) {
    byte_source in = unjoined_source_of(file);
    in.reads_ahead = true;
    return in;
}

byte_source source_of(std::span<const std::uint8_t> bytes) {
    byte_source in;
    in.bytes = bytes;
    return in;
}

byte_sink sink_of(hostdos::text_stream& file) {
    byte_sink out;
    out.file = &file;
    return out;
}

// Appends after whatever the vector already holds.
byte_sink sink_of(std::vector<std::uint8_t>& bytes) {
    byte_sink out;
    out.bytes = &bytes;
    return out;
}

byte_sink sink_of(cut_state& cut) {
    byte_sink out;
    out.cut = &cut;
    return out;
}

byte_sink sink_of_writer() {
    byte_sink out;
    out.to_writer = true;
    return out;
}

} // namespace qv::converter
