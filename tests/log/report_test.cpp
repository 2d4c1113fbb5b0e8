/*
 * Runs the log report in process and compares its exit code, its output and its messages with what
 * is expected. Where a log is needed, a small one is written to the temporary directory and its
 * path handed to the report. Output and messages are collected apart, so a record in the wrong
 * stream shows. State kept across a run is reset before each one, so no test builds on the run
 * before it.
 */
#include "log/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "log/assembly.h"
#include "log_fixtures.h"

namespace {

using logtest::Join;
using logtest::X;

struct ReportRun {
    int code;
    std::string out;
    std::string err;
};

ReportRun Report(const std::vector<std::string_view>& args) {
    logmodel::ResetRunWide();
    ReportRun run{0, "", ""};
    run.code = logmodel::RunReport(
        args, [&](std::string_view t) { run.out += t; }, [&](std::string_view t) { run.err += t; });
    return run;
}

std::string TempLog(const std::string& name, const std::string& bytes) {
    const std::string path = ::testing::TempDir() + name;
    // Binary mode keeps CR LF and bytes above 0x7F as given, so byte counts match the string's
    // size on every platform. The stream is a temporary that closes at the end of this statement,
    // so the file is complete before the report opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(Report, JsonStringsAreUtf8) {
    std::string out;
    logmodel::AppendJsonString(out, std::string("a\"b\\c\x01\x1F\x7F ~\x81\xCD\xFF", 13));
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\u0001\\u001F\\u007F ~\xC3\xBC\xE2\x95\x90\xC2\xA0\"");
    EXPECT_EQ(logmodel::Cp437CodePoint(0x81), 0x00FC);
    EXPECT_EQ(logmodel::Cp437CodePoint(0xCD), 0x2550);
    EXPECT_EQ(logmodel::Cp437CodePoint(0x41), 0x41);
}

TEST(Report, FileAndSessionRecords) {
    const std::string text = Join({
        X("12:00:00", "Mailing Sample System (2:240/1)"), X("12:00:01", "Dialling 555"),
        X("12:00:30", "Connected at 28800"), X("12:00:31", "Emsi receive"), X("12:00:32", "Address: 2:240/1"),
        X("12:00:32", "Aka: 2:240/2 39:100/1.5"), X("12:00:32", "Sysop: J\x81rgen \"JJ\""),
        X("12:00:33", "HSend: C:\\OUT\\A.PKT (1000 bytes)"), X("12:00:35", "Sent-H A.PKT"),
        X("12:00:36", "HRecv: c:\\in\\b.mo1 (300)"), X("12:00:37", "Rcvd-H B.MO1"),
        X("12:02:35", "Connection for 2:05"),
    });
    const std::string path = TempLog("report1.log", text);
    const ReportRun run = Report({"--today", "1997-01", path});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    const std::string file = "{\"type\":\"file\",\"index\":1,\"path\":\"" + path +
                             "\",\"name\":\"REPORT1.LOG\",\"loaded\":true,\"bytes\":" + std::to_string(text.size()) +
                             ",\"lines\":12,\"sessions\":1,\"apps\":0,\"dials\":1,\"failed_dials\":0}\n";
    // The text begins at the Mailing line, but start is 12:00:30, when the connection stood; 2:05
    // from there to 12:02:35 is the 125. Rates come from the start and completion lines: 1000
    // bytes in 2 seconds are 500, 300 in 1 second are 300. The name width 12 is the length of
    // C:\OUT\A.PKT.
    const std::string session =
        "{\"type\":\"session\",\"file\":1,\"number\":1,\"kind\":\"out\",\"text_start\":0,\"text_length\":" +
        std::to_string(text.size()) +
        ",\"first_line\":0,\"start\":852638430,\"start_text\":\"Tue, 07. Jan 12:00\",\"duration\":125,"
        "\"online\":false,\"password_error\":false,\"session_error\":false,\"protected\":false,\"protocol\":\"hydra\","
        "\"address\":\"2:240/1\",\"akas\":[\"2:240/2\",\"39:100/1.5\"],\"baud\":28800,\"external_request\":false,"
        "\"request_processor\":\"\",\"application\":\"\",\"sysop\":\"J\xC3\xBCrgen \\\"JJ\\\"\",\"system\":\"\","
        "\"city\":\"\",\"mailer\":\"\",\"phone\":\"\",\"flags\":\"\",\"time_diff\":\"\","
        "\"received\":{\"count\":1,\"bytes\":300,\"cps\":300,\"files\":[{\"name\":\"B.MO1\",\"size\":300}]},"
        "\"sent\":{\"count\":1,\"bytes\":1000,\"cps\":500,\"name_width\":12,\"files\":[{\"name\":\"C:\\\\OUT\\\\A.PKT\","
        "\"size\":1000}]}}\n";
    EXPECT_EQ(run.out, file + session);
}

