// The quillog-report program as a script runs it: its options, exit status
// and error lines, a report that cannot be written, and its man page.
#include "harness.h"
#include "support/version.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#ifdef QUILLOG_REPORT_BINARY

namespace {

const std::string Report = QUILLOG_REPORT_BINARY;
const std::string Examples = std::string(QUILLOG_SOURCE_DIR) + "/examples/";

// Counts line ends, not lines begun: "a\nb" gives 1. A count of 1 therefore also shows that the
// message ends its line.
std::size_t Lines(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) n += c == '\n';
    return n;
}

TEST(ReportProgram, HelpAndVersionGoToStandardOutput) {
    const e2e::PlainRun help = e2e::RunWithoutTerminal(Report, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(help.out.rfind("usage: quillog-report ", 0), 0u) << help.out;
    const e2e::PlainRun version = e2e::RunWithoutTerminal(Report, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("quillog-report ", 0), 0u) << version.out;
    EXPECT_EQ(Lines(version.out), 1u);
}

TEST(ReportProgram, UsageErrorsExitTwoWithOneLine) {
    // No arguments at all, then an unknown option before a file name. Status 2 keeps these apart
    // from status 1, which stands for a log that cannot be read or a report that cannot be
    // written.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"--nonsense", "x.log"}}) {
        const e2e::PlainRun run = e2e::RunWithoutTerminal(Report, args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Lines(run.err), 1u) << run.err;
    }
}

TEST(ReportProgram, AFileThatCannotBeReadExitsOneAfterEveryRecord) {
    // The unreadable file comes first, so the records of NODE.LOG prove that the run went on after
    // the error.
    const e2e::PlainRun run =
        e2e::RunWithoutTerminal(Report, {"--today", "1997-02", Examples + "NOSUCH.LOG", Examples + "NODE.LOG"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "quillog-report: cannot read " + Examples + "NOSUCH.LOG: No such file or directory\n");
    // The unreadable file still takes number 1, so the numbers in the records match the order of
    // the arguments.
    EXPECT_NE(run.out.find("\"index\":2,\"path\":\"" + Examples + "NODE.LOG\""), std::string::npos);
    EXPECT_NE(run.out.find("\"type\":\"dial\",\"file\":2,"), std::string::npos);
}

TEST(ReportProgram, ATerminalGivenAsALogIsNotRead) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test itself.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    // The other side of the pair can be opened only after grantpt and unlockpt.
    ASSERT_EQ(::unlockpt(master), 0);
    // Copied into a string because ptsname returns a static buffer.
    const std::string terminal = ::ptsname(master);
    // The master stays open during the run so that the terminal exists. Nobody types on it, so a
    // program that tried to read it would wait without end.
    const e2e::PlainRun run = e2e::RunWithoutTerminal(Report, {"--today", "1997-02", terminal, Examples + "NODE.LOG"});
    ::close(master);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "quillog-report: cannot read " + terminal + ": is a terminal\n");
    EXPECT_NE(run.out.find("\"index\":2,\"path\":\"" + Examples + "NODE.LOG\""), std::string::npos);
}

TEST(ReportProgram, AReportThatCannotBeWrittenExitsOne) {
    // Writing to /dev/full fails with ENOSPC, as on a full disk. The shell is there only for the
    // redirection, and exec makes the exit status the program's own.
    const e2e::PlainRun run = e2e::RunWithoutTerminal(
        "/bin/sh", {"-c", "exec \"$0\" --today 1997-02 \"$1\" >/dev/full", Report, Examples + "NODE.LOG"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "quillog-report: cannot write the report: No space left on device\n");
}

// "-" is standard input, from a pipe or a redirected file, also after a log
// directory; the record gives the path as "-".
TEST(ReportProgram, DashReadsStandardInput) {
    const e2e::PlainRun file = e2e::RunWithoutTerminal(Report, {"--today", "1997-02", Examples + "NODE.LOG"});
    // The file record is left out of the comparison because it carries the path and name, which
    // differ for standard input.
    const std::string want = file.out.substr(file.out.find('\n'));  // the records after the file record
    // $0 is the program and $1 the examples directory. The second command needs no exec, since a
    // pipeline's status is that of its last command.
    for (const char* command :
         {"exec \"$0\" --today 1997-02 - < \"$1\"NODE.LOG", "cat \"$1\"NODE.LOG | \"$0\" --today 1997-02 -",
          "exec \"$0\" --today 1997-02 \"$1\" - < \"$1\"NODE.LOG"}) {
        const e2e::PlainRun run = e2e::RunWithoutTerminal("/bin/sh", {"-c", command, Report, Examples});
        EXPECT_EQ(run.exitCode, 0) << command << run.err;
        EXPECT_EQ(run.err, "") << command;
        // The index is 1 for the third command too: the directory before "-" does not count as a
        // file.
        EXPECT_EQ(run.out.rfind("{\"type\":\"file\",\"index\":1,\"path\":\"-\",\"name\":\"STDIN\",", 0), 0u)
            << run.out.substr(0, 200);
        EXPECT_EQ(run.out.substr(run.out.find('\n')), want) << command;
    }
}

TEST(ReportProgram, ManPageRenders) {
    if (::access("/usr/bin/man", X_OK) != 0) GTEST_SKIP() << "man is not installed";
    // MANWIDTH fixes the width whatever the caller's terminal, -l takes a path instead of a page
    // name, and --warnings sends the formatter's complaints to standard error, which must stay
    // empty.
    const e2e::PlainRun run = e2e::RunWithoutTerminal(
        "/bin/sh", {"-c", "MANWIDTH=80 exec man --warnings -l \"$0\"", QUILLOG_MAN_DIR "/quillog-report.1"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");  // no warnings from the formatter
    // The version is joined in as a string literal, so the page must carry the same version as the
    // build.
    for (const char* part : {"QUILLOG-REPORT(1)", "Quillog " QUILLOG_VERSION, "SYNOPSIS", "OUTPUT", "EXIT STATUS",
                             "start_iso", "failed_dials"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part;
}

}  // namespace

#endif
