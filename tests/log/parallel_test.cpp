// The assembly on several threads gives exactly what the one-thread walk
// gives: the whole report output of a run (call attempts included) and the
// run-wide state after it,
// on generated, random and hostile logs, with chunks of every size.
#include <gtest/gtest.h>

#include <new>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../bench/loggen.h"
#include "../common/limited_child.h"
#include "log/assembly.h"
#include "log/parallel.h"
#include "log/records.h"
#include "log/report.h"
#include "log/sessionwalk.h"
#include "log/storage.h"
#include "support/datetime.h"
#include "support/fidoaddr.h"
#include "support/run_error.h"

namespace {

// Puts text into entry as loaded but not yet assembled.
void Place(const std::string& text, logmodel::LogFileRec& entry) {
    logmodel::ClearLogFile(entry);
    entry.Storage.reset(new logmodel::FileStorage);
    entry.Storage->Copy.assign(text.begin(), text.end());
    entry.Buffer = entry.Storage->Copy.data();
    entry.BufferSize = static_cast<std::int32_t>(text.size());
}

using Dials = std::vector<std::vector<logmodel::DialAttempt>>;

std::string Report(const std::vector<logmodel::LogFileRec>& entries, const Dials& dials) {
    std::string out;
    for (std::size_t f = 0; f < entries.size(); ++f) {
        logmodel::AppendFileRecord(out, static_cast<int>(f + 1), "F", entries[f], logmodel::FileFacts{true});
        std::uint32_t number = 0;
        for (const logmodel::SessionRec& s : entries[f].Sessions)
            logmodel::AppendSessionRecord(out, static_cast<int>(f + 1), ++number, s);
        for (const logmodel::DialAttempt& d : dials[f]) logmodel::AppendDialRecord(out, static_cast<int>(f + 1), d);
        out += "lines " + std::to_string(entries[f].LineCount) + " marks";
        for (const std::int32_t mark : entries[f].LineMarks) out += " " + std::to_string(mark);
        out += "\n";
    }
    const logmodel::RunWideState& run = logmodel::RunWide;
    out += "run " + run.MailingName.Str() + " " + support::AddrText(run.MailingAddress).Str() + " " +
           run.PendingSendLine.Str() + " " + run.PendingRecvLine.Str() + "\n";
    return out;
}

// The files one after another, as the one-thread walk takes them.
std::string OneAfterAnother(const std::vector<std::string>& texts) {
    logmodel::ResetRunWide();
    std::vector<logmodel::LogFileRec> entries(texts.size());
    Dials dials(texts.size());
    for (std::size_t f = 0; f < texts.size(); ++f) {
        Place(texts[f], entries[f]);
        logmodel::AssembleSessions(entries[f].Buffer, entries[f].BufferSize, entries[f], &dials[f]);
    }
    return Report(entries, dials);
}

bool SameState(const logmodel::RunWideState& a, const logmodel::RunWideState& b) {
    return a.MailingName == b.MailingName && a.MailingAddress == b.MailingAddress &&
           a.PendingSendLine == b.PendingSendLine && a.PendingRecvLine == b.PendingRecvLine;
}

// "" when the resume point told for text is where the one walk of the file
// from start stands between calls, with the same line number, run-wide state
// and counters, no look-ahead having reached the end, and text after it;
// otherwise what differs.
std::string ResumeMismatch(const std::string& text, const logmodel::RunWideState& start,
                           const logmodel::ResumePoint& resume) {
    if (!resume.Valid) return "";
    logmodel::LogFileRec entry;
    entry.Storage.reset(new logmodel::FileStorage);
    std::vector<logmodel::DialAttempt> dials;
    logmodel::SessionWalk walk(text.data(), static_cast<std::int32_t>(text.size()), 0, 0, start);
    walk.SetOutput(entry, *entry.Storage);
    walk.CollectDials(&dials);
    walk.Run(resume.Pos);
    // A call may end on the line that starts the next one, which is then
    // taken between calls.
    if (walk.InCall() && walk.Position() == resume.Pos) walk.Run(INT32_MAX, true);
    const bool same = walk.Position() == resume.Pos && resume.Pos < static_cast<std::int32_t>(text.size()) &&
                      !walk.InCall() && !walk.LookedToEnd() && walk.Line() == resume.Line &&
                      SameState(walk.RunState(), resume.Run) && entry.SessionCount == resume.Sessions &&
                      entry.AppCount == resume.Apps && entry.DialCount == resume.DialCount &&
                      entry.FailedDials == resume.Failed && dials.size() == resume.Dials;
    return same ? ""
                : "resume point at " + std::to_string(resume.Pos) + " line " + std::to_string(resume.Line) +
                      " sessions " + std::to_string(resume.Sessions) + " dials " + std::to_string(resume.DialCount) +
                      " failed " + std::to_string(resume.Failed) + " collected " + std::to_string(resume.Dials) +
                      " is not the walk's: at " + std::to_string(walk.Position()) + " line " +
                      std::to_string(walk.Line()) + " sessions " + std::to_string(entry.SessionCount) + " dials " +
                      std::to_string(entry.DialCount) + " failed " + std::to_string(entry.FailedDials) + " collected " +
                      std::to_string(dials.size()) + (walk.InCall() ? " in a call" : "") +
                      (walk.LookedToEnd() ? " looked to the end" : "") +
                      (SameState(walk.RunState(), resume.Run) ? "" : " state differs") + "\n";
}

// The report of the files assembled on threads, and what is wrong with the
// resume points told for them.
std::string OnThreads(const std::vector<std::string>& texts, int threads, std::int32_t chunkBytes) {
    logmodel::ResetRunWide();
    std::vector<logmodel::LogFileRec> entries(texts.size());
    Dials dials(texts.size());
    logmodel::ParallelAssembly assembly(threads, chunkBytes);
    for (std::size_t f = 0; f < texts.size(); ++f) {
        Place(texts[f], entries[f]);
        assembly.Add(entries[f], &dials[f]);
    }
    assembly.Finish();
    std::string out = Report(entries, dials);
    if (assembly.ResumePoints().size() != texts.size()) return out + "resume points missing\n";
    for (std::size_t f = 0; f < texts.size(); ++f)
        out += ResumeMismatch(texts[f], assembly.StartStates()[f], assembly.ResumePoints()[f]);
    return out;
}

std::string Line(std::mt19937& random, const std::vector<std::string>& messages) {
    static const char* const heads[] = {
        "+ 07 Jan 12:00:", ": 07 Jan 12:01:", "07 Jan 12:02:", "  + 31 Dec 23:59:", "x 07 Jan 1", ""};
    std::string line = heads[random() % 6];
    line += std::to_string(10 + random() % 50);
    line += random() % 10 == 0 ? " MFRQ " : " XEN  ";
    line += messages[random() % messages.size()];
    return line;
}

// Random logs from the keyword lines the walk reacts to, with lone CRs and
// LFs, empty lines, long lines and a last line without an end.
std::string RandomLog(std::mt19937& random) {
    static const std::vector<std::string> messages = {"Mailing Far System (2:240/7)",
                                                      "Mailing 1:2/3",
                                                      "Incoming call at 33600",
                                                      "Connected at 28800",
                                                      "Dialling 555",
                                                      "Assuming ID",
                                                      "No connect",
                                                      "Carrier lost",
                                                      "Emsi receive",
                                                      "Calling application DOOR",
                                                      "Returned from application",
                                                      "Address: 2:240/1@fidonet",
                                                      "Aka: 2:240/100 39:100/1",
                                                      "Mailer: Skylark",
                                                      "Name: Sample",
                                                      "City: Berlin",
                                                      "Sysop: Ingrid",
                                                      "Phone: 555",
                                                      "Calling external request processor",
                                                      "Flags: CM,XA",
                                                      "Remote time: 12:00:05 (diff +00:00:05)",
                                                      "Password protected session",
                                                      "Hydra mailsession",
                                                      "ZedZap mailsession",
                                                      "HSend: C:\\OUT\\A.PKT (2285 bytes)",
                                                      "ZSend/32 B.ZIP (100)",
                                                      "Sent-H A.PKT, 2285 cps",
                                                      "Sent-Z B.ZIP",
                                                      "HRecv: C:\\IN\\C.TIC (77 bytes)",
                                                      "ZRecv/32 D.MO1 (5)",
                                                      "Rcvd-H C.TIC",
                                                      "Rcvd-Z D.MO1",
                                                      "HSend: End of batch",
                                                      "Error during mail session",
                                                      "Incoming session for 1:05",
                                                      "Connection for 2:05",
                                                      "Mail failed 0:30",
                                                      "End of mail session",
                                                      "Password security violation",
                                                      "DirectZap mailsession",
                                                      "Remote proposes password",
                                                      "Begin ReqServ 1.40",
                                                      "MFR2 Begin X 2",
                                                      "nothing at all",
                                                      "lone\rCR",
                                                      "lone\nLF",
                                                      std::string(300, 'w'),
                                                      ""};
    std::string text;
    const int lines = static_cast<int>(random() % 120);
    for (int i = 0; i < lines; ++i) {
        text += Line(random, messages);
        text += random() % 30 == 0 ? "\n" : "\r\n";
    }
    if (random() % 3 == 0) text += Line(random, messages);  // a last line without an end
    if (random() % 5 == 0) text += "\r";
    return text;
}

TEST(ParallelAssembly, EqualsTheOneThreadWalkOnRandomLogs) {
    support::Today.Year = 1997;
    support::Today.Month = 1;
    std::mt19937 random(20251220);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> texts(1 + random() % 5);
        for (std::string& text : texts) text = RandomLog(random);
        const std::string want = OneAfterAnother(texts);
        const int threads = 2 + static_cast<int>(random() % 7);
        const auto chunk = static_cast<std::int32_t>(1 + random() % 400);
        ASSERT_EQ(OnThreads(texts, threads, chunk), want)
            << "round " << round << " threads " << threads << " chunk " << chunk;
    }
}

