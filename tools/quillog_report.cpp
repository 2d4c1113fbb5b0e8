// quillog-report: prints the session model of log files as JSON Lines.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <vector>

#include "report_command.h"
#include "support/run_error.h"

namespace {

// Standard output could not take the report: the rest is not worth making.
struct WriteFailed {
    // The errno of the failed call; at 0 main prints "write error" instead of the system's text.
    int error;
};

void WriteOut(std::string_view text) {
    // A short count ends the run: the exception leaves RunReport and main turns it into exit
    // status 1.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) throw WriteFailed{errno};
}

void Flush() {
    if (std::fflush(stdout) != 0) throw WriteFailed{errno};
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    try {
        const int code = reporttool::RunReport(
            args, WriteOut, [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }, Flush,
            true);
        // Standard output is buffered, so a failed write may show only here. The help and version
        // paths return without flushing, and this comes before the return so that such a failure
        // replaces their status 0.
        Flush();
        return code;
    } catch (const WriteFailed& failed) {
        std::fprintf(stderr, "quillog-report: cannot write the report: %s\n",
                     failed.error != 0 ? std::strerror(failed.error) : "write error");
        return 1;
    } catch (const support::RunError& e) {
        // Records still in the buffer go out ahead of the error line; the result is not looked at,
        // as the run has failed already.
        std::fflush(stdout);
        std::fprintf(stderr, "quillog-report: run-time error %d\n", e.code);
        return e.code;
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fprintf(stderr, "quillog-report: run-time error 203\n");
        return 203;
    } catch (const support::ProgramHalt& h) {
        return h.exitCode;
    }
}
