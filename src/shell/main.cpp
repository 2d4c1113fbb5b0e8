// quillog: a full-screen viewer for the activity log of a mail session
// program. Every argument is a log file, except that the first may name the
// directory that bare file names after it are taken from.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

    int exitCode = 0;
    {
        platform::ScopedTerminal terminal;
        std::string error;
        if (!terminal.Open(error)) {
            std::fprintf(stderr, "quillog: %s\n", error.c_str());
            return 1;
        }
        exitCode = shell::RunQuillog(args);
    }
    // The terminal is the user's again: what could not be shown goes here.
    for (const std::string& line : shell::Load.LoadMessages) std::fprintf(stderr, "%s\n", line.c_str());
    if (!shell::End.FailureReport.empty()) std::fprintf(stderr, "quillog: %s\n", shell::End.FailureReport.c_str());
    return exitCode;
}