// Texts that break the usual shape: no CR LF at all, nothing but line ends,
// zero bytes, a CR LF split at every chunk edge, a session open to the end,
// a lost carrier that takes the name of a "Mailing" line of an earlier file
// (which makes the walk of the later file start again), and call attempts
// that only a piece's own walk sees.
TEST(ParallelAssembly, EqualsTheOneThreadWalkOnHostileLogs) {
    support::Today.Year = 1997;
    support::Today.Month = 1;
    const std::string x = "+ 07 Jan 12:00:00 XEN  ";
    const std::vector<std::vector<std::string>> runs = {
        {std::string(5000, 'x')},
        {std::string(4000, '\r')},
        {std::string(4000, '\n')},
        {[] {
            std::string s;
            for (int i = 0; i < 1000; ++i) s += "\r\n";
            return s;
        }()},
        {std::string(3000, '\0') + "\r\n" + x + "Mailing A (1:2/3)\r\n" + x + "Connected at 300\r\n"},
        {x + "Mailing Early (1:2/3)\r\n" + x + "No connect\r\n",
         x + "Incoming call at 300\r\n" + x + "Emsi receive\r\n" + x + "End of mail session\r\n" + x +
             "Carrier lost\r\n" + x + "Incoming session for 1:00\r\n"},
        {x + "Incoming call at 300\r\n" + x + "Emsi receive\r\n" + x + "End of mail session\r\n" + x +
             "Carrier lost\r\n",
         x + "Mailing Later (1:2/4)\r\n",
         x + "Incoming call at 300\r\n" + x + "Emsi receive\r\n" + x + "End of mail session\r\n" + x +
             "Carrier lost\r\n"},
        {x + "Incoming call at 300\r\n" + x + "Emsi receive\r\n" + x + "Calling external request processor\r\n" +
         std::string(2000, 'y') + "\r\n" + x + " MFRQ Begin ReqServ 1.40\r\n"},
        {x + "Incoming call at 300\r\n" + x + "Emsi receive\r\n" + x + "HSend: A (10)\r\n" + x + "Sent-H A"},
        // A "Mailing" line inside a session: a piece that starts there (at
        // 150 bytes a piece) counts an attempt the true walk never makes,
        // then one it does.
        {x + "Incoming call at 300\r\n" + x + "Emsi receive\r\n" + x + "Sysop: " + std::string(200, 's') + "\r\n" + x +
         "Mailing Inside (1:2/5)\r\n" + x + "No connect\r\n" + x + "Connection for 0:05\r\n" + x +
         "Mailing After (1:2/6)\r\n" + x + "No connect\r\n"},
    };
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::string want = OneAfterAnother(runs[r]);
        for (const std::int32_t chunk : {1, 2, 3, 7, 64, 100, 150, 200, 1 << 20})
            for (const int threads : {2, 5})
                ASSERT_EQ(OnThreads(runs[r], threads, chunk), want) << "run " << r << " chunk " << chunk;
    }
}

