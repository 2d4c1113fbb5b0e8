// Following growing and rotated logs: after every look the model is what a
// fresh start on the files as they are then gives (their text up to the last
// line end), whatever the chunks the files grew by, and a rotated log goes on
// as if the new file were appended to the old one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../../bench/loggen.h"
#include "../common/scratch_dir.h"
#include "log/assembly.h"
#include "log/follow.h"
#include "log/loader.h"
#include "log/logfile.h"
#include "log/parallel.h"
#include "log/records.h"
#include "log/report.h"
#include "support/datetime.h"
#include "support/fidoaddr.h"

namespace {

using logmodel::LogFileRec;

constexpr int Threads = 4;
constexpr std::int32_t PieceBytes = 2000;  // many pieces, so their joins are in play

// Everything a screen or the report shows of the files, and the run-wide
// state after them.
std::string Model(const std::vector<LogFileRec*>& entries) {
    std::string out;
    for (std::size_t f = 0; f < entries.size(); ++f) {
        const LogFileRec& entry = *entries[f];
        logmodel::AppendFileRecord(out, static_cast<int>(f + 1), "F", entry, logmodel::FileFacts{true});
        out += entry.FileName.Str() + " lines " + std::to_string(entry.LineCount) + " marks";
        for (std::int32_t mark : entry.LineMarks) out += " " + std::to_string(mark);
        out += " text " +
               std::to_string(std::hash<std::string_view>()(
                   std::string_view(entry.Buffer != nullptr ? entry.Buffer : "",
                                    static_cast<std::size_t>(std::max(entry.BufferSize, 0))))) +
               "\n";
        std::uint32_t number = 0;
        for (const logmodel::SessionRec& s : entry.Sessions)
            logmodel::AppendSessionRecord(out, static_cast<int>(f + 1), ++number, s);
    }
    const logmodel::RunWideState& run = logmodel::RunWide;
    out += "run " + run.MailingName.Str() + " " + support::AddrText(run.MailingAddress).Str() + " " +
           run.PendingSendLine.Str() + " " + run.PendingRecvLine.Str() + "\n";
    return out;
}

// The first line where two models differ, or "" when they are equal.
std::string FirstDifference(const std::string& shown, const std::string& fresh) {
    std::size_t at = 0;
    while (at < shown.size() && at < fresh.size() && shown[at] == fresh[at]) ++at;
    if (at == shown.size() && at == fresh.size()) return "";
    const std::size_t line = shown.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = line == std::string::npos ? 0 : line + 1;
    return "shown: " + shown.substr(from, at - from + 80) + "\nfresh: " + fresh.substr(from, at - from + 80);
}

// A run as the load phase makes it: the files read, assembled side by side,
// and (with follow) a follower over them.
struct FollowedRun {
    std::vector<LogFileRec> Entries;
    std::unique_ptr<logmodel::Follower> Follower;

    // Without follow, the files are walked one after another on this thread.
    // With dials, the follower keeps the call attempts too. threads: of the
    // load and the follower; fill: where the loader puts the texts (by
    // default with the room the program keeps for growth).
    FollowedRun(const std::vector<std::string>& paths, bool follow, bool dials = false, int threads = Threads,
                logmodel::FillBlockSource fill = logmodel::FollowFillBlock)
        : Entries(paths.size()) {
        logmodel::ResetRunWide();
        logmodel::LoadFillBlock = follow ? fill : nullptr;
        std::vector<logmodel::FollowSource> sources(paths.size());
        logmodel::ParallelAssembly assembly(follow ? threads : 1, PieceBytes);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            logmodel::LoadOutcome outcome;
            const bool read = logmodel::ReadLogFile(support::ShortString(paths[i]), Entries[i], &outcome);
            if (read) assembly.Add(Entries[i], dials ? &sources[i].Dials : nullptr);
            sources[i].Entry = &Entries[i];
            sources[i].Path = paths[i];
            sources[i].Assembled = read;
            sources[i].Follow = logmodel::CanFollow(paths[i], outcome);
        }
        assembly.Finish();
        logmodel::LoadFillBlock = nullptr;
        if (follow)
            Follower = std::make_unique<logmodel::Follower>(sources, assembly.StartStates(), threads, PieceBytes, dials,
                                                            assembly.ResumePoints());
    }
    std::string Shown() {
        std::vector<LogFileRec*> entries;
        for (LogFileRec& entry : Entries) entries.push_back(&entry);
        return Model(entries);
    }
};

