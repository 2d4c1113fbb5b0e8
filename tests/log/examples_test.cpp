// The bundled example logs: the model's invariants hold on every file, and the
// examples show every kind of session the viewer can show.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "log/assembly.h"
#include "log/logfile.h"
#include "log/records.h"
#include "support/datetime.h"

namespace {

// Recounts every total from the raw text and the transfer lists, so a counter that drifts from
// what it sums up is caught. A failed ASSERT leaves this function only; the caller goes on with
// the file.
void CheckInvariants(const logmodel::LogFileRec& entry, const std::string& name) {
    const std::string_view text(entry.Buffer, static_cast<std::size_t>(entry.BufferSize));
    ASSERT_EQ(entry.SessionCount, entry.Sessions.size()) << name;
    std::uint32_t apps = 0;
    std::int64_t previousEnd = 0;
    for (const logmodel::SessionRec& s : entry.Sessions) {
        // Sessions come in text order and never overlap, but gaps between them are allowed.
        EXPECT_GE(s.TextStart, previousEnd) << name;
        EXPECT_GT(s.TextLength, 0) << name;
        // The sum is made in 64 bits, so a start and length near the 32-bit limit cannot wrap.
        EXPECT_LE(static_cast<std::int64_t>(s.TextStart) + s.TextLength, entry.BufferSize) << name;
        previousEnd = static_cast<std::int64_t>(s.TextStart) + s.TextLength;
        const auto before = text.substr(0, static_cast<std::size_t>(s.TextStart));
        // FirstLine is zero-based: it equals the number of CRLF pairs before the session, so a
        // session at offset 0 has 0 and one after three full lines has 3.
        std::uint32_t lines = 0;
        for (std::size_t at = before.find("\r\n"); at != std::string_view::npos; at = before.find("\r\n", at + 2))
            ++lines;
        EXPECT_EQ(s.FirstLine, lines) << name;
        EXPECT_TRUE(s.TextStart == 0 || text[static_cast<std::size_t>(s.TextStart) - 1] == '\n') << name;
        EXPECT_TRUE(s.Kind == logmodel::ConnectTypes::ConIn || s.Kind == logmodel::ConnectTypes::ConOut ||
                    s.Kind == logmodel::ConnectTypes::ConBbs)
            << name;
        if (s.Kind == logmodel::ConnectTypes::ConBbs) ++apps;
        EXPECT_EQ(s.RecvCount, static_cast<std::int32_t>(s.RecvList().size())) << name;
        EXPECT_EQ(s.SentCount, static_cast<std::int32_t>(s.SentList().size())) << name;
        std::int64_t bytes = 0;
        // The width is that of the longest sent name, and 0 for a session that sent nothing.
        std::size_t width = 0;
        for (const auto& t : s.SentList()) {
            EXPECT_GT(t.Size, 0);
            bytes += t.Size;
            width = std::max(width, logmodel::TransferName(t).size());
        }
        EXPECT_EQ(s.SentBytes, bytes) << name;
        EXPECT_EQ(s.SentNameWidth, width) << name;
        bytes = 0;
        for (const auto& t : s.RecvList()) {
            EXPECT_GT(t.Size, 0);
            bytes += t.Size;
        }
        EXPECT_EQ(s.RecvBytes, bytes) << name;
    }
    EXPECT_EQ(entry.AppCount, apps) << name;
    // Only ended lines count: text after the last CRLF adds nothing to LineCount.
    std::uint32_t lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2)) ++lines;
    EXPECT_EQ(entry.LineCount, lines) << name;
    EXPECT_LE(entry.FailedDials, entry.DialCount) << name;
}

TEST(Examples, InvariantsAndVariety) {
    support::Today.Year = 1997;
    support::Today.Month = 2;
    // Reset once, before the loop and not per file: the three logs load as one run, in this order,
    // and a later file may read the run-wide state an earlier one left.
    logmodel::ResetRunWide();
    std::uint32_t sessions = 0, in = 0, out = 0, apps = 0, online = 0, errors = 0, passwords = 0, protectedOnes = 0,
                  requests = 0, files = 0, akas = 0, failed = 0;
    for (const char* name : {"NODE.LOG", "HUB.LOG", "POINT.LOG"}) {
        logmodel::LogFileRec entry;
        const std::string path = std::string(QUILLOG_SOURCE_DIR) + "/examples/" + name;
        // Stops the whole test, since the totals below mean nothing with a log left out.
        ASSERT_TRUE(logmodel::LoadLogFile(support::ShortString(path), entry)) << path;
        EXPECT_EQ(entry.FileName, name);
        CheckInvariants(entry, name);
        sessions += entry.SessionCount;
        failed += entry.FailedDials;
        for (const auto& s : entry.Sessions) {
            in += s.Kind == logmodel::ConnectTypes::ConIn;
            // A comparison adds 1 or 0, so these sums count sessions; files and akas instead add
            // up list sizes and can grow by several per session.
            out += s.Kind == logmodel::ConnectTypes::ConOut;
            apps += s.Kind == logmodel::ConnectTypes::ConBbs;
            online += s.Online;
            errors += s.SessionError;
            passwords += s.PasswordError;
            protectedOnes += s.Protected;
            requests += !s.RequestProcessor().empty();
            files += static_cast<std::uint32_t>(s.RecvCount + s.SentCount);
            akas += static_cast<std::uint32_t>(s.AkaList().size());
        }
    }
    // The range is loose, so the examples can be edited without touching the test, yet stay varied
    // and small.
    EXPECT_GE(sessions, 20u);
    EXPECT_LE(sessions, 60u);
    // One occurrence across the three logs is enough; no single log has to show every kind.
    for (const std::uint32_t count :
         {in, out, apps, online, errors, passwords, protectedOnes, requests, files, akas, failed})
        EXPECT_GT(count, 0u);
}

}  // namespace