TEST(ParallelAssembly, EqualsTheOneThreadWalkOnGeneratedLogs) {
    support::Today.Year = 1997;
    support::Today.Month = 1;
    std::vector<std::string> texts;
    for (std::uint32_t seed = 1; seed <= 6; ++seed) texts.push_back(loggen::GenerateLog(200000 + seed * 7919, seed));
    const std::string want = OneAfterAnother(texts);
    for (const std::int32_t chunk : {997, 65536})
        for (const int threads : {1, 2, 4, 16}) ASSERT_EQ(OnThreads(texts, threads, chunk), want) << chunk;
    // Each file alone, too.
    for (const std::string& text : texts) ASSERT_EQ(OnThreads({text}, 8, 4096), OneAfterAnother({text}));
}

// Logs whose piece walks guess wrong: a session that stays open across many
// pieces (closed, and open to the end), and an "Incoming call at" line after
// every transfer line of long sessions, so that every piece's walk from its
// start opens a session of its own there.
TEST(ParallelAssembly, EqualsTheOneThreadWalkWhereThePiecesGuessWrong) {
    support::Today.Year = 1997;
    support::Today.Month = 1;
    const std::string x = "+ 07 Jan 12:00:00 XEN  ";
    auto body = [&x](int lines, bool incomingAfterEach) {
        std::string s;
        for (int i = 0; i < lines; ++i) {
            const std::string n = std::to_string(i);
            s += x + (i % 2 == 0 ? "HSend: F" + n + ".PKT (" + n + "00 bytes)\r\n" : "Sent-H F" + n + ".PKT\r\n");
            if (incomingAfterEach) s += x + "Incoming call at 2400\r\n";
            if (i % 7 == 0) s += x + "Aka: 2:240/" + n + "\r\n";
        }
        return s;
    };
    const std::string open = x + "Incoming call at 33600\r\n" + x + "Emsi receive\r\n";
    const std::string dial = x + "Mailing Far (2:240/7)\r\n" + x + "Connected at 28800\r\n" + x + "Emsi receive\r\n";
    const std::string close = x + "Incoming session for 3:20\r\n";
    std::string padding;
    for (int i = 0; i < 300; ++i) padding += x + "nothing of note\r\n";
    const std::vector<std::vector<std::string>> runs = {
        {open + body(400, false) + close + dial + body(300, false) + close},
        {open + body(600, false)},  // open to the end
        {dial + body(300, true) + close + open + body(300, true)},
        {x + "HSend: EARLY.PKT (1 bytes)\r\n", dial + body(200, true) + x + "Sent-H EARLY.PKT\r\n" + close,
         open + x + "Carrier lost\r\n" + body(100, true)},
        {dial + x + "Calling application DOOR\r\n" + body(300, true) + x + "Returned from application\r\n"},
        // Files open to their end one after another, then short calls: the
        // true walks go on through pieces whose guesses are not there yet,
        // and the pieces of later files are cut while earlier ones are walked.
        {open + body(300, false), open + body(200, true), dial + body(20, false) + close + padding,
         open + body(100, false) + close + padding + dial + close},
        // A lost carrier after the end of mail takes the name of the last
        // "Mailing" line, pieces before.
        {dial + close + padding + open + x + "End of mail session\r\n" + x + "Carrier lost\r\n" + close + padding + x +
         "Mailing Near (2:240/8)\r\n" + x + "No connect\r\n" + padding + open + x + "End of mail session\r\n" + x +
         "Carrier lost\r\n" + close},
    };
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::string want = OneAfterAnother(runs[r]);
        for (const std::int32_t chunk : {64, 997, 8192})
            for (const int threads : {2, 5, 16})
                ASSERT_EQ(OnThreads(runs[r], threads, chunk), want)
                    << "run " << r << " chunk " << chunk << " threads " << threads;
    }
}