class FollowTest : public ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        support::Today.Year = 1997;
        support::Today.Month = 1;
    }
    void Append(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << bytes;
    }
    // A fresh start on the given texts (each written to a file of its own).
    std::string Fresh(const std::vector<std::string>& texts) {
        // Under the followed files' names, in a folder of their own.
        std::filesystem::create_directories(dir_ / "fresh");
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < texts.size(); ++i)
            paths.push_back(Write("fresh/f" + std::to_string(i) + ".log", texts[i]));
        FollowedRun run(paths, false);
        return run.Shown();
    }
};

// Texts with room for a few growths only: the follower first writes where
// the text stands, then moves to a block of its own.
void SmallRoom(std::size_t size, support::Block& block) { support::AllocBlockToFillWithRoom(size, block, 3000); }
// And with none: the first growth copies the text.
void NoRoom(std::size_t size, support::Block& block) { support::AllocBlockToFill(size, block); }

// The text a followed file shows: what was loaded at start, then every whole
// line after it.
std::string Taken(const std::string& written, std::size_t loaded) {
    const std::size_t end = written.rfind("\r\n");
    if (end == std::string::npos || end + 2 <= loaded) return written.substr(0, loaded);
    return written.substr(0, end + 2);
}

TEST_F(FollowTest, RandomChunksGiveTheModelOfAFreshStart) {
    for (const int fileCount : {1, 3}) {
        for (std::uint32_t seed = 1; seed <= 4; ++seed) {
            // Every other seed with texts that soon outgrow their room.
            const logmodel::FillBlockSource fill = seed % 2 == 0 ? SmallRoom : logmodel::FollowFillBlock;
            SCOPED_TRACE("files " + std::to_string(fileCount) + " seed " + std::to_string(seed));
            std::mt19937 random(seed);
            // One generated log cut into consecutive files at any byte, so a
            // file may start inside a session and read the run-wide state the
            // file before it leaves.
            const std::string whole = loggen::GenerateLog(30000, seed);
            std::vector<std::size_t> cuts{0};
            for (int f = 1; f < fileCount; ++f) cuts.push_back(random() % whole.size());
            std::sort(cuts.begin(), cuts.end());
            cuts.push_back(whole.size());
            std::vector<std::string> finals, written, paths;
            std::vector<std::size_t> loaded;
            for (int f = 0; f < fileCount; ++f) {
                finals.push_back(whole.substr(cuts[f], cuts[f + 1] - cuts[f]));
                written.push_back(finals.back().substr(0, random() % (finals.back().size() + 1)));
                loaded.push_back(written.back().size());
                paths.push_back(Write("f" + std::to_string(f) + ".log", written.back()));
            }
            FollowedRun run(paths, true, false, Threads, fill);
            for (int step = 0; step < 24; ++step) {
                const int f = static_cast<int>(random() % fileCount);
                const std::size_t left = finals[f].size() - written[f].size();
                // Chunks of every size: a few bytes (a CR without its LF, half
                // a line) up to several lines.
                const std::size_t chunk =
                    std::min<std::size_t>(left, random() % 2 == 0 ? random() % 8 : random() % 2500);
                const std::string bytes = finals[f].substr(written[f].size(), chunk);
                Append(paths[f], bytes);
                written[f] += bytes;
                run.Follower->Check();
                std::vector<std::string> now;
                for (int g = 0; g < fileCount; ++g) now.push_back(Taken(written[g], loaded[g]));
                const std::string shown = run.Shown();
                ASSERT_EQ(FirstDifference(shown, Fresh(now)), "") << "step " << step;
            }
            for (int f = 0; f < fileCount; ++f) {
                Append(paths[f], finals[f].substr(written[f].size()));
                written[f] = finals[f];
            }
            run.Follower->Check();
            std::vector<std::string> now;
            for (int g = 0; g < fileCount; ++g) now.push_back(Taken(written[g], loaded[g]));
            EXPECT_EQ(FirstDifference(run.Shown(), Fresh(now)), "");
        }
    }
}

