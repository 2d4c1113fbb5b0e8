// The quillog-report command line: options, help, the files named and the
// exit status. The records themselves are written by log/report.h.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace reporttool {

// The quillog-report command without its program name:
// [--today YYYY-MM] [--follow] [--] ARG..., --help or --version.
// Output goes through write, error lines through error; flush, when given,
// is called once the first records are out and after every record that
// --follow writes. Returns the exit code (0 all named files read whole, 1 a
// file not read or not whole, 2 usage; 0 when --follow ends on SIGINT or
// SIGTERM). processEnds: the process ends once this returns, so the memory
// of the last files is left for its end to give back.
int RunReport(const std::vector<std::string_view>& args, const std::function<void(std::string_view)>& write,
              const std::function<void(std::string_view)>& error, const std::function<void()>& flush = {},
              bool processEnds = false);

}  // namespace reporttool
