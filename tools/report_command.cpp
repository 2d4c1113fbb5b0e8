#include "report_command.h"

#include <cstdint>
#include <string>

#include "log/assembly.h"
#include "log/cmdline.h"
#include "log/loader.h"
#include "log/logfile.h"
#include "log/report.h"
#include "support/datetime.h"
#include "support/printable.h"
#include "support/version.h"

namespace reporttool {

using namespace logmodel;

namespace {

// "YYYY-MM" with a year the time stamps can hold.
bool ParseMonth(std::string_view text, std::uint16_t& year, std::uint16_t& month) {
    if (text.size() != 7 || text[4] != '-') return false;
    int y = 0;
    int m = 0;
    for (int i = 0; i < 7; ++i) {
        if (i == 4) continue;
        if (text[i] < '0' || text[i] > '9') return false;
        (i < 4 ? y : m) = (i < 4 ? y : m) * 10 + (text[i] - '0');
    }
    if (y < 1970 || y > 2037 || m < 1 || m > 12) return false;
    year = static_cast<std::uint16_t>(y);
    month = static_cast<std::uint16_t>(m);
    return true;
}


constexpr std::string_view UsageLine = "usage: quillog-report [--today YYYY-MM] [--] LOGFILE... | LOGDIR/ LOGFILE...\n";

constexpr std::string_view HelpText =
    "usage: quillog-report [--today YYYY-MM] [--] LOGFILE...\n"
    "       quillog-report [--today YYYY-MM] [--] LOGDIR/ LOGFILE...\n"
    "       quillog-report --help | --version\n"
    "\n"
    "Prints the sessions and the outgoing call attempts of mailer log files as\n"
    "JSON Lines on standard output: per file a file record, its sessions and its\n"
    "dial records. A first argument ending in / names the log directory for the\n"
    "bare file names after it.\n"
    "\n"
    "  --today YYYY-MM  date the log lines as if today were in this month\n"
    "                   (the lines carry no year; default: the system clock)\n"
    "  --help           print this help and exit\n"
    "  --version        print the version and exit\n"
    "  --               end of the options\n"
    "\n"
    "Exit status: 0 every named file was read, 1 a file could not be read (or\n"
    "not whole) or the output could not be written, 2 a usage error.\n";

}  // namespace

int RunReport(const std::vector<std::string_view>& args, const std::function<void(std::string_view)>& write,
              const std::function<void(std::string_view)>& error) {
    std::size_t first = 0;
    bool todayGiven = false;
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    while (first < args.size()) {
        const std::string_view arg = args[first];
        if (arg == "--") {
            ++first;
            break;
        }
        if (arg == "--help") {
            write(HelpText);
            return 0;
        }
        if (arg == "--version") {
            write("quillog-report " QUILLOG_VERSION "\n");
            return 0;
        }
        if (arg == "--today") {
            if (first + 1 >= args.size() || !ParseMonth(args[first + 1], year, month)) {
                error("quillog-report: --today wants a month as YYYY-MM (1970-01 to 2037-12)\n");
                return 2;
            }
            todayGiven = true;
            first += 2;
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            error("quillog-report: unknown option " + support::PrintableText(arg) + " (see quillog-report --help)\n");
            return 2;
        }
        break;
    }
    if (first >= args.size()) {
        error(UsageLine);
        return 2;
    }
    if (todayGiven) {
        support::Today.Year = year;
        support::Today.Month = month;
    } else {
        support::ReadToday();
    }

    const std::vector<std::string_view> files(args.begin() + static_cast<std::ptrdiff_t>(first), args.end());
    int index = 0;
    bool anyRead = false;
    bool anyMissed = false;
    std::string out;
    std::vector<DialAttempt> dials;
    for (const LogPath& path : LogPaths(files)) {
        ++index;
        LogFileRec entry;
        LoadOutcome outcome = PathCutOutcome();
        dials.clear();
        if (path.Whole) LoadLogFile(path.Path, entry, &outcome, &dials);
        if (outcome.Read && entry.FileName.empty()) entry.FileName = LogFileName(path.Path.View());  // empty file
        out.clear();
        AppendFileRecord(out, index, path.Given, entry, FileFacts{outcome.Read, outcome.Cut, outcome.Damaged});
        write(out);
        std::uint32_t number = 0;
        for (const SessionRec& session : entry.Sessions) {
            out.clear();
            AppendSessionRecord(out, index, ++number, session);
            write(out);
        }
        for (const DialAttempt& dial : dials) {
            out.clear();
            AppendDialRecord(out, index, dial);
            write(out);
        }
        if (!outcome.Read) {
            error("quillog-report: cannot read " + support::PrintableText(path.Given) + ": " + outcome.Reason + "\n");
            anyMissed = true;
        } else {
            anyRead = true;
            if (outcome.Cut || outcome.Damaged) {
                error("quillog-report: cannot read " + support::PrintableText(path.Given) + " whole: " + outcome.Reason + "\n");
                anyMissed = true;
            }
        }
    }
    if (!anyRead) error("quillog-report: no log file was read\n");
    return anyMissed ? 1 : 0;
}

}  // namespace reporttool
