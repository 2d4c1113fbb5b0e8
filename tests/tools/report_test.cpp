/*
 * Runs the log report inside the test process and compares exit status, standard output and
 * standard error with expected texts. Logs are composed as strings, written under a directory
 * private to the process and passed to the tool by path. Other tests skip the tool and call the
 * record writers or the log loader directly, with records built by hand or example logs. The model
 * keeps state across files, so whatever loads logs resets it first; without that, results would
 * depend on which test ran before. The largest test rebuilds a whole report from the model's own
 * calls and expects the tool's output to be identical.
 */
#include "log/report.h"
#include "report_command.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../bench/loggen.h"
#include "../log/log_fixtures.h"
#include "log/assembly.h"
#include "log/cmdline.h"
#include "log/logfile.h"
#include "support/cp437.h"
#include "support/datetime.h"
#include "support/fidoaddr.h"
#include "support/version.h"

namespace {

using logtest::Join;
using logtest::X;

// Result of one run. The tests below expect status 0 when all named logs were read, 1 when some
// path was not, and 2 when the arguments themselves are refused.
struct ReportRun {
    int code;
    std::string out;
    std::string err;
};

// The tool hands its output over in pieces through two callbacks, and both strings grow in the
// order of the calls. The arguments are views, so a caller that builds paths at run time has to
// keep those strings alive until this returns.
ReportRun Report(const std::vector<std::string_view>& args) {
    logmodel::ResetRunWide();
    ReportRun run{0, "", ""};
    run.code = reporttool::RunReport(
        args, [&](std::string_view t) { run.out += t; }, [&](std::string_view t) { run.err += t; });
    return run;
}

// A directory of this test process's own (other test runs may share the
// temporary directory), removed when the tests end.
const std::string& TestDir() {
    // Initialised on the first call, so the directory is made once and later calls return the same
    // string. The name ends in a slash because callers append file names straight to it, and
    // because the tool takes an argument with that ending as a log directory.
    static const std::string dir = [] {
        const std::string d = ::testing::TempDir() + "quillog-report-test-" + std::to_string(::getpid()) + "/";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}
// If no test has asked for the directory yet, TestDir() creates it here and it is removed at once,
// so a filtered run leaves nothing behind either.
struct RemoveTestDir : ::testing::Environment {
    void TearDown() override { std::filesystem::remove_all(TestDir()); }
};
// The initialiser runs before main, early enough for the environment to be registered before the
// tests start. GoogleTest takes ownership of the object, so it must not be deleted here. The
// pointer itself is not read again, hence the attribute.
[[maybe_unused]] ::testing::Environment* const removeTestDir = ::testing::AddGlobalTestEnvironment(new RemoveTestDir);

// Binary mode keeps CR LF pairs and code page bytes as they are. The stream is a temporary that
// closes at the end of its statement, so the file is complete before the path is returned. A
// second call with the same name replaces the contents.
std::string TempLog(const std::string& name, const std::string& bytes) {
    const std::string path = TestDir() + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(Report, JsonStringsAreUtf8) {
    std::string out;
    // In code page 437, 0x81 is a u-umlaut, 0xCD a double horizontal line and 0xFF a no-break
    // space; they become two, three and two UTF-8 bytes. 0x7F is escaped like the control
    // characters, although JSON would allow it as it is.
    logmodel::AppendJsonString(out, std::string("a\"b\\c\x01\x1F\x7F ~\x81\xCD\xFF", 13));
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\u0001\\u001F\\u007F ~\xC3\xBC\xE2\x95\x90\xC2\xA0\"");
}

// Every byte at every place of a longer string reads as the rule says: the
// writer takes eight plain bytes at a time, so a special byte must be seen
// wherever it stands in such a word.
TEST(Report, EveryByteAnywhereInAString) {
    auto expected = [](std::uint8_t b) {
        std::string out;
        if (b == '"' || b == '\\') {
            out = {'\\', static_cast<char>(b)};
        } else if (b < 0x20 || b == 0x7F) {
            char text[8];
            std::snprintf(text, sizeof text, "\\u%04X", b);
            out = text;
        } else if (b < 0x80) {
            out = std::string(1, static_cast<char>(b));
        } else {
            support::AppendUtf8(out, support::Cp437ToUnicode(b));
        }
        return out;
    };
    // 21 characters make two whole words of eight and a tail of five, so the changed byte passes
    // through each position of both words and through the leftover bytes.
    const std::string plain = "abcdefghijklmnopqrstu";
    for (int b = 0; b < 256; ++b) {
        for (std::size_t at = 0; at < plain.size(); ++at) {
            std::string bytes = plain;
            bytes[at] = static_cast<char>(b);
            std::string out;
            logmodel::AppendJsonString(out, bytes);
            const std::string want =
                "\"" + plain.substr(0, at) + expected(static_cast<std::uint8_t>(b)) + plain.substr(at + 1) + "\"";
            // ASSERT ends the test at the first mismatch; otherwise one wrong rule could print
            // thousands of failures from the 256 * 21 strings.
            ASSERT_EQ(out, want) << "byte " << b << " at " << at;
        }
    }
}

TEST(Report, FileAndSessionRecords) {
    // Two calls: the first connects and becomes a session, the second gets "No connect". That
    // gives 14 lines, one session, two dials and one failed dial.
    const std::string text = Join({
        X("12:00:00", "Mailing Sample System (2:240/1)"),
        X("12:00:01", "Dialling 555"),
        X("12:00:30", "Connected at 28800"),
        X("12:00:31", "Emsi receive"),
        X("12:00:32", "Address: 2:240/1"),
        X("12:00:32", "Aka: 2:240/2 39:100/1.5"),
        X("12:00:32", "Sysop: J\x81rgen \"JJ\""),
        X("12:00:33", "HSend: C:\\OUT\\A.PKT (1000 bytes)"),
        X("12:00:35", "Sent-H A.PKT"),
        X("12:00:36", "HRecv: c:\\in\\b.mo1 (300)"),
        X("12:00:37", "Rcvd-H B.MO1"),
        X("12:02:35", "Connection for 2:05"),
        X("12:03:00", "Mailing Other (2:240/7)"),
        X("12:03:01", "No connect"),
    });
    const std::string path = TempLog("report1.log", text);
    const ReportRun run = Report({"--today", "1997-01", path});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    // The name field is the file name in capitals, while the path stays as it was given. The byte
    // count is that of the text written, which holds the single byte 0x81 and not its two-byte
    // UTF-8 form.
    const std::string file = "{\"type\":\"file\",\"index\":1,\"path\":\"" + path +
                             "\",\"name\":\"REPORT1.LOG\",\"loaded\":true,\"cut\":false,\"damaged\":false,\"bytes\":" +
                             std::to_string(text.size()) +
                             ",\"lines\":14,\"sessions\":1,\"apps\":0,\"dials\":2,\"failed_dials\":1}\n";
    // The session's text reaches from the first "Mailing" line up to the next one, so its length
    // is the offset of the 12:03:00 line. Its start is the connect time, 30 seconds after the
    // dial, and 2:05 becomes 125 seconds. The rates come from the time between a transfer's two
    // lines: 1000 bytes from :33 to :35 are 500 per second, 300 bytes from :36 to :37 are 300.
    const std::string session =
        "{\"type\":\"session\",\"file\":1,\"number\":1,\"kind\":\"out\",\"text_start\":0,\"text_length\":" +
        std::to_string(text.find(X("12:03:00", ""))) +
        ",\"first_line\":0,\"start\":852638430,\"start_iso\":\"1997-01-07T12:00:30\",\"start_text\":\"Tue, 07. Jan "
        "12:00\",\"duration\":125,"
        "\"online\":false,\"password_error\":false,\"session_error\":false,\"protected\":false,\"protocol\":\"hydra\","
        "\"address\":\"2:240/1\",\"akas\":[\"2:240/2\",\"39:100/1.5\"],\"baud\":28800,\"external_request\":false,"
        "\"request_processor\":\"\",\"application\":\"\",\"sysop\":\"J\xC3\xBCrgen \\\"JJ\\\"\",\"system\":\"\","
        "\"city\":\"\",\"mailer\":\"\",\"phone\":\"\",\"flags\":\"\",\"time_diff\":\"\","
        "\"received\":{\"count\":1,\"bytes\":300,\"cps\":300,\"files\":[{\"name\":\"B.MO1\",\"size\":300}]},"
        "\"sent\":{\"count\":1,\"bytes\":1000,\"cps\":500,\"name_width\":12,\"files\":[{\"name\":\"C:\\\\OUT\\\\A."
        "PKT\","
        "\"size\":1000}]}}\n";
    // Line numbers count from 0, so the second call on the 13th line has number 12. A dial starts
    // at its "Mailing" line: 852638580 is 180 seconds after 852638400, three minutes apart as in
    // the log.
    const std::string dials =
        "{\"type\":\"dial\",\"file\":1,\"line\":0,\"start\":852638400,\"start_iso\":\"1997-01-07T12:00:00\","
        "\"name\":\"Sample System\",\"address\":\"2:240/1\",\"result\":\"connected\"}\n"
        "{\"type\":\"dial\",\"file\":1,\"line\":12,\"start\":852638580,\"start_iso\":\"1997-01-07T12:03:00\","
        "\"name\":\"Other\",\"address\":\"2:240/7\",\"result\":\"failed\"}\n";
    // The comparison is exact, so it also fixes the order within a file: the file record, its
    // sessions, then its dials.
    EXPECT_EQ(run.out, file + session + dials);
}

TEST(Report, FilesThatCannotBeRead) {
    const std::string dir = TestDir();
    TempLog("empty.log", "");
    // The first path ends in a slash and serves as the directory for the two names after it; it
    // gets no record of its own.
    const ReportRun run = Report({"--today", "2001-06", dir, "missing.log", "empty.log"});
    EXPECT_EQ(run.code, 1);
    // Both files get a record and an index. The missing one has loaded false and an empty name;
    // the empty one counts as read and has its name, with zero in all the counters.
    EXPECT_EQ(run.out,
              "{\"type\":\"file\",\"index\":1,\"path\":\"" + dir +
                  "missing.log\",\"name\":\"\",\"loaded\":false,\"cut\":false,\"damaged\":false,\"bytes\":0,"
                  "\"lines\":0,\"sessions\":0,\"apps\":0,\"dials\":0,\"failed_dials\":0}\n"
                  "{\"type\":\"file\",\"index\":2,\"path\":\"" +
                  dir +
                  "empty.log\",\"name\":\"EMPTY.LOG\",\"loaded\":true,\"cut\":false,\"damaged\":false,\"bytes\":0,"
                  "\"lines\":0,\"sessions\":0,\"apps\":0,\"dials\":0,\"failed_dials\":0}\n");
    EXPECT_EQ(run.err, "quillog-report: cannot read " + dir + "missing.log: No such file or directory\n");
}

// Exit status and standard error over what a named path can be: every
// record is written, and each path that was not read gives one line.
TEST(Report, ExitStatusAndErrorLines) {
    const std::string dir = TestDir();
    const std::string good = TempLog("good.log", Join({X("12:00:00", "Incoming call at 2400")}));
    const std::string empty = TempLog("empty2.log", "");
    // A socket: opening it fails, and the system's reason is given.
    const std::string socketPath = dir + "report.sock";
    ::unlink(socketPath.c_str());
    // Binding creates the socket's entry in the file system and fails if the name is taken, which
    // is why the path is unlinked beforehand.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, since the copy below takes one byte more than size() for the terminating
    // zero. A long temporary directory fails the test here before the copy could run past
    // sun_path.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Passed without a trailing slash, so the tool takes it for a log file and not for the
    // directory of the names after it.
    const std::string subdir = dir + "report.dir";
    ::mkdir(subdir.c_str(), 0700);
    // 301 characters, beyond the limit of 255. The error line still shows the path in full.
    const std::string longPath = "/" + std::string(300, 'x');
    // The extra line "no log file was read" appears when none of the paths could be read; one good
    // log, even an empty one, is enough to suppress it. Error lines follow the order of the
    // arguments, and a control byte is shown as an escape so that it cannot disturb the terminal
    // or the line.
    const struct {
        const char* name;
        std::vector<std::string> paths;
        int code;
        std::string err;
    } cases[] = {
        {"all read", {good, empty}, 0, ""},
        {"only an empty file", {empty}, 0, ""},
        {"missing",
         {good, dir + "nothing.log"},
         1,
         "quillog-report: cannot read " + dir + "nothing.log: No such file or directory\n"},
        {"a directory", {subdir, good}, 1, "quillog-report: cannot read " + subdir + ": Is a directory\n"},
        {"a socket",
         {socketPath},
         1,
         "quillog-report: cannot read " + socketPath +
             ": No such device or address\nquillog-report: no log file was read\n"},
        {"a control byte in the path",
         {dir + "esc\x1b.log"},
         1,
         "quillog-report: cannot read " + dir +
             "esc\\x1B.log: No such file or directory\nquillog-report: no log file was read\n"},
        {"a path cut at 255",
         {good, longPath},
         1,
         "quillog-report: cannot read " + longPath + ": path longer than 255 characters\n"},
        {"two bad ones",
         {dir + "a.none", good, dir + "b.none"},
         1,
         "quillog-report: cannot read " + dir + "a.none: No such file or directory\nquillog-report: cannot read " +
             dir + "b.none: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string_view> args = {"--today", "1997-01"};
        // The views point into the strings of the case, which outlives the run.
        for (const std::string& p : c.paths) args.push_back(p);
        const ReportRun run = Report(args);
        EXPECT_EQ(run.code, c.code) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
        // Unread paths get a file record too, so the number of records has to equal the number of
        // paths. The search goes on one character past each hit and ends at npos.
        std::size_t records = 0;
        for (std::size_t at = run.out.find("{\"type\":\"file\""); at != std::string::npos;
             at = run.out.find("{\"type\":\"file\"", at + 1))
            ++records;
        EXPECT_EQ(records, c.paths.size()) << c.name;
    }
    ::close(sock);
    ::unlink(socketPath.c_str());
    ::rmdir(subdir.c_str());
}

TEST(Report, CutAndDamagedFilesSayItInTheirRecord) {
    logmodel::LogFileRec entry;
    std::string out;
    // The three flags are loaded, cut and damaged, in that order. Both calls have loaded set: a
    // log that was cut or damaged is still reported as loaded, with the matching flag saying that
    // something is amiss.
    logmodel::AppendFileRecord(out, 3, "big.log", entry, {true, true, false});
    EXPECT_NE(out.find("\"loaded\":true,\"cut\":true,\"damaged\":false,"), std::string::npos) << out;
    out.clear();
    logmodel::AppendFileRecord(out, 3, "broken.log.gz", entry, {true, false, true});
    EXPECT_NE(out.find("\"loaded\":true,\"cut\":false,\"damaged\":true,"), std::string::npos) << out;
}

TEST(Report, PathsBeyondTheLengthLimitLoadNothing) {
    // Cut to 255 characters the second argument would name the first file.
    const std::string path = TempLog("cut.log", "+ 07 Jan 12:34:56 XEN  Mailing x (2:240/1)\r\n");
    // Leaves at least six characters of padding to insert, and keeps the unsigned subtraction on
    // the next line from wrapping.
    ASSERT_LT(path.size(), 250u);
    const std::size_t need = 255 - path.size();
    // Slashes and "./" lengthen a path without changing the file it names. With a path of 200
    // characters, 55 are needed: one slash for the odd character and 27 times "./".
    std::string padding(need % 2, '/');
    for (std::size_t i = 0; i < need / 2; ++i) padding += "./";
    std::string padded = path;
    // Inserted just after the last slash, so that the padding belongs to the directory part and
    // the file name stays whole.
    padded.insert(padded.rfind('/') + 1, padding);
    ASSERT_EQ(padded.size(), 255u);
    const ReportRun whole = Report({"--today", "2001-06", padded});
    // 259 characters, whose first 255 are exactly the existing file. Loading by the shortened path
    // would succeed and report the wrong log, so loaded has to be false.
    const ReportRun cut = Report({"--today", "2001-06", padded + ".bak"});
    EXPECT_NE(whole.out.find("\"loaded\":true"), std::string::npos) << whole.out;
    EXPECT_NE(cut.out.find("\"loaded\":false"), std::string::npos) << cut.out;
}

TEST(Report, UsageErrors) {
    // In order: no arguments, an option without its value, month 13, a two-digit year, no file, a
    // year before 1970, a wrong separator, a directory alone and an empty path. None of them may
    // produce any record.
    const std::vector<std::vector<std::string_view>> bad = {
        {},
        {"--today"},
        {"--today", "1997-13", "a.log"},
        {"--today", "97-01", "a.log"},
        {"--today", "1997-01"},
        {"--today", "1969-12", "a.log"},
        {"--today", "1997/01", "a.log"},
        {"dir/"},
        {""},
        {"--today", "1997-01", "dir/"},  // a log directory and no file in it
    };
    for (const auto& args : bad) {
        const ReportRun run = Report(args);
        EXPECT_EQ(run.code, 2) << args.size();
        EXPECT_EQ(run.out, "");
        ASSERT_FALSE(run.err.empty());
        // The first newline is also the last character, so the message is exactly one terminated
        // line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1);  // one line
    }
}

TEST(Report, Options) {
    const ReportRun help = Report({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage: quillog-report ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    // Help takes precedence over the other arguments: x.log is neither opened nor reported.
    EXPECT_EQ(Report({"--today", "1997-01", "--help", "x.log"}).out, help.out);

    const ReportRun version = Report({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string("quillog-report ") + QUILLOG_VERSION + "\n");
    EXPECT_EQ(version.err, "");

    // The value of --today has to be an argument of its own, so the form with an equals sign is
    // unknown as well. The newline inside the last one must not split the message.
    for (const std::string_view bad : {"--bogus", "-x", "--today=1997-01", "--he\nlp"}) {
        const ReportRun run = Report({bad, "a.log"});
        EXPECT_EQ(run.code, 2) << bad;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("quillog-report: unknown option ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;  // one line, even for the newline
    }

    // "--" ends the options: what follows is a file name even when it looks like one.
    const ReportRun dashed = Report({"--today", "1997-01", "--", "--help"});
    // Status 1 and not 2: the arguments are well formed, and it is the file called --help that
    // cannot be read. This relies on the working directory holding no such file.
    EXPECT_EQ(dashed.code, 1);
    EXPECT_EQ(dashed.err,
              "quillog-report: cannot read --help: No such file or directory\n"
              "quillog-report: no log file was read\n");
    // The marker alone names no file, which is a usage error as with no arguments at all.
    EXPECT_EQ(Report({"--"}).code, 2);
}

TEST(Report, PathsKeepTheirUtf8) {
    // Valid UTF-8 sequences pass through unchanged; a byte that belongs to none is read as code
    // page 437 on its own. So the overlong pair C0 80 is not decoded as one character but gives
    // two, the corner of a box and a capital C with cedilla.
    const struct {
        std::string bytes;
        std::string json;
    } cases[] = {
        {"plain.log", "\"plain.log\""},
        {"m\xC3\xBC.log", "\"m\xC3\xBC.log\""},                                // UTF-8 stays
        {"\xE2\x82\xAC\xF0\x9F\x93\x9C", "\"\xE2\x82\xAC\xF0\x9F\x93\x9C\""},  // three and four bytes
        {"m\x81.log", "\"m\xC3\xBC.log\""},                                    // code page 437 u-umlaut
        {"\xC3", "\"\xE2\x94\x9C\""},                                          // a sequence cut short
        {"\xC3(", "\"\xE2\x94\x9C(\""},
        {"\xC0\x80", "\"\xE2\x94\x94\xC3\x87\""},                          // overlong form
        {"\xED\xA0\x80", "\"\xCF\x86\xC3\xA1\xC3\x87\""},                  // a surrogate
        {"\xF4\x90\x80\x80", "\"\xE2\x8C\xA0\xC3\x89\xC3\x87\xC3\x87\""},  // beyond U+10FFFF
        {"\xBC", "\"\xE2\x95\x9D\""},                                      // a lone continuation byte
        {"a\"b\\c\x01", "\"a\\\"b\\\\c\\u0001\""},
    };
    for (const auto& c : cases) {
        std::string out;
        logmodel::AppendJsonPath(out, c.bytes);
        EXPECT_EQ(out, c.json) << c.bytes;
        // The library's parser also refuses malformed UTF-8, so this checks the encoding as well
        // as the quoting.
        EXPECT_TRUE(nlohmann::json::accept(out)) << out;
    }

    // Through the tool: the path as given, the log's own texts still code page 437.
    for (const std::string name : {"m\xC3\xBC.log", "m\x81\xFF.log"}) {
        // The second name mixes bytes that are no UTF-8 into the path, while the sysop line has
        // the same byte 0x81 in both rounds. Path and log text thus go through different rules in
        // a single record.
        const std::string path =
            TempLog(name, Join({X("12:00:00", "Incoming call at 2400"), X("12:00:01", "Emsi receive"),
                                X("12:00:02", "Sysop: J\x81rgen")}));
        const ReportRun run = Report({"--today", "1997-01", path});
        EXPECT_EQ(run.code, 0);
        std::string json;
        logmodel::AppendJsonPath(json, path);
        EXPECT_NE(run.out.find("\"path\":" + json + ","), std::string::npos) << run.out;
        json.clear();
        // Builds the capital form by hand: the middle of the name, between the leading m and the
        // four characters of the extension, is left alone. For the first name that is the two
        // bytes of the u-umlaut; capitals are made for ASCII letters and not for these bytes.
        logmodel::AppendJsonPath(json, "M" + name.substr(1, name.size() - 5) + ".LOG");
        EXPECT_NE(run.out.find("\"name\":" + json + ","), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\"sysop\":\"J\xC3\xBCrgen\""), std::string::npos) << run.out;
        ::unlink(path.c_str());
    }
}

TEST(Report, IsoTimes) {
    // Pairs on both sides of a day, a year and the leap day of 2000, which exists because 2000 is
    // divisible by 400. The largest 32-bit stamp and -1 cover the far end and the time before
    // 1970.
    const struct {
        std::int32_t stamp;
        const char* iso;
    } cases[] = {
        {0, "1970-01-01T00:00:00"},          {86399, "1970-01-01T23:59:59"},     {86400, "1970-01-02T00:00:00"},
        {852076799, "1996-12-31T23:59:59"},  // the last second of a year
        {852076800, "1997-01-01T00:00:00"},  {951782400, "2000-02-29T00:00:00"}, {951868800, "2000-03-01T00:00:00"},
        {2147483647, "2038-01-19T03:14:07"}, {-1, "1969-12-31T23:59:59"},
    };
    for (const auto& c : cases) EXPECT_EQ(logmodel::IsoText(c.stamp), c.iso) << c.stamp;
}

// The record writes a start's list text and an address itself; they are
// the list's own texts (support::StampText, support::AddrText) for every
// stamp, before 1970 too, and any address, wildcards and odd nibbles too.
TEST(Report, StampAndAddressTextsAreTheListsOwn) {
    // Seconds next to day, year and leap-day borders, then the limits of the type. The last value
    // is worked out in 64 bits and comes to -192522497, which fits a 32-bit stamp.
    std::vector<std::int32_t> stamps = {
        0,          1,  59,     86399,  86400,     951782400, 951868399,  978307199,  978307200,
        2147483647, -1, -86400, -86401, INT32_MIN, 852638430, 1230767999, 1230768000, 4102444799 - (1ll << 32)};
    // A fixed seed gives the same values in each run, so a failure can be repeated. The arithmetic
    // is unsigned and wraps at 32 bits; half of that range turns negative in the cast.
    std::uint32_t seed = 7;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        stamps.push_back(static_cast<std::int32_t>(seed));
    }
    std::vector<support::FidoAddr> addrs = {{},
                                            {2, 0x5020, 0x1042, 0},
                                            {0, 0, 0, 5},
                                            {0xA, 0xAAAAA, 0xFFFFF, 0xF},
                                            {0x12345678, 0xFFF00000, 0x100000, 0x9ABCD},
                                            {1, 0, 0, 0}};
    for (int i = 0; i < 2000; ++i) {
        support::FidoAddr a;
        // The shift drops the low bits, which repeat quickly in a generator of this kind. The
        // masks take turns with i, giving parts of up to 24, 16 and 4 bits, so long, medium and
        // one-digit values all occur.
        for (std::uint32_t* part : {&a.Zone, &a.Net, &a.Node, &a.Point}) {
            seed = seed * 1103515245u + 12345u;
            *part = (seed >> 8) & (i % 3 == 0 ? 0xFFFFFFFFu : i % 3 == 1 ? 0xFFFFu : 0xFu);
        }
        addrs.push_back(a);
    }
    // Runs for the longer list and wraps the index in the shorter one. With about 20000 stamps and
    // 2000 addresses, an address meets roughly ten different stamps.
    for (std::size_t i = 0; i < std::max(stamps.size(), addrs.size()); ++i) {
        logmodel::SessionRec session;
        session.StartTime = stamps[i % stamps.size()];
        session.Address = addrs[i % addrs.size()];
        std::string out;
        logmodel::AppendSessionRecord(out, 1, 1, session);
        // Parsing first compares the decoded texts, so the check does not depend on how the record
        // escapes them, and it fails if the record is not valid JSON.
        const nlohmann::json record = nlohmann::json::parse(out);
        ASSERT_EQ(record["start_text"], support::StampText(session.StartTime).Str()) << session.StartTime;
        ASSERT_EQ(record["address"], support::AddrText(session.Address).Str()) << i;
        logmodel::DialAttempt dial;
        dial.Address = session.Address;
        out.clear();
        logmodel::AppendDialRecord(out, 1, dial);
        ASSERT_EQ(nlohmann::json::parse(out)["address"], support::AddrText(dial.Address).Str()) << i;
    }
}

TEST(Report, StartIsoAcrossTheYearsEnd) {
    // Dated January 1997: the December lines belong to 1996.
    const std::string path =
        TempLog("newyear.log",
                Join({X("23:59:59", "Incoming call at 300", "31 Dec"), X("23:59:59", "Emsi receive", "31 Dec"),
                      X("00:00:01", "Incoming session for 0:02", "01 Jan"),
                      X("00:00:05", "Mailing Night Owl (2:240/9)", "01 Jan"), X("00:00:06", "No connect", "01 Jan")}));
    const ReportRun run = Report({"--today", "1997-01", path});
    EXPECT_EQ(run.code, 0);
    // The log lines carry no year. 852076799 is the last second of 1996, so the December lines
    // went to the year before the given date.
    EXPECT_NE(run.out.find("\"start\":852076799,\"start_iso\":\"1996-12-31T23:59:59\",\"start_text\":"),
              std::string::npos)
        << run.out;
    // Six seconds later than the stamp above and already in 1997. The "Mailing" line is the fourth
    // of the log, number 3 counted from 0.
    EXPECT_NE(
        run.out.find("\"line\":3,\"start\":852076805,\"start_iso\":\"1997-01-01T00:00:05\",\"name\":\"Night Owl\","
                     "\"address\":\"2:240/9\",\"result\":\"failed\"}"),
        std::string::npos)
        << run.out;
}

// Per file, the dial records are the attempts the counters count.
void CheckDialRecords(const std::string& out) {
    // A file record opens a group and the dial records after it belong to it, so counting needs no
    // lookup by index. Session records match neither branch and are passed over.
    std::istringstream lines(out);
    std::string line;
    nlohmann::json file;
    std::uint64_t dials = 0;
    std::uint64_t failed = 0;
    std::uint64_t files = 0;
    // Runs when the next file record arrives and once more after the loop, as nothing follows the
    // last file to trigger it. Before the first file record there is no group, and the null value
    // makes it return.
    auto close = [&] {
        if (file.is_null()) return;
        EXPECT_EQ(dials, file["dials"].get<std::uint64_t>()) << file["path"];
        EXPECT_EQ(failed, file["failed_dials"].get<std::uint64_t>()) << file["path"];
    };
    std::int64_t lastLine = -1;
    while (std::getline(lines, line)) {
        const nlohmann::json record = nlohmann::json::parse(line);
        if (record["type"] == "file") {
            close();
            file = record;
            dials = failed = 0;
            lastLine = -1;
            ++files;
        } else if (record["type"] == "dial") {
            EXPECT_EQ(record["file"], file["index"]);
            ++dials;
            // The comparison counts as 1 or 0.
            failed += record["result"] == "failed";
            EXPECT_TRUE(record["result"] == "failed" || record["result"] == "connected") << line;
            EXPECT_GT(record["line"].get<std::int64_t>(), lastLine);  // log order
            lastLine = record["line"].get<std::int64_t>();
        }
    }
    close();
    // An empty report would pass all the checks above without testing anything.
    EXPECT_GT(files, 0u);
}

TEST(Report, DialRecordsAgreeWithTheCountsOnTheExamples) {
    // The trailing slash makes this the directory for the three names that follow it on the
    // command line.
    const std::string examples = std::string(QUILLOG_SOURCE_DIR) + "/examples/";
    const ReportRun run = Report({"--today", "1997-02", examples, "NODE.LOG", "HUB.LOG", "POINT.LOG"});
    EXPECT_EQ(run.code, 0);
    CheckDialRecords(run.out);
    // Ensures that the examples contain a failed call, so the comparison of the failure counts is
    // not merely 0 against 0.
    EXPECT_NE(run.out.find("\"result\":\"failed\""), std::string::npos);
}

TEST(Report, DialRecordsAgreeWithTheCountsOnRandomLogs) {
    std::vector<std::string> paths;
    for (std::uint32_t seed = 1; seed <= 4; ++seed)
        paths.push_back(TempLog("generated" + std::to_string(seed) + ".log", loggen::GenerateLog(60000, seed)));
    // Lines of the call handling in any order: attempts broken off by every
    // kind of line, sessions still open when the next call comes.
    const std::string pieces[] = {
        X("12:00:00", "Mailing A Node (2:240/1)"),
        X("12:00:01", "Dialling 123"),
        X("12:00:02", "Assuming ID 2:240/1"),
        X("12:00:03", "Connected at 2400"),
        X("12:00:04", "No connect"),
        X("12:00:05", "Carrier lost"),
        X("12:00:06", "Incoming call at 9600"),
        X("12:00:07", "Emsi receive"),
        X("12:00:08", "Connection for 0:08"),
        X("12:00:09", "Calling application door"),
        X("12:00:10", "Returned from application"),
        X("12:00:11", "End of mail session"),
        "  something else",
    };
    // One generator serves all six files and is not restarted, so their contents differ from each
    // other yet stay the same from run to run.
    loggen::Random rng(7);
    for (int file = 0; file < 6; ++file) {
        std::string text;
        // The pieces keep their fixed times, so the clock jumps backwards as well as forwards
        // within these logs.
        for (int i = 0; i < 3000; ++i) text += pieces[rng.Below(std::size(pieces))] + "\r\n";
        paths.push_back(TempLog("shuffled" + std::to_string(file) + ".log", text));
    }
    std::vector<std::string_view> args = {"--today", "1997-06"};
    // Views into the strings of paths, so that vector must not be changed until the run is over.
    for (const std::string& p : paths) args.push_back(p);
    const ReportRun run = Report(args);
    EXPECT_EQ(run.code, 0) << run.err;
    CheckDialRecords(run.out);
    for (const std::string& p : paths) ::unlink(p.c_str());
}

TEST(Report, DialAttemptsInTheModel) {
    // The attempts come from the same places as the counters, with the
    // line of each "Mailing" line; a connected one starts its session there.
    for (const char* name : {"NODE.LOG", "HUB.LOG", "POINT.LOG"}) {
        // Reset for each log, so that every one is checked as if it were the first of a run.
        logmodel::ResetRunWide();
        logmodel::LogFileRec entry;
        std::vector<logmodel::DialAttempt> dials;
        const std::string path = std::string(QUILLOG_SOURCE_DIR) + "/examples/" + name;
        ASSERT_TRUE(logmodel::LoadLogFile(support::ShortString(path), entry, nullptr, &dials));
        EXPECT_EQ(dials.size(), entry.DialCount) << name;
        std::uint32_t failed = 0;
        for (const auto& d : dials) {
            failed += !d.Connected;
            // The buffer is taken with its stated size and not as a zero-terminated string.
            const std::string_view text(entry.Buffer, static_cast<std::size_t>(entry.BufferSize));
            std::size_t at = 0;
            for (std::uint32_t n = 0; n < d.Line; ++n) at = text.find("\r\n", at) + 2;
            const std::string_view line = text.substr(at, text.find("\r\n", at) - at);
            EXPECT_NE(line.find("Mailing"), std::string_view::npos) << name << " " << line;
            if (d.Connected) {
                bool opened = false;
                // A connected attempt has to be the first line of some session, which ties the
                // dial list to the session list.
                for (const auto& s : entry.Sessions) opened = opened || s.FirstLine == d.Line;
                EXPECT_TRUE(opened) << name << " " << d.Line;
            }
        }
        EXPECT_EQ(failed, entry.FailedDials) << name;
    }
}

// The report of one file after another on one thread, as the model's own
// calls make it.
std::string OneThreadReport(const std::vector<std::string>& paths) {
    // The same fresh start as in Report(), without which state from an earlier run could make the
    // two reports differ.
    logmodel::ResetRunWide();
    std::string want;
    int index = 0;
    for (const std::string& path : paths) {
        logmodel::LogFileRec entry;
        logmodel::LoadOutcome outcome;
        std::vector<logmodel::DialAttempt> dials;
        // The return value is not needed: the outcome tells whether the file was read, cut or
        // damaged, and a missing file still gets its record.
        logmodel::LoadLogFile(support::ShortString(path), entry, &outcome, &dials);
        // Loading can leave the name blank although the file was read. It is then taken from the
        // path; a file that could not be read keeps the empty name.
        if (outcome.Read && entry.FileName.empty()) entry.FileName = logmodel::LogFileName(path);
        logmodel::AppendFileRecord(want, ++index, path, entry, {outcome.Read, outcome.Cut, outcome.Damaged});
        // Sessions are numbered from 1 again in each file, whereas the file index runs on through
        // the whole report.
        std::uint32_t number = 0;
        for (const logmodel::SessionRec& s : entry.Sessions) logmodel::AppendSessionRecord(want, index, ++number, s);
        for (const logmodel::DialAttempt& d : dials) logmodel::AppendDialRecord(want, index, d);
    }
    return want;
}

// The report on every core is the report of one file after another on one
// thread: a file large enough for two pieces of the assembly (4 MiB each)
// and several stretches of formatting, small ones, an empty and a missing
// one between; and more files than a batch of the assembly holds, so that
// the run-wide state and the messages go on from batch to batch while one
// batch is written and the next assembled.
TEST(Report, EveryCoreGivesTheOneThreadReport) {
    // The one-thread report parses no options and takes its date from this global. It has to be
    // the same month as the --today argument below, or the lines of the two reports could be dated
    // to different years.
    support::Today.Year = 1997;
    support::Today.Month = 6;
    // 5u << 20 is 5242880 bytes, above the 4194304 of one piece. The missing path is element 3,
    // which the case list below uses for the expected error line.
    std::vector<std::string> mixed = {
        TempLog("big1.log", loggen::GenerateLog(5u << 20, 21)),
        TempLog("small1.log", loggen::GenerateLog(5000, 22)),
        TempLog("empty3.log", ""),
        TestDir() + "nothing-here.log",
        TempLog("big2.log", loggen::GenerateLog(300000, 23)),
    };
    std::vector<std::string> many;
    std::string missing;
    for (int i = 0; i < 150; ++i) {
        // Far enough into the list to lie beyond the first batch. The assignment inside the call
        // keeps the path for the expected message as well.
        if (i == 100) {
            many.push_back(missing = TestDir() + "missing-in-batch-2.log");
            continue;
        }
        many.push_back(
            TempLog("many" + std::to_string(i) + ".log", loggen::GenerateLog(i % 7 == 0 ? 60000 : 3000, 100 + i)));
    }
    struct Case {
        std::vector<std::string> paths;
        std::string absent;
        std::ptrdiff_t leastLines;  // several stretches of formatting, or several batches
    };
    for (const auto& [paths, absent, leastLines] : {Case{mixed, mixed[3], 3 * 2048}, Case{many, missing, 2000}}) {
        const std::string want = OneThreadReport(paths);
        std::vector<std::string_view> args = {"--today", "1997-06"};
        for (const std::string& p : paths) args.push_back(p);
        const ReportRun run = Report(args);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, "quillog-report: cannot read " + absent + ": No such file or directory\n");
        // Guards the test's own input: with a report of fewer lines, 6144 in the first case, the
        // work would not be divided as intended and equal output would prove little.
        EXPECT_GT(std::count(run.out.begin(), run.out.end(), '\n'), leastLines);
        EXPECT_TRUE(run.out == want) << paths.size() << " files";  // (megabytes: no dump on failure)
        // The second case alone writes 149 logs, so they go at once and do not wait for the end of
        // the program.
        for (const std::string& p : paths) ::unlink(p.c_str());
    }
}

// A log whose lines end in LF alone is read (exit 0) and said to be one line.
TEST(Report, LfOnlyLogIsNoted) {
    const std::string path =
        TempLog("unix.log", "+ 07 Jan 12:00:00 XEN  Mailing A (1:2/3)\n+ 07 Jan 12:00:01 XEN  No connect\n");
    const ReportRun run = Report({"--today", "1997-01", path});
    EXPECT_EQ(run.code, 0);
    // The note goes to standard error although nothing failed, so text there does not by itself
    // mean a non-zero status.
    EXPECT_EQ(run.err,
              "quillog-report: " + path + ": no CR LF line ends (lines end with LF only); it shows as one line\n");
    // The lines field counts by CR LF, and with none in the file it is 0. The call in the text is
    // therefore not recognised as a dial or a session.
    EXPECT_NE(run.out.find("\"lines\":0,\"sessions\":0"), std::string::npos) << run.out;
}

TEST(Report, TodayDatesTheLines) {
    const std::string path = TempLog("report2.log", Join({X("23:59:59", "Incoming call at 300", "31 Dec")}));
    // Seen from January 1997, 31 December lies in 1996, and the stamp is the last second of that
    // year.
    EXPECT_NE(Report({"--today", "1997-01", path}).out.find("\"start\":852076799,"), std::string::npos);
    // Seen from February the same line stays in 1997. The weekday shows it: 31 December was a
    // Wednesday in 1997 and a Tuesday in 1996.
    EXPECT_NE(Report({"--today", "1997-02", path}).out.find("\"start_text\":\"Wed, 31. Dec 23:59\""),
              std::string::npos);
}

}  // namespace
