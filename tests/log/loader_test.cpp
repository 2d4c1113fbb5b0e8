/*
 * Checks that loading a log file yields its exact bytes in a memory block, and that the loaded
 * text can be stepped through one CR LF line at a time. LoadFile returns the byte count, with 0
 * for a file without content and -1 for one it could not read, and an optional outcome gives the
 * reason. NextLine returns the offset of the following line and keeps state outside its result:
 * the caller's counter and the global PrevLineStart, which a walk sets to 0 first.
 */
#include "log/loader.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../common/scratch_dir.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../../bench/loggen.h"
#include "support/datetime.h"
#include "support/memory.h"

namespace {

namespace fs = std::filesystem;

using LoaderTest = ScratchDirTest;

struct Walk {
    std::vector<std::int32_t> starts;  // every line start the walk visits
    // Rises by one for each CR LF passed, so an unended last line is in starts but not counted
    // here: "ab\r\ncd" gives two starts and a counter of 1.
    std::uint32_t counter = 0;
};

Walk WalkText(const std::string& text) {
    Walk w;
    const auto size = static_cast<std::int32_t>(text.size());
    std::int32_t pos = 0;
    logmodel::PrevLineStart = 0;
    while (pos < size) {
        w.starts.push_back(pos);
        // The third argument is the number of bytes left from pos, not the size of the text, so it
        // shrinks as the walk moves on.
        pos = logmodel::NextLine(text.data(), pos, size - pos, w.counter);
    }
    EXPECT_EQ(pos, size);
    return w;
}

}  // namespace

TEST_F(LoaderTest, ReadsTheWholeFileUnchanged) {
    static constexpr char Raw[] = "+ 07 Jan 12:34:56 XEN  Mailing\r\n\0\xFF\n\rend";
    // The length is passed because the text holds a zero byte, where a plain C string would stop;
    // the -1 drops the literal's own terminator.
    const std::string bytes(Raw, sizeof Raw - 1);
    const std::string path = Write("a.log", bytes);
    support::Block block;
    const std::int32_t got = logmodel::LoadFile(support::ShortString(path), block);
    ASSERT_EQ(got, static_cast<std::int32_t>(bytes.size()));
    ASSERT_NE(block.Data, nullptr);
    EXPECT_EQ(std::string(block.Data, static_cast<std::size_t>(got)), bytes);
    support::FreeBlock(block);
}

// A block handed out by the fill source takes the copy, whatever it held
// before, for a small file and one read in units on the read pool.
TEST_F(LoaderTest, TheFillSourceGivesTheBlock) {
    static support::Block given;
    static std::size_t asked = 0;
    // The lambda captures nothing, so what it shares with the test has to be static.
    logmodel::LoadFillBlock = [](std::size_t size, support::Block& block) {
        asked = size;
        block = given;
    };
    for (const std::size_t size : {std::size_t{100}, std::size_t{9} << 20}) {
        const std::string bytes = loggen::GenerateLog(size, 5);
        const std::string path = Write("given.log", bytes);
        // The block is 3 MiB larger than the file, so the result must come from the bytes read and
        // not from the block's size.
        support::AllocBlockToFill(bytes.size() + (3 << 20), given);
        std::memset(given.Data, 'x', static_cast<std::size_t>(given.Size));  // what a file before left
        support::Block block;
        const std::int32_t got = logmodel::LoadFile(support::ShortString(path), block);
        EXPECT_EQ(asked, bytes.size());
        // The same address shows that the loader filled the given block instead of allocating
        // another.
        EXPECT_EQ(block.Data, given.Data);
        ASSERT_EQ(got, static_cast<std::int32_t>(bytes.size()));
        EXPECT_TRUE(std::string_view(block.Data, bytes.size()) == bytes) << size;
        // This also releases given, which points at the same memory, so given is not freed
        // separately.
        support::FreeBlock(block);
    }
    // The hook is global, and later loads would otherwise still be handed this test's block.
    logmodel::LoadFillBlock = nullptr;
}

TEST_F(LoaderTest, EmptyMissingAndNonFiles) {
    support::Block block;
    // An empty file is a success with 0 bytes and no block, unlike the -1 for a path that cannot
    // be read.
    EXPECT_EQ(logmodel::LoadFile(support::ShortString(Write("empty.log", "")), block), 0);
    EXPECT_EQ(block.Data, nullptr);
    const std::string missing = (dir_ / "missing.log").string();
    EXPECT_EQ(logmodel::LoadFile(support::ShortString(missing), block), -1);
    EXPECT_FALSE(fs::exists(missing)) << "the loader must never create a file";
    EXPECT_EQ(logmodel::LoadFile(support::ShortString(dir_.string()), block), -1);
    EXPECT_EQ(block.Data, nullptr);
    EXPECT_EQ(logmodel::LoadFile(support::ShortString("/dev/null"), block), 0);  // a character device, read to its end
    EXPECT_EQ(logmodel::LoadFile(support::ShortString(""), block), -1);
}

TEST_F(LoaderTest, UnreadableFileIsSkipped) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const std::string path = Write("locked.log", "abc\r\n");
    ::chmod(path.c_str(), 0);
    support::Block block;
    EXPECT_EQ(logmodel::LoadFile(support::ShortString(path), block), -1);
}

