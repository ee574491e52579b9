// quorvel-notes grep: the lines of windows that match POSIX extended regular expressions, with
// grep's options (-i -v -c -l -n -w -F -e, --color). A line is shown as
// "[FILE: ]window W[, line L]: TEXT", the file named when more than one is searched: a form an
// editor does not take for FILE:LINE:COLUMN, whose numbers would be no place in the file.
#pragma once

#include "notes/notes_options.h"

namespace qv::notes {

int run_grep(const notes_options& o);

} // namespace qv::notes
