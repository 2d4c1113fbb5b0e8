// The terminal backend on a pseudo-terminal of its own, in a child process
// (a death test) whose standard input and output are that terminal: the key
// wait, and the signal handlers it leaves behind when closed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/terminal.h"

namespace {

// Makes a new pseudo-terminal the caller's standard input and output and its
// controlling terminal; returns the terminal's side, -1 on failure. The
// output is read away by a thread so that the program never blocks on it.
int OnPseudoTerminal() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return -1;
    ::setsid();
    const int slave = ::open(::ptsname(master), O_RDWR);
    if (slave < 0) return -1;
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    ::setenv("TERM", "xterm", 1);
    const int reader = ::dup(master);
    std::thread([reader] {
        char buffer[4096];
        while (::read(reader, buffer, sizeof buffer) > 0) {
        }
    }).detach();
    return master;
}

std::unique_ptr<platform::TerminalBackend> OpenOrExit() {
    std::string error;
    auto backend = platform::TerminalBackend::Open(error);
    if (!backend) std::exit(10);
    return backend;
}

// Each step's failure ends the child with its own code.
void Check(bool ok, int code) {
    if (!ok) std::_Exit(code);
}

TEST(TerminalBackend, KbdWaitEndsOnKeyBreakExtraDescriptorOrTimeout) {
    EXPECT_EXIT(
        {
            const int master = OnPseudoTerminal();
            Check(master >= 0, 2);
            auto backend = OpenOrExit();
            Check(!backend->KbdWait(20, -1), 3);  // nothing came: the timeout ends it

            int extra[2];
            Check(::pipe(extra) == 0, 4);
            Check(::write(extra[1], "x", 1) == 1, 4);
            Check(!backend->KbdWait(-1, extra[0]), 5);  // the extra descriptor ends it

            Check(::write(master, "a", 1) == 1, 6);
            Check(backend->KbdWait(-1, -1), 7);
            Check(backend->KbdCharIn().ch == 'a', 8);

            // A break raised while the wait blocks is seen at once.
            std::thread breaker([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ::kill(::getpid(), SIGINT);
            });
            const bool key = backend->KbdWait(-1, -1);
            breaker.join();
            Check(!key && backend->TakeBreakRequest(), 9);
            // Ctrl-C typed is a break too, and the wait does not take it.
            Check(::write(master, "\x03", 1) == 1, 10);
            Check(!backend->KbdWait(-1, -1), 11);
            Check(backend->TakeBreakRequest() && !backend->TakeBreakRequest(), 12);
            // Keys typed ahead come one by one, in order, before a break
            // that came in the same read; then the break is seen.
            Check(::write(master, "ab\x03", 3) == 3, 13);
            Check(backend->KbdWait(-1, -1) && backend->KbdPeek() && backend->KbdCharIn().ch == 'a', 14);
            Check(backend->KbdWait(-1, -1) && backend->KbdCharIn().ch == 'b', 15);
            Check(!backend->KbdWait(-1, -1) && backend->TakeBreakRequest(), 16);
            backend->Close();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