std::string DialText(const std::vector<logmodel::DialAttempt>& dials) {
    std::string out;
    for (const logmodel::DialAttempt& d : dials)
        out += std::to_string(d.Line) + " " + std::to_string(d.Start) + " " + d.Name + " " +
               support::AddrText(d.Address).Str() + (d.Connected ? " connected\n" : " failed\n");
    return out;
}

// A log that grows a line or a few at a time, as a mailer writes it: every
// session closes, and every last-line rule and look-ahead meets the end of
// the text, after the walk last stood between calls. The call attempts the
// report follows stay those of a fresh walk as well.
TEST_F(FollowTest, LineByLineGrowthGivesTheModelOfAFreshStart) {
    for (std::uint32_t seed = 4; seed <= 5; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const std::string whole = loggen::GenerateLog(20000, seed);
        std::size_t written = whole.find("\r\n", whole.size() / 3) + 2;
        const std::string path = Write("f0.log", whole.substr(0, written));
        FollowedRun run({path}, true, true);
        int step = 0;
        while (written < whole.size()) {
            std::size_t upTo = written;
            for (std::uint32_t n = 1 + random() % 3; n > 0 && upTo < whole.size(); --n) {
                const std::size_t end = whole.find("\r\n", upTo);
                upTo = end == std::string::npos ? whole.size() : end + 2;
            }
            Append(path, whole.substr(written, upTo - written));
            written = upTo;
            run.Follower->Check();
            const std::string shown = run.Shown();
            const std::string shownDials = DialText(run.Follower->Dials(0));
            const std::string now = Taken(whole.substr(0, written), 0);
            ASSERT_EQ(FirstDifference(shown, Fresh({now})), "") << "step " << step;
            logmodel::ResetRunWide();
            LogFileRec fresh;
            std::vector<logmodel::DialAttempt> dials;
            logmodel::AssembleSessions(now.data(), static_cast<std::int32_t>(now.size()), fresh, &dials);
            ASSERT_EQ(shownDials, DialText(dials)) << "step " << step;
            ++step;
        }
    }
}

