// Test helper: the converter's console writing into memory and reading a script from a pipe.
#pragma once

#include "converter/console.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

struct console_capture {
    char* data = nullptr;
    std::size_t size = 0;
    int script_fd = -1;

    explicit console_capture(std::string_view script = {}) {
        qv::converter::console_reset();
        // The stream sets `data` and `size` only when it is flushed or closed, so text() flushes
        // first and the destructor closes before it frees.
        qv::converter::console.out = open_memstream(&data, &size);
        qv::converter::console.terminal = false;
        qv::converter::console.screen = false;
        int fds[2];
        if (pipe(fds) == 0) {
            if (!script.empty()) {
                // Nobody reads yet, so the script must fit in the pipe: a longer one would block
                // here.
                ssize_t written = write(fds[1], script.data(), script.size());
                (void)written;
            }
            // With the writing end closed, reading past the script gives end of input instead of
            // waiting.
            close(fds[1]);
            script_fd = fds[0];
            qv::converter::console.in_fd = fds[0];
        }
    }
    ~console_capture() {
        std::fclose(qv::converter::console.out);
        std::free(data);
        if (script_fd >= 0) close(script_fd);
        qv::converter::console_reset();
    }
    console_capture(const console_capture&) = delete;
    console_capture& operator=(const console_capture&) = delete;

    std::string text() {
        std::fflush(qv::converter::console.out);
        return std::string(data, size);
    }
};
