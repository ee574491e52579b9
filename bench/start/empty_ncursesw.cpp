// An empty C++ program linked with ncursesw: the libraries the installer loads (ncursesw, the
// C++ runtime), their dynamic linking, start and exit, and nothing else.
#include <curses.h>

#include <iostream>

int main(int argc, char** argv) {
    // Never taken; it keeps both libraries among those loaded.
    if (argc > 1000) {
        initscr();
        std::cout << argv[0];
    }
    return 0;
}