// The growths after the load, on one thread and on several, the text
// growing where it stands or moved to a block of the follower's: the load's
// model before its resume point stays (its first session stays where it
// is), and after every growth the model is that of a fresh start. Growth
// between calls, inside a call open at the end of the loaded text across
// many pieces, after a look-ahead to the end, and in the first of two files where the second reads the
// state the first leaves (its lost carrier takes the last "Mailing" name).
TEST_F(FollowTest, GrowthAfterTheLoadKeepsItsModelAndGivesAFreshStart) {
    const std::string x = "+ 07 Jan 12:00:00 XEN  ";
    auto body = [&x](int lines) {
        std::string s;
        for (int i = 0; i < lines; ++i) {
            const std::string n = std::to_string(i);
            s += x + (i % 2 == 0 ? "HSend: F" + n + ".PKT (" + n + "00 bytes)\r\n" : "Sent-H F" + n + ".PKT\r\n");
        }
        return s;
    };
    const std::string open = x + "Incoming call at 33600\r\n" + x + "Emsi receive\r\n";
    const std::string close = x + "Incoming session for 3:20\r\n";
    // Lines of another tag, which a request processor's look-ahead passes.
    const std::string other = "+ 07 Jan 12:00:00 NODE ";
    std::string padding;
    for (int i = 0; i < 300; ++i) padding += other + "nothing of note\r\n";
    const std::string base = loggen::GenerateLog(30000, 31);
    struct Growth {
        std::size_t file;
        std::string bytes;
    };
    struct Case {
        const char* what;
        std::vector<std::string> loaded;
        std::vector<Growth> growths;
        // The files whose first session stays where it is through every growth.
        std::vector<std::size_t> kept = {0};
    };
    const Case cases[] = {
        {"between calls",
         {base},
         {{0, x + "Mailing A (1:2/3)\r\n" + x + "No connect\r\n"}, {0, loggen::GenerateLog(3000, 32)}}},
        {"inside a call open at the end",
         {base + open + body(300)},
         {{0, body(3)}, {0, body(2) + close + loggen::GenerateLog(2000, 33)}}},
        // A request processor's look-ahead found no writer line up to the
        // end: the line the growth brings names it, pieces after the request.
        {"after a look-ahead that reached the end",
         {base + open + x + "Calling external request processor\r\n" + padding},
         {{0, "+ 07 Jan 12:00:00 MFRQ Begin ReqServ 1.40\r\n"}, {0, close + loggen::GenerateLog(2000, 36)}}},
        {"the second file reads the state the first leaves",
         {base, open + x + "End of mail session\r\n" + x + "Carrier lost\r\n" + close + loggen::GenerateLog(8000, 34)},
         {{0, x + "Mailing Far (2:240/9)\r\n"},
          {1, loggen::GenerateLog(2000, 35)},
          {0, x + "No connect\r\n" + x + "Mailing Near (2:240/10)\r\n"},
          {1, open + body(4)}}},
        // The second file sets what it reads of the run-wide state first: it
        // stays as loaded when the state the first leaves changes, and only
        // its end is walked again.
        {"the second file does not read the state the first leaves",
         {base, x + "Mailing Own (2:240/11)\r\n" + x + "No connect\r\n" + loggen::GenerateLog(8000, 37)},
         {{0, x + "Mailing Far (2:240/9)\r\n"},
          {1, loggen::GenerateLog(2000, 38)},
          {0, x + "No connect\r\n" + x + "Mailing Near (2:240/10)\r\n"}},
         {0, 1}},
    };
    for (const Case& c : cases) {
        for (const int threads : {1, Threads}) {
            for (const logmodel::FillBlockSource fill : {logmodel::FollowFillBlock, SmallRoom, NoRoom}) {
                SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads) +
                             (fill == SmallRoom ? ", small room"
                              : fill == NoRoom  ? ", no room"
                                                : ""));
                std::vector<std::string> texts = c.loaded;
                std::vector<std::string> paths;
                for (std::size_t f = 0; f < texts.size(); ++f)
                    paths.push_back(Write("f" + std::to_string(f) + ".log", texts[f]));
                FollowedRun run(paths, true, false, threads, fill);
                std::vector<const logmodel::SessionRec*> first;
                for (const std::size_t f : c.kept) {
                    ASSERT_FALSE(run.Entries[f].Sessions.empty());
                    first.push_back(&run.Entries[f].Sessions[0]);
                }
                const char* loaded = run.Entries[0].Buffer;
                for (std::size_t g = 0; g < c.growths.size(); ++g) {
                    const Growth& growth = c.growths[g];
                    Append(paths[growth.file], growth.bytes);
                    texts[growth.file] += growth.bytes;
                    EXPECT_TRUE(run.Follower->Check());
                    ASSERT_EQ(FirstDifference(run.Shown(), Fresh(texts)), "") << "growth " << g;
                    for (std::size_t k = 0; k < c.kept.size(); ++k)
                        EXPECT_EQ(&run.Entries[c.kept[k]].Sessions[0], first[k]) << "file " << c.kept[k];
                    // With room enough, the text grew where it stands.
                    if (fill == logmodel::FollowFillBlock) {
                        EXPECT_EQ(run.Entries[0].Buffer, loaded);
                    }
                }
            }
        }
    }
}

