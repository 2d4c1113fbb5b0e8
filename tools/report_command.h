// The quillog-report command line: options, help, the files named and the
// exit status. The records themselves are written by log/report.h.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace reporttool {

// The quillog-report command without its program name:
// [--today YYYY-MM] [--] ARG..., --help or --version.
// Output goes through write, error lines through error; returns the exit code
// (0 all named files read whole, 1 a file not read or not whole, 2 usage).
int RunReport(const std::vector<std::string_view>& args, const std::function<void(std::string_view)>& write,
              const std::function<void(std::string_view)>& error);

}  // namespace reporttool
