/*
 * Drives a private tmux server through shell commands: the constructor only builds the common
 * prefix in `tmux`, `start` creates the session `qv`, and the other methods append a subcommand
 * aimed at it. Reads go through `capture`, and the waiting methods poll fresh captures with
 * `wait_for`.
 */
#include "tmux_session.h"

#include "run_program.h"
#include "temp_dir.h"

#include <cstdlib>

namespace qv::test {

std::vector<std::string> pane_lines(const std::string& pane) {
    std::vector<std::string> lines;
    // A final newline adds no empty line, but blank lines between others stay: "a\n\nb\n" gives
    // "a", "", "b".
    for (std::size_t at = 0, next; at < pane.size(); at = next + 1) {
        next = pane.find('\n', at);
        if (next == std::string::npos) next = pane.size();
        lines.push_back(pane.substr(at, next - at));
    }
    return lines;
}

namespace {

void run(const std::string& command) {
    [[maybe_unused]] const int status = std::system(command.c_str());
}

} // namespace

bool have_tmux() {
    return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

// -L gives the server its own socket name, and -f /dev/null keeps the user's tmux configuration
// out.
tmux_session::tmux_session(const std::string& name)
    : tmux("tmux -L " + unique_name("qv-" + name + "-") + " -f /dev/null") {}

tmux_session::~tmux_session() {
    run(tmux + " kill-server >/dev/null 2>&1");
}

bool tmux_session::start(const std::filesystem::path& script, int rows, int columns,
                         const std::string& term) const {
    // A UTF-8 locale unless the script chooses another (LC_ALL or LC_CTYPE win over LANG).
    const std::string environment = "LANG=C.UTF-8 " + (term.empty() ? "" : "TERM=" + term + " ");
    // The single quotes make one command for tmux, so the script's path must hold no spaces or
    // quotes. True means that the session was created, not that the script has drawn anything yet.
    return std::system((tmux + " new-session -d -x " + std::to_string(columns) + " -y " +
                        std::to_string(rows) + " -s qv '" + environment + "bash " +
                        script.string() + "'")
                           .c_str()) == 0;
}

std::string tmux_session::pane(bool escapes) const {
    return capture(tmux + " capture-pane -p " + (escapes ? "-e " : "") + "-t qv");
}

bool tmux_session::pane_shows(const std::string& text, int seconds, bool escapes) const {
    // With `escapes`, a colour change inside the text puts a sequence between its letters, and the
    // plain text is not found.
    return wait_for([&] { return pane(escapes).find(text) != std::string::npos; }, seconds);
}

bool tmux_session::pane_hides(const std::string& text, int seconds) const {
    return wait_for([&] { return pane().find(text) == std::string::npos; }, seconds);
}

bool tmux_session::alternate_screen_on() const {
    return capture(tmux + " display-message -p -t qv '#{alternate_on}'") == "1\n";
}

// The shell splits `keys` into words, so "Down Enter" is two keys; characters special to the shell
// must come quoted.
void tmux_session::send(const std::string& keys) const {
    run(tmux + " send-keys -t qv " + keys);
}

void tmux_session::resize(int rows, int columns) const {
    run(tmux + " resize-window -t qv -x " + std::to_string(columns) + " -y " +
        std::to_string(rows));
}

bool tmux_session::pane_lines_until(
    const std::function<bool(const std::vector<std::string>&)>& ready,
    std::vector<std::string>& lines, int seconds) const {
    // Every poll overwrites `lines`, so after a timeout they hold the last capture for the test to
    // report.
    return wait_for(
        [&] {
            lines = pane_lines(pane());
            return ready(lines);
        },
        seconds);
}

} // namespace qv::test
