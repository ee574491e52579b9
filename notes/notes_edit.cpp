/*
 * Takes one window's text through an outside editor and back. run_edit loads the notes, writes the
 * chosen window in its editable form to a new temporary file, waits for run_editor, then reads the
 * result and parses it into the loaded copy, which replaces the file on disk as the last step.
 * Failures before that step leave the window-data file alone. The temporary file is removed when
 * there is nothing to recover, and kept, with its name reported, when the editor ended with status
 * 0 but its text could not be read, parsed or stored.
 */
#include "notes/notes_edit.h"

#include "notes/edit_text.h"
#include "notes/note_input.h"
#include "notes/notes_run.h"
#include "notes/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qv::notes {

namespace {

// A variable that is set but empty counts as unset, so the search goes on to the next name.
std::string editor_command() {
    for (const char* name : {"VISUAL", "EDITOR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "vi";
}

// Runs the editor on `path` through the shell (so that "code --wait" works), with the
// terminal's keyboard signals left to it as system(3) does; its wait status, or -1.
int run_editor(const std::string& command, const std::string& path) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction old_int {
    }, old_quit{};
    ::sigaction(SIGINT, &ignore, &old_int);
    ::sigaction(SIGQUIT, &ignore, &old_quit);
    // The signals are ignored before the fork, so a Ctrl-C cannot end this process while the
    // editor runs. The child puts the old actions back because ignored signals stay ignored across
    // exec.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::sigaction(SIGINT, &old_int, nullptr);
        ::sigaction(SIGQUIT, &old_quit, nullptr);
        // The path travels as the shell's $1 and is quoted there, so spaces or quotes in it are
        // not parsed, while the editor command is split into words. With "code --wait" the script
        // is: code --wait "$1"
        const std::string script = command + " \"$1\"";
        ::execl("/bin/sh", "sh", "-c", script.c_str(), "sh", path.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = -1;
    if (pid > 0)
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
    return pid > 0 ? status : -1;
}

bool read_back(const std::string& path, std::string& bytes) {
    input_file in;
    std::string error;
    if (!open_input(path, in, error)) {
        say(error);
        return false;
    }
    // No text the store holds is longer than four bytes of UTF-8 a character.
    const std::size_t most = 4 * static_cast<std::size_t>(default_store_capacity) + 1;
    bytes.assign(most, '\0');
    const long n = read_input_bytes(in, bytes.data(), bytes.size());
    if (n < 0) {
        say(path + ": " + read_failure(in));
        return false;
    }
    bytes.resize(static_cast<std::size_t>(n));
    return true;
}

} // namespace

int run_edit(const notes_options& o) {
    // The digit and length tests come before stoul, which would throw on "abc" or on a number too
    // large; nine digits fit an unsigned long.
    if (o.args.size() != 2 || o.args[1].empty() ||
        o.args[1].find_first_not_of("0123456789") != std::string::npos || o.args[1].size() > 9 ||
        std::stoul(o.args[1]) == 0) {
        say("edit: give FILE and a window number N (from 1)");
        std::fprintf(stderr, "Try 'quorvel-notes --help'.\n");
        return status_failed;
    }
    const std::string& path = o.args[0];
    const std::size_t number = std::stoul(o.args[1]);
    if (path == "-") {
        say("edit: writes FILE back: give a file, not standard input");
        return status_failed;
    }
    note_file file;
    file_kind kind = file_kind::none;
    if (!load_notes(path, o, file, &kind)) return status_failed;
    if (kind != file_kind::window_data) {
        say(path + ": edit writes window-data files: import the PX file first");
        return status_failed;
    }
    if (number > file.windows.size()) {
        say(path + ": no window " + std::to_string(number) + " (it has " +
            std::to_string(file.windows.size()) + ")");
        return status_failed;
    }
    std::string form;
    if (!edit_form(file.windows[number - 1].text, form)) {
        say(path + ": window " + std::to_string(number) +
            " holds an escape whose letter is a control byte, which the editor's text cannot "
            "show: export -f json, edit, and import it");
        return status_failed;
    }

    const char* tmpdir = std::getenv("TMPDIR");
    std::string temp = std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") +
                       "/quorvel-notes-" + base_name(path) + "-" + std::to_string(number) +
                       "-XXXXXX.txt";
    // mkstemps writes the chosen name into its argument, so it gets a writable, NUL-terminated
    // copy; its 4 is the length of ".txt", the part after the X's. Window 3 of /qv/NOTE.WD gives
    // quorvel-notes-NOTE.WD-3-XXXXXX.txt.
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) {
        say("edit: cannot create " + temp + ": " + std::strerror(errno));
        return status_failed;
    }
    temp = name.data();
    bool written = write_all(fd, form);
    // close can report a write error that was held back until then, so its failure counts too.
    if (::close(fd) != 0) written = false;
    if (!written) {
        say("edit: cannot write " + temp + ": " + std::strerror(errno));
        ::unlink(temp.c_str());
        return status_failed;
    }

    const std::string editor = editor_command();
    const int status = run_editor(editor, temp);
    // A shell that cannot find the editor exits with 127 and lands here too.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string how = status != -1 && WIFEXITED(status)
                                    ? "ended with status " + std::to_string(WEXITSTATUS(status))
                                    : "did not end normally";
        say("edit: the editor (" + editor + ") " + how + ": " + path + " left as it was");
        ::unlink(temp.c_str());
        return status_failed;
    }
    std::string edited;
    if (!read_back(temp, edited)) {
        say(path + " left as it was; the edited text is kept in " + temp);
        return status_failed;
    }
    // Equal text ends here, before the window-data file would be encoded anew and replaced.
    if (edited == form) {
        say(path + ": window " + std::to_string(number) + " unchanged, the file left as it was");
        ::unlink(temp.c_str());
        return status_done;
    }
    std::string text;
    input_error error;
    std::string refusal;
    if (!read_edit_form(edited, text, error, import_options{o.translit})) {
        refusal = temp + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) +
                  ": " + error.message;
    } else {
        // Changes the copy in memory alone; the size test needs the whole file with the new text
        // in it.
        file.windows[number - 1].text = text;
        if (const std::string large = too_large_for_store(file); !large.empty())
            refusal = path + ": refused: " + large;
    }
    // write_or_say reports its own failure, so `refusal` is empty then and the common ending below
    // just names the kept text.
    if (refusal.empty() && write_or_say(path, window_data_file(file))) {
        ::unlink(temp.c_str());
        return status_done;
    }
    if (!refusal.empty()) say(refusal);
    say(path + " left as it was; the edited text is kept in " + temp);
    return status_failed;
}

} // namespace qv::notes
