// make_message_file SOURCE OUTPUT: compiles the readable message texts into MENU.WD. A refused
// source leaves OUTPUT as it was, so a broken edit never reaches the disk.
#include "tools/disk_file.h"
#include "tools/message_compiler.h"

int main(int argc, char** argv) {
    return qv::tools::run_source_compiler(argc, argv, "make_message_file",
                                          qv::tools::compile_message_file);
}