// The second line is written through a descriptor still open during the load, so the loader must
// accept a file in use and see both 8-byte lines, 16 bytes in all.
TEST_F(LoaderTest, FileHeldOpenByAWriterIsLoaded) {
    const std::string path = Write("live.log", "line 1\r\n");
    const int writer = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "line 2\r\n", 8), 8);
    support::Block block;
    const std::int32_t got = logmodel::LoadFile(support::ShortString(path), block);
    ::close(writer);
    ASSERT_EQ(got, 16);
    EXPECT_EQ(std::string(block.Data, 16), "line 1\r\nline 2\r\n");
    support::FreeBlock(block);
}

TEST(NextLine, WalksCrLfLinesOnly) {
    struct Case {
        std::string text;
        std::vector<std::int32_t> starts;
        std::uint32_t counter;
    };
    // In "a\rb\nc\r\nd" the first CR LF pair is at offsets 5 and 6, so the second line starts at
    // 7. In "\r\r\n" the first CR is not followed by LF, so the pair at 1 and 2 ends the only
    // line.
    const Case cases[] = {
        {"ab\r\ncd\r\n", {0, 4}, 2},  // last line ends with CR LF: counter = lines
        {"ab\r\ncd", {0, 4}, 1},      // last line without an end
        {"a\rb\nc\r\nd", {0, 7}, 1},  // lone CR and lone LF continue the line
        {"a\nb\nc\n", {0}, 0},        // LF-only line ends: one line
        {"ab\r\ncd\r", {0, 4}, 1},    // a CR as the very last byte ends nothing
        {"no line end at all", {0}, 0}, {"\r\n\r\n", {0, 2}, 2}, {"\r\r\n", {0}, 1},
    };
    for (const Case& c : cases) {
        const Walk w = WalkText(c.text);
        EXPECT_EQ(w.starts, c.starts) << testing::PrintToString(c.text);
        EXPECT_EQ(w.counter, c.counter) << testing::PrintToString(c.text);
    }
}

// The lines start at 0, 5 and 10. Two calls reach 10 and leave PrevLineStart at 5, the start of
// the line just passed.
TEST(NextLine, PrevLineStartStepsBackOneLine) {
    const std::string text = "one\r\ntwo\r\nthree";
    const auto size = static_cast<std::int32_t>(text.size());
    logmodel::PrevLineStart = 0;
    std::uint32_t counter = 0;
    std::int32_t pos = logmodel::NextLine(text.data(), 0, size, counter);
    pos = logmodel::NextLine(text.data(), pos, size - pos, counter);
    EXPECT_EQ(pos, 10);
    EXPECT_EQ(logmodel::PrevLineStart, 5);
    EXPECT_EQ(counter, 2u);
    // From the last line: straight to the end, nothing else changes.
    EXPECT_EQ(logmodel::NextLine(text.data(), pos, size - pos, counter), size);
    EXPECT_EQ(logmodel::PrevLineStart, 5);
    EXPECT_EQ(counter, 2u);
}

TEST(NextLine, WalksAGeneratedLog) {
    const std::string text = loggen::GenerateLog(200000, 3);
    const auto size = static_cast<std::int32_t>(text.size());
    std::uint32_t counter = 0;
    std::uint32_t pairs = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) pairs += text[i] == '\r' && text[i + 1] == '\n';
    // The destructor puts Today back even when a failed ASSERT returns from the test early.
    struct KeepToday {
        support::TodayDate saved = support::Today;
        ~KeepToday() { support::Today = saved; }
    } keep;
    support::Today = {1997, 6};
    std::int32_t pos = 0;
    while (pos < size) {
        const std::int32_t next = logmodel::NextLine(text.data(), pos, size - pos, counter);
        // A line holds at least its own CR LF, which keeps the offsets and lengths computed from
        // next below from going negative.
        ASSERT_GE(next, pos + 2);
        ASSERT_EQ(text.substr(static_cast<std::size_t>(next) - 2, 2), "\r\n");
        // Every generated line carries a readable head.
        const std::string line = text.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(next - pos - 2));
        const std::size_t first = line.find_first_not_of(" \t");
        ASSERT_NE(support::ParseLogTime(support::ShortString(line.substr(first))), 0) << line;
        pos = next;
    }
    EXPECT_EQ(pos, size);
    // Each step ended on a CR LF, so the counter must match the pairs counted independently above.
    EXPECT_EQ(counter, pairs);
}

TEST(LoadOutcome, SaysWhyAFileWasNotRead) {
    support::Block block;
    // One outcome serves every load here, so the successful load at the end must also clear the
    // reason left by the failure before it.
    logmodel::LoadOutcome outcome;
    EXPECT_EQ(logmodel::LoadFile(support::ShortString("/nonexistent/quillog/x.log"), block, &outcome), -1);
    EXPECT_FALSE(outcome.Read);
    EXPECT_EQ(outcome.Reason, "No such file or directory");
    EXPECT_EQ(logmodel::LoadFile(support::ShortString("/tmp"), block, &outcome), -1);
    EXPECT_EQ(outcome.Reason, "Is a directory");
    // A terminal is not read: it would be read until the user ends it.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The terminal's other side can be opened only after grantpt and unlockpt, and the master
    // stays open until the load has been tried.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    EXPECT_EQ(logmodel::LoadFile(support::ShortString(::ptsname(master)), block, &outcome), -1);
    EXPECT_FALSE(outcome.Read);
    EXPECT_EQ(outcome.Reason, "is a terminal");
    ::close(master);
    EXPECT_EQ(logmodel::LoadFile(support::ShortString(QUILLOG_SOURCE_DIR "/examples/NODE.LOG"), block, &outcome) > 0,
              true);
    EXPECT_TRUE(outcome.Read);
    EXPECT_TRUE(outcome.Reason.empty());
    support::FreeBlock(block);
}