// Each way a log at the path is replaced: the old text stays and the new
// file follows it as if appended; a file that is gone changes nothing until
// it is back.
TEST_F(FollowTest, RotationAppendsTheFileNowAtThePath) {
    const std::string path = PathOf("f0.log");
    const std::string a = loggen::GenerateLog(20000, 11);
    Write("f0.log", a);
    FollowedRun run({path}, true);
    std::string expected = a;
    struct Step {
        const char* what;
        std::uint32_t seed;  // of the new text; 0: none
        void (*change)(const std::string& path, const std::string& text);
    };
    const Step steps[] = {
        {"rename and create", 12,
         [](const std::string& p, const std::string& text) {
             std::filesystem::rename(p, p + ".1");
             std::ofstream(p, std::ios::binary) << text;
         }},
        {"copy and truncate", 13,
         [](const std::string& p, const std::string& text) {
             std::filesystem::copy_file(p, p + ".2");
             std::filesystem::resize_file(p, 0);
             std::ofstream(p, std::ios::binary | std::ios::app) << text;
         }},
        {"moved over it", 14,
         [](const std::string& p, const std::string& text) {
             std::ofstream(p + ".new", std::ios::binary) << text;
             std::filesystem::rename(p + ".new", p);
         }},
        {"rewritten in place, same size", 15,
         [](const std::string& p, const std::string& text) {
             const auto size = std::filesystem::file_size(p);
             std::ofstream out(p, std::ios::binary | std::ios::in);
             out << text.substr(0, size) << std::string(size > text.size() ? size - text.size() : 0, 'x');
         }},
        {"deleted", 0, [](const std::string& p, const std::string&) { std::filesystem::remove(p); }},
        {"back again", 16,
         [](const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        std::string text = step.seed != 0 ? loggen::GenerateLog(3000 + step.seed * 100, step.seed) : "";
        if (std::string(step.what).starts_with("rewritten")) {
            text = text.substr(0, std::filesystem::file_size(path));
            text.resize(std::filesystem::file_size(path), 'x');
            text.replace(text.size() - 2, 2, "\r\n");
        }
        step.change(path, text);
        const bool changed = run.Follower->Check();
        EXPECT_EQ(changed, !text.empty());
        expected += text;
        EXPECT_EQ(FirstDifference(run.Shown(), Fresh({expected})), "");
    }
}

// Growth that would take the text past its largest size is not read; one
// notice says so and nothing else changes.
TEST_F(FollowTest, GrowthPastTheLargestTextStopsBeingRead) {
    const std::string text = loggen::GenerateLog(3000, 21);
    const std::string path = Write("big.log", text);
    FollowedRun run({path}, true);
    const std::string before = run.Shown();
    std::filesystem::resize_file(path, std::uintmax_t{logmodel::LargestText} + 1);  // sparse
    EXPECT_FALSE(run.Follower->Check());
    std::filesystem::resize_file(path, text.size());
    Append(path, loggen::GenerateLog(1000, 22));
    EXPECT_FALSE(run.Follower->Check());
    EXPECT_EQ(run.Shown(), before);
    const std::vector<std::string> notices = run.Follower->Notices("quillog");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "quillog: " + path + ": grew past 2147483647 bytes; what it gained after that was not read");
}

// What is not a plain growing file is not followed: a packed log, a pipe.
TEST_F(FollowTest, OnlyPlainRegularFilesAreFollowed) {
    logmodel::LoadOutcome read;
    read.Read = true;
    EXPECT_TRUE(logmodel::CanFollow(Write("plain.log", "x\r\n"), read));
    EXPECT_TRUE(logmodel::CanFollow(Write("empty.log", ""), read));
    EXPECT_FALSE(logmodel::CanFollow(Write("packed.log", std::string("\x1f\x8b\x08\0\0\0\0\0", 8)), read));
    EXPECT_FALSE(logmodel::CanFollow("/dev/null", read));
    logmodel::LoadOutcome cut = read;
    cut.Cut = true;
    EXPECT_FALSE(logmodel::CanFollow(PathOf("plain.log"), cut));
    EXPECT_FALSE(logmodel::CanFollow(PathOf("missing.log"), logmodel::LoadOutcome{}));
}

}  // namespace