TEST(Report, FilesThatCannotBeLoaded) {
    const std::string dir = ::testing::TempDir();
    TempLog("empty.log", "");
    const ReportRun run = Report({"--today", "2001-06", dir, "missing.log", "empty.log"});
    EXPECT_EQ(run.code, 0);
    // The directory makes no record of its own: it goes in front of the names after it, and
    // numbering starts with missing.log. A file of no bytes is reported like a missing one, and
    // neither changes the exit code.
    EXPECT_EQ(run.out,
              "{\"type\":\"file\",\"index\":1,\"path\":\"" + dir +
                  "missing.log\",\"name\":\"\",\"loaded\":false,\"bytes\":0,\"lines\":0,\"sessions\":0,\"apps\":0,"
                  "\"dials\":0,\"failed_dials\":0}\n"
                  "{\"type\":\"file\",\"index\":2,\"path\":\"" +
                  dir +
                  "empty.log\",\"name\":\"\",\"loaded\":false,\"bytes\":0,\"lines\":0,\"sessions\":0,\"apps\":0,"
                  "\"dials\":0,\"failed_dials\":0}\n");
}

TEST(Report, PathsBeyondTheLengthLimitLoadNothing) {
    // Cut to 255 characters the second argument would name the first file.
    const std::string path = TempLog("cut.log", "+ 07 Jan 12:34:56 XEN  Mailing x (2:240/1)\r\n");
    ASSERT_LT(path.size(), 250u);
    // Extra "/" and "./" after the last slash lengthen the path without changing the file it
    // names. A path of 20 characters needs 235 more: one slash for the odd one, then 117 times
    // "./".
    const std::size_t need = 255 - path.size();
    std::string padding(need % 2, '/');
    for (std::size_t i = 0; i < need / 2; ++i) padding += "./";
    std::string padded = path;
    padded.insert(padded.rfind('/') + 1, padding);
    ASSERT_EQ(padded.size(), 255u);
    const ReportRun whole = Report({"--today", "2001-06", padded});
    const ReportRun cut = Report({"--today", "2001-06", padded + ".bak"});
    EXPECT_NE(whole.out.find("\"loaded\":true"), std::string::npos) << whole.out;
    EXPECT_NE(cut.out.find("\"loaded\":false"), std::string::npos) << cut.out;
}

TEST(Report, UsageErrors) {
    const std::vector<std::vector<std::string_view>> bad = {
        {}, {"--today"}, {"--today", "1997-13", "a.log"}, {"--today", "97-01", "a.log"}, {"--today", "1997-01"},
        {"--today", "1969-12", "a.log"}, {"--today", "1997/01", "a.log"},
    };
    for (const auto& args : bad) {
        const ReportRun run = Report(args);
        EXPECT_EQ(run.code, 2) << args.size();
        EXPECT_EQ(run.out, "");
        // This must come before the next check: with an empty string both find and size() - 1 give
        // the largest size_t, and the comparison would pass.
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1);  // one line
    }
    EXPECT_EQ(Report({"dir/"}).code, 0);  // a directory alone loads nothing
}

TEST(Report, TodayDatesTheLines) {
    const std::string path = TempLog("report2.log", Join({X("23:59:59", "Incoming call at 300", "31 Dec")}));
    // Log lines carry no year, so it comes from --today. Seen from January 1997, 31 Dec is in
    // 1996, one second before the new year; seen from February it is in 1997, a Wednesday.
    EXPECT_NE(Report({"--today", "1997-01", path}).out.find("\"start\":852076799,"), std::string::npos);
    EXPECT_NE(Report({"--today", "1997-02", path}).out.find("\"start_text\":\"Wed, 31. Dec 23:59\""), std::string::npos);
}

}  // namespace
