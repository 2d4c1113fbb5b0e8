// quillog-report --follow on a log that grows in pieces: the first records
// are those of the log as it was, then each session and call attempt comes
// once it is settled, and in the end the last record written for each
// session and attempt is the one a fresh report on the final log writes.
#include "harness.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "../common/scratch_dir.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifdef QUILLOG_REPORT_BINARY

namespace {

const std::string Report = QUILLOG_REPORT_BINARY;
const std::string Examples = std::string(QUILLOG_SOURCE_DIR) + "/examples/";

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The whole lines of text ("\r" of the terminal's line ends dropped).
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// What names a record: its type, file and number (a session) or line (a
// call attempt); the file record has none.
std::string KeyOf(const std::string& record) {
    for (const char* field : {",\"number\":", ",\"line\":"}) {
        const std::size_t at = record.find(field);
        if (at != std::string::npos) return record.substr(0, record.find(',', at + 1));
    }
    return "";
}

// The number after "name": in a record.
long NumberIn(const std::string& record, const std::string& name) {
    const std::size_t at = record.find("\"" + name + "\":");
    return at == std::string::npos ? -1 : std::stol(record.substr(at + name.size() + 3));
}

// The last record written for each session and call attempt.
std::map<std::string, std::string> LastByKey(const std::vector<std::string>& records) {
    std::map<std::string, std::string> last;
    for (const std::string& record : records)
        if (!KeyOf(record).empty()) last[KeyOf(record)] = record;
    return last;
}

class ReportFollowTest : public ScratchDirTest {
protected:
    std::vector<std::string> FreshRecords(const std::string& text) {
        std::filesystem::create_directories(dir_ / "fresh");
        const std::string path = Write("fresh/x.log", text);
        const e2e::PlainRun run = e2e::RunWithoutTerminal(Report, {"--today", "1997-01", path});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> records = Lines(run.out);
        // The file record names the path it was given.
        if (!records.empty()) records.front().replace(records.front().find(path), path.size(), PathOf("x.log"));
        return records;
    }
    void Append(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << bytes;
    }
};

TEST_F(ReportFollowTest, RecordsComeAsTheLogGrowsAndAStopSignalEndsWithZero) {
    const std::string node = ReadWhole(Examples + "NODE.LOG");
    const std::size_t cut = node.rfind("\r\n", node.find("XEN  Mailing", node.size() / 3)) + 2;
    const std::string final = node + "+ 06 Jan 23:59:00 XEN  Waiting for calls\r\n";
    for (const int stop : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(stop == SIGTERM ? "SIGTERM" : "SIGINT");
        const std::string path = Write("x.log", node.substr(0, cut));
        const std::vector<std::string> first = FreshRecords(node.substr(0, cut));
        const std::vector<std::string> expected = FreshRecords(final);

        e2e::Terminal t;
        ASSERT_TRUE(t.Start(Report, {"--follow", "--today", "1997-01", path}));
        ASSERT_TRUE(t.WaitUntil([&] { return Lines(t.Output()).size() >= first.size(); })) << t.Output();
        t.Settle(100);
        EXPECT_EQ(Lines(t.Output()), first);

        // Pieces cut inside a line and between a CR and its LF.
        const std::size_t crlf = final.find("\r\n", cut + 700) + 1;
        std::size_t at = cut;
        for (const std::size_t next : {cut + 41, crlf, crlf + 1500, final.size()}) {
            Append(path, final.substr(at, next - at));
            at = next;
            // Every session finished in the whole lines so far comes before
            // more is written.
            const std::string taken = final.substr(0, final.rfind("\r\n", next - 2) + 2);
            std::vector<std::string> due;
            for (const std::string& record : FreshRecords(taken))
                if (record.starts_with("{\"type\":\"session\"") &&
                    NumberIn(record, "text_start") + NumberIn(record, "text_length") < static_cast<long>(taken.size()))
                    due.push_back(record);
            ASSERT_TRUE(t.WaitUntil([&] {
                const std::vector<std::string> written = Lines(t.Output());
                for (const std::string& record : due)
                    if (std::find(written.begin(), written.end(), record) == written.end()) return false;
                return true;
            })) << "after "
                << next << " bytes\n"
                << t.Output();
        }
        const std::map<std::string, std::string> wanted = LastByKey(expected);
        ASSERT_TRUE(t.WaitUntil([&] { return LastByKey(Lines(t.Output())) == wanted; }))
            << t.Output() << "\nexpected the records of\n"
            << testing::PrintToString(expected);
        // Nothing is written twice but a session that was open at the start.
        const std::vector<std::string> all = Lines(t.Output());
        EXPECT_LE(all.size(), expected.size() + 1);

        t.Kill(stop);
        ASSERT_TRUE(t.WaitExit());
        EXPECT_EQ(t.ExitCode(), 0);
        EXPECT_EQ(t.TermSignal(), 0);
        std::filesystem::remove(path);
    }
}

}  // namespace

#endif
