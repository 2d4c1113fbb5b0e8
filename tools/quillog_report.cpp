// quillog-report: prints the session model of log files as JSON Lines.
#include <cstdio>
#include <exception>
#include <new>
#include <string_view>
#include <vector>

#include "log/report.h"
#include "support/run_error.h"

int main(int argc, char** argv) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    try {
        const int code = logmodel::RunReport(
            args, [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); },
            [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); });
        if (std::fflush(stdout) != 0) return 1;
        return code;
    } catch (const support::RunError& e) {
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
