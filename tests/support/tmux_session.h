// A tmux server of the test's own with one session running a script: the way the terminal tests
// type keys into a real terminal and read back what it shows.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qv::test {

bool have_tmux();

// A pane's text (as tmux_session::pane gives it) split into its lines.
std::vector<std::string> pane_lines(const std::string& pane);

struct tmux_session {
    std::string tmux;
    // A server of its own for every session: a server being killed for the session before must
    // not be the one a new session starts in.
    explicit tmux_session(const std::string& name);
    ~tmux_session();
    tmux_session(const tmux_session&) = delete;
    tmux_session& operator=(const tmux_session&) = delete;

    // The script run by bash in a pane of `rows` x `columns`, with TERM set when `term` is given.
    bool start(const std::filesystem::path& script, int rows = 25, int columns = 80,
               const std::string& term = "") const;
    // The pane's text; with `escapes`, with the escape sequences of its colours.
    std::string pane(bool escapes = false) const;
    // Waits up to `seconds` until the pane shows (or no longer shows) `text`.
    bool pane_shows(const std::string& text, int seconds = 10, bool escapes = false) const;
    bool pane_hides(const std::string& text, int seconds = 10) const;
    bool alternate_screen_on() const;
    void send(const std::string& keys) const;
    void resize(int rows, int columns = 80) const;
    // The pane's lines, waiting until `ready` holds for them.
    bool pane_lines_until(const std::function<bool(const std::vector<std::string>&)>& ready,
                          std::vector<std::string>& lines, int seconds = 10) const;
};

} // namespace qv::test