// The break prompt while the pieces are walked: offered from Finish as soon
// as a break is pending; a declined prompt lets the work go on to the same
// result, a confirmed one (the offer throws) ends Finish and the work.
TEST(ParallelAssembly, BreakPromptDuringTheWork) {
    support::Today.Year = 1997;
    support::Today.Month = 1;
    static int offers = 0;
    static bool confirm = false;
    const std::string text = loggen::GenerateLog(3000000, 5);
    const std::string want = OneAfterAnother({text});
    for (const int threads : {1, 4}) {
        for (const bool yes : {false, true}) {
            offers = 0;
            confirm = yes;
            logmodel::ResetRunWide();
            std::vector<logmodel::LogFileRec> entries(1);
            Dials dials(1);
            bool ended = false;
            try {
                logmodel::ParallelAssembly assembly(threads, 1 << 16);
                assembly.OfferBreakWith([] { return offers == 0; },
                                        [] {
                                            ++offers;
                                            if (confirm) throw std::runtime_error("break");
                                        });
                Place(text, entries[0]);
                assembly.Add(entries[0], &dials[0]);
                assembly.Finish();
            } catch (const std::runtime_error&) {
                ended = true;
            }
            EXPECT_EQ(offers, 1) << threads;
            EXPECT_EQ(ended, yes) << threads;
            if (!yes) {
                EXPECT_EQ(Report(entries, dials), want) << threads;
            }
        }
    }
}

