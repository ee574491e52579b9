// make_colour_sets SOURCE OUTPUT: compiles the readable factory colour sets into SCREEN. A
// refused source leaves OUTPUT as it was.
#include "tools/colour_sets_compiler.h"
#include "tools/disk_file.h"

int main(int argc, char** argv) {
    return qv::tools::run_source_compiler(argc, argv, "make_colour_sets",
                                          qv::tools::compile_colour_sets);
}
