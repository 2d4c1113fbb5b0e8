// Texts at the 32-bit size limit: every scanner's bound test must hold for
// offsets near 2^31 - 1, where a sum of an offset and a step would wrap.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "../common/big_text.h"
#include "log/assembly.h"
#include "log/keywords.h"
#include "log/logfile.h"
#include "log/parallel.h"
#include "log_fixtures.h"
#include "support/datetime.h"

namespace {

using logtest::Jan7;
using logtest::Join;
using logtest::X;

// A log tail after the zeros: the zeros form the first line, then one whole
// outgoing session and a last line without an end.
std::string Tail() {
    return "\r\n" +
           Join({
               X("12:00:00", "Mailing Far System (2:240/7)"),
               X("12:00:30", "Connected at 33600"),
               X("12:00:32", "Emsi receive"),
               X("12:00:33", "Sysop: Edith Marlow"),
               X("12:00:34", "HSend: C:\\OUT\\LAST.PKT (1234 bytes)"),
               X("12:00:35", "Sent-H LAST.PKT, 1234 cps"),
               X("12:01:35", "Connection for 1:05"),
           }) +
           X("12:01:36", "After (the end)");
}

void ExpectLastSession(const logmodel::LogFileRec& entry, std::int32_t tailStart) {
    ASSERT_EQ(entry.SessionCount, 1u);
    EXPECT_EQ(entry.LineCount, 8u);
    EXPECT_EQ(entry.DialCount, 1u);
    EXPECT_EQ(entry.FailedDials, 0u);
    const logmodel::SessionRec& s = entry.Sessions.back();
    EXPECT_EQ(s.Kind, logmodel::ConnectTypes::ConOut);
    EXPECT_EQ(s.TextStart, tailStart + 2);
    EXPECT_EQ(s.FirstLine, 1u);
    EXPECT_EQ(s.Baud, 33600);
    EXPECT_EQ(s.StartTime, Jan7(12, 0, 30));
    EXPECT_EQ(s.Duration, 65);
    EXPECT_EQ(logmodel::SysopText(s), "Edith Marlow");
    ASSERT_EQ(s.SentList().size(), 1u);
    EXPECT_EQ(logmodel::TransferName(s.SentList()[0]), "C:\\OUT\\LAST.PKT");
    EXPECT_EQ(s.SentBytes, 1234);
}

TEST(BigText, LineScannersNearTheLimit) {
    support::Today.Year = 1997;
    support::Today.Month = 1;
    const std::string tail = Tail();
    const bigtext::ZeroText big(bigtext::NearLimit, tail);
    ASSERT_TRUE(big.Ok());
    const char* text = big.Data();
    const std::int32_t size = big.Size32();
    const std::int32_t tailStart = size - static_cast<std::int32_t>(tail.size());
    const std::int32_t lastLine = size - static_cast<std::int32_t>(X("12:01:36", "After (the end)").size());

    // The zeros are one line, ended by the tail's first CR LF.
    EXPECT_EQ(logmodel::FindCrLf(text, 0, size), tailStart);
    EXPECT_EQ(logmodel::FindKeyword(text, 0, size, 0, 2, true).Number, 3);
    // No CR LF is left in the last 32 bytes and fewer; every start there ends in -1.
    for (std::int32_t from = lastLine - 40; from <= size; ++from) {
        const std::int32_t cr = logmodel::FindCrLf(text, from, size);
        EXPECT_TRUE(cr == -1 || cr < lastLine) << from;
    }
    const std::int32_t mailing = tailStart + 2;
    EXPECT_EQ(logmodel::FindKeyword(text, mailing, size, 0, 2, true).Number, 1);
    EXPECT_EQ(logmodel::LineTime(text, mailing, size), Jan7(12, 0, 0));
    EXPECT_EQ(logmodel::LineTime(text, lastLine, size), Jan7(12, 1, 36));
    EXPECT_EQ(logmodel::RestOfLineView(text, lastLine, size, true), X("12:01:36", "After (the end)"));
    EXPECT_EQ(logmodel::ParenTextView(text, mailing, size), "2:240/7");
    // Searches in a last line without an end find nothing, up to its last byte.
    for (std::int32_t from = lastLine; from <= size; ++from) {
        EXPECT_EQ(logmodel::FindKeywordInText(text, from, size, size, 13, 30, false).Number, 31) << from;
        EXPECT_TRUE(logmodel::ParenTextView(text, from, size).empty()) << from;
    }
    // A range that ends at the very end of the text: the search steps of
    // sixteen must stop at its end, not wrap past it.
    const std::int32_t afterLine = lastLine + static_cast<std::int32_t>(X("12:01:36", "").size());
    EXPECT_EQ(logmodel::FindKeywordInText(text, lastLine, size, size, 0, 2, true).Number, 3);
    EXPECT_EQ(logmodel::FindKeywordInText(text, afterLine - 5, size, size, 45, 1, false).Number, 2);
}

TEST(BigText, AssemblyFindsTheLastSessionNearTheLimit) {
    support::Today.Year = 1997;
    support::Today.Month = 1;
    logmodel::ResetRunWide();
    const std::string tail = Tail();
    const bigtext::ZeroText big(bigtext::NearLimit, tail);
    ASSERT_TRUE(big.Ok());
    logmodel::LogFileRec entry;
    logmodel::AssembleSessions(big.Data(), big.Size32(), entry);
    ExpectLastSession(entry, big.Size32() - static_cast<std::int32_t>(tail.size()));

    // In pieces on several threads, the pieces cut near the end of the text.
    logmodel::ResetRunWide();
    logmodel::LogFileRec pieces;
    pieces.Buffer = big.Data();
    pieces.BufferSize = big.Size32();
    logmodel::ParallelAssembly assembly(4, 1 << 26);
    assembly.Add(pieces);
    assembly.Finish();
    ExpectLastSession(pieces, big.Size32() - static_cast<std::int32_t>(tail.size()));
    EXPECT_EQ(pieces.LineMarks, entry.LineMarks);
}

// Both sizes in one test, one after the other: each load holds 2 GiB.
TEST(BigText, LoadedSparseFilesAtAndBeyondTheLimit) {
    support::Today.Year = 1997;
    support::Today.Month = 1;
    const std::string tail = Tail();
    struct Case {
        std::int64_t fileSize;
        std::int64_t tailEnd;  // where the tail ends in the file
        std::int32_t loaded;   // bytes the load gives
    };
    const Case cases[] = {
        {bigtext::NearLimit, bigtext::NearLimit, static_cast<std::int32_t>(bigtext::NearLimit)},
        // Beyond 2^31 the text is cut to 2^31 - 1 bytes; the tail lies before the cut.
        {(std::int64_t{1} << 31) + 4096, INT32_MAX - 20, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileSize);
        const bigtext::SparseFile file(::testing::TempDir() + "quillog_big_" + std::to_string(::getpid()) + ".log",
                                       c.fileSize, tail, c.tailEnd);
        ASSERT_TRUE(file.Ok());
        logmodel::ResetRunWide();
        logmodel::LogFileRec entry;
        ASSERT_TRUE(logmodel::LoadLogFile(support::ShortString(file.Path()), entry));
        EXPECT_EQ(entry.BufferSize, c.loaded);
        ExpectLastSession(entry, static_cast<std::int32_t>(c.tailEnd - static_cast<std::int64_t>(tail.size())));
        logmodel::ClearLogFile(entry);
    }
}

}  // namespace
