// Test helper: IR-TO-QV on a pseudo-terminal, on a temporary C: drive with IR and QV and a NOTES
// report. Keys are typed on the master side once the program reads raw; what it writes is read
// back there.
#pragma once

#include "converter_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

struct converter_pty {
    temp_dir root;
    int master = -1;
    int slave = -1;
    termios before{};
    pid_t child = -1;
    std::string screen;

    converter_pty() = default;
    converter_pty(const converter_pty&) = delete;
    converter_pty& operator=(const converter_pty&) = delete;
    ~converter_pty() { stop(); }

    // The drive and a fresh terminal; false when either cannot be had.
    bool open() {
        if (root.path.empty()) return false;
        std::filesystem::create_directory(root.path / "IR");
        std::filesystem::create_directory(root.path / "QV");
        write_file(root.path / "IR" / "notes", "NOTES 12:30 Report\r\n\r\nCall the bank\r\n--\r\n");
        return openpty(&master, &slave, nullptr, nullptr, nullptr) == 0 &&
               tcgetattr(slave, &before) == 0;
    }

    // The program starts with every signal at its default action (a test runner may ignore
    // SIGPIPE), no core files, and the address sanitizer's fault handlers off, so that the
    // program's own handling of fatal signals is what runs.
    void start(const std::vector<environment_change>& environment) {
        child = fork();
        if (child != 0) return;
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        close(slave);
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
            std::signal(signal_number, SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        std::string options = sanitizer != nullptr ? std::string(sanitizer) + ":" : std::string();
        options += "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        setenv("QV_DRIVES", ("C=" + root.path.string()).c_str(), 1);
        unsetenv("QV_CURRENT");
        for (const auto& [name, value] : environment) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        execl(QV_CONVERTER_BIN, QV_CONVERTER_BIN, static_cast<char*>(nullptr));
        _exit(127);
    }

    void stop() {
        if (child > 0 && waitpid(child, nullptr, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        child = -1;
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
        master = -1;
        slave = -1;
    }

    static int count_of(const std::string& text, const std::string& in) {
        int count = 0;
        for (std::size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1))
            ++count;
        return count;
    }

    // Reads the screen until `text` has appeared `times` times; false after a few seconds.
    bool wait_for(const std::string& text, int times = 1) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (count_of(text, screen) < times) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd waiting{master, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0) continue;
            char chunk[4096];
            ssize_t count = read(master, chunk, sizeof chunk);
            if (count > 0) screen.append(chunk, static_cast<std::size_t>(count));
        }
        return true;
    }

    // Keys typed before the program reads raw would meet the terminal's own line editing.
    bool wait_for_raw() {
        for (int i = 0; i < 10000; ++i) {
            termios now{};
            if (tcgetattr(slave, &now) == 0 && (now.c_lflag & ICANON) == 0) return true;
            usleep(1000);
        }
        return false;
    }

    void type(const std::string& keys) {
        ASSERT_TRUE(wait_for_raw());
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // The wait status; -1 with the program still running after ten seconds.
    int wait_exit() {
        int status = 0;
        for (int i = 0; i < 10000; ++i) {
            if (waitpid(child, &status, WNOHANG) == child) return status;
            usleep(1000);
        }
        return -1;
    }

    void expect_restored() {
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
        EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
    }
};
