// quorvel-notes edit: one window's text opened in the user's editor ($VISUAL, else $EDITOR, else
// vi) as a file of its own, and written back into the window-data file through the tool's safe
// replace when the editor ends with status 0 and the text changed. A text that cannot be stored
// is reported with its line and column; the window-data file is then left as it was and the
// edited text kept in its file, named, for the user to recover.
#pragma once

#include "notes/notes_options.h"

namespace qv::notes {

int run_edit(const notes_options& o);

} // namespace qv::notes