TEST(ParallelAssembly, OneThreadAssemblesAtOnce) {
    support::Today.Year = 1997;
    support::Today.Month = 1;
    logmodel::ResetRunWide();
    logmodel::LogFileRec entry;
    Place("+ 07 Jan 12:00:00 XEN  Mailing A (1:2/3)\r\n", entry);
    logmodel::ParallelAssembly assembly(1);
    assembly.Add(entry);
    EXPECT_EQ(entry.DialCount, 1u);
    EXPECT_EQ(logmodel::RunWide.MailingName, "A");
    assembly.Finish();
}

// Memory running out while files are assembled on several threads ends as
// on one: with run-time error 216 (a block) or 203 (the heap), thrown again
// on the thread that called Finish. Run in a child process whose address
// space is limited just above what it uses before the assembly.
TEST(ParallelAssembly, MemoryRunningOutEndsWithARunTimeError) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
#else
    support::Today.Year = 1997;
    support::Today.Month = 1;
    const std::string text = loggen::GenerateLog(64u << 20, 11);
    const int code = RunInLimitedChild(24, [&] {
        try {
            std::vector<logmodel::LogFileRec> entries(3);
            logmodel::ParallelAssembly assembly(8, 1 << 16);
            for (logmodel::LogFileRec& entry : entries) {
                entry.Storage.reset(new logmodel::FileStorage);
                entry.Buffer = text.data();
                entry.BufferSize = static_cast<std::int32_t>(text.size());
                assembly.Add(entry);
            }
            assembly.Finish();
        } catch (const support::RunError& error) {
            return error.code;
        } catch (const std::bad_alloc&) {
            return 203;
        } catch (...) {
            return 1;
        }
        return 0;
    });
    EXPECT_TRUE(code == 216 || code == 203) << code;
#endif
}

// Leaving before Finish (a confirmed break in the load phase) stops the
// threads without waiting for the files.
TEST(ParallelAssembly, LeavingBeforeFinishStopsTheWork) {
    support::Today.Year = 1997;
    support::Today.Month = 1;
    logmodel::ResetRunWide();
    const std::string text = loggen::GenerateLog(2000000, 3);
    std::vector<logmodel::LogFileRec> entries(4);
    try {
        logmodel::ParallelAssembly assembly(4, 4096);
        for (logmodel::LogFileRec& entry : entries) {
            Place(text, entry);
            assembly.Add(entry);
        }
        throw std::runtime_error("break");
    } catch (const std::runtime_error&) {
    }
    SUCCEED();
}

}  // namespace
