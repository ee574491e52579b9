// make_note_file SOURCE OUTPUT: compiles readable notes into a window-data file. A refused
// source leaves OUTPUT as it was.
#include "tools/disk_file.h"
#include "tools/note_compiler.h"

int main(int argc, char** argv) {
    return qv::tools::run_source_compiler(argc, argv, "make_note_file",
                                          qv::tools::compile_note_file);
}
