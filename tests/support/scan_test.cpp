/*
 * Checks the scanners that work on a block given as a pointer and a length: text and byte search,
 * blanks, line ends and columns. Fixed cases set the rules, then FindText and FindLineEnd are
 * compared with plain loops on random blocks and tried at many offsets. Several tests pass a
 * length shorter than the real text, so bytes that would change the answer lie just behind the
 * limit and must not count.
 */
#include "support/scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The plain definition the fast search must agree with.
std::int32_t SlowFind(const std::string& block, const std::string& pattern) {
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; };
    // An empty pattern counts as not found, the same answer FindText gives, instead of as a match
    // at 0.
    if (pattern.empty() || block.size() < pattern.size()) return -1;
    for (std::size_t i = 0; i + pattern.size() <= block.size(); ++i) {
        std::size_t k = 0;
        while (k < pattern.size() && fold(block[i + k]) == fold(pattern[k])) ++k;
        if (k == pattern.size()) return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::int32_t Find(const std::string& block, const std::string& pattern) {
    return support::FindText(block.data(), static_cast<std::int32_t>(block.size()), pattern);
}

std::int32_t Len(const std::string& s) { return static_cast<std::int32_t>(s.size()); }

}  // namespace

TEST(FindText, Cases) {
    struct Case {
        std::string block;
        std::string pattern;
        std::int32_t want;
    };
    const std::string far = std::string(100, 'x') + "Sent-H";
    // The strings with a zero byte get an explicit length, since a plain literal would stop at the
    // zero. In the row of forty 'a' and a 'b', "aa" matches at each earlier place, but the whole
    // pattern fits only at 38, the last three of 41 bytes.
    const Case cases[] = {
        {"Mailing 2:240/1", "mailing", 0},
        {"xxmail", "MAIL", 2},
        {"ab", "abc", -1},
        {"abc", "", -1},
        {"", "a", -1},
        {"abc", "abc", 0},
        {"abcab", "B", 1},
        // Only a-z fold: "[" (0x5B) is not "{" (0x7B), "@" (0x40) is not "`" (0x60).
        {"{", "[", -1},
        {"`", "@", -1},
        {"\xE4", "\xC4", -1},
        {"a\xE4", "A\xE4", 0},
        {far, "sent-h", 100},
        {far, "sent-x", -1},
        {far + "y", "SENT-HY", 100},
        {std::string(40, 'a') + "b", "aab", 38},
        {std::string("ab\0cd", 5), std::string("\0C", 2), 2},
    };
    for (const Case& c : cases) EXPECT_EQ(Find(c.block, c.pattern), c.want) << c.block << " / " << c.pattern;
}

TEST(FindText, MatchMustLieInsideTheBlock) {
    const std::string text = "....................Hydra";
    // Shorten the block so the pattern runs one byte past its end.
    for (std::int32_t cut = 0; cut <= 5; ++cut) {
        // The text itself is not shortened: the cut bytes still lie in memory, so a search that
        // read on would wrongly report 20.
        const std::int32_t want = cut == 0 ? 20 : -1;
        EXPECT_EQ(support::FindText(text.data(), Len(text) - cut, "hydra"), want) << cut;
    }
    EXPECT_EQ(support::FindText(text.data(), -1, "h"), -1);
}

TEST(FindText, AgreesWithPlainSearchOnRandomBlocks) {
    // The fixed seed repeats the same blocks on each run. The small alphabet makes matches
    // frequent, and '{' and '[' lie 0x20 apart, so folding beyond letters would show.
    std::mt19937 rng(12345);
    const std::string alphabet = "aAbB\r\n :{[";
    for (int round = 0; round < 2000; ++round) {
        std::string block(rng() % 80, ' ');
        for (char& c : block) c = alphabet[rng() % alphabet.size()];
        std::string pattern(1 + rng() % 4, ' ');
        for (char& c : pattern) c = alphabet[rng() % alphabet.size()];
        ASSERT_EQ(Find(block, pattern), SlowFind(block, pattern)) << '"' << block << "\" / \"" << pattern << '"';
    }
}

TEST(Scanners, FindByteAndSkipBlanks) {
    EXPECT_EQ(support::FindByte("abc", 3, 'c'), 2);
    EXPECT_EQ(support::FindByte("abc", 2, 'c'), -1);
    EXPECT_EQ(support::FindByte("abc", 0, 'a'), -1);
    EXPECT_EQ(support::FindByte("a\xFF", 2, '\xFF'), 1);
    // The result counts leading spaces and tabs, so an all-blank block gives its full length.
    EXPECT_EQ(support::SkipBlanks(" \t x", 4), 3);
    EXPECT_EQ(support::SkipBlanks(" \t ", 3), 3);
    EXPECT_EQ(support::SkipBlanks("   x", 2), 2);
    EXPECT_EQ(support::SkipBlanks("x ", 2), 0);
    EXPECT_EQ(support::SkipBlanks("", 0), 0);
}

TEST(Scanners, LineEnds) {
    struct Case {
        std::string block;
        std::int32_t lineEnd;     // FindLineEnd
        std::int32_t lineLength;  // LineLength
    };
    // FindLineEnd wants a CR LF pair. LineLength stops at the first CR, paired or not, and at an
    // LF only if no CR follows: "a\n\rb" gives 2, passing the LF at 1, while "a\nb" gives 1.
    const Case cases[] = {
        {"ab\rc\r\n", 4, 2}, {"ab\ncd\r\n", 5, 5}, {"abc", -1, 3},  {"", -1, 0},    {"\r", -1, 0},
        {"ab\r", -1, 2},     {"a\n\rb", -1, 2},    {"a\nb", -1, 1}, {"\r\n", 0, 0}, {"\r\r\n", 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(support::FindLineEnd(c.block.data(), Len(c.block)), c.lineEnd) << testing::PrintToString(c.block);
        EXPECT_EQ(support::LineLength(c.block.data(), Len(c.block)), c.lineLength) << testing::PrintToString(c.block);
    }
    // A CR LF pair cut by the block's end counts as a lone CR.
    EXPECT_EQ(support::FindLineEnd("ab\r\n", 3), -1);
}

TEST(Scanners, LineBreakLength) {
    struct Case {
        std::string block;
        std::int32_t offset;
        std::int32_t want;
    };
    // Only CR then LF is one break of 2 bytes, so "\n\r" gives 1. The last row asks at the block's
    // end, with 0 bytes left.
    const Case cases[] = {
        {"a\r\n", 1, 2}, {"a\r", 1, 1}, {"a\rb", 1, 1}, {"\n\r", 0, 1}, {"a\n", 1, 1}, {"ab", 1, 0}, {"a", 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(support::LineBreakLength(c.block.data(), c.offset, Len(c.block) - c.offset), c.want)
            << testing::PrintToString(c.block) << " @" << c.offset;
    // The LF after a CR that lies beyond the given length does not count.
    EXPECT_EQ(support::LineBreakLength("\r\n", 0, 1), 1);
}

TEST(Scanners, LineColumn) {
    const std::string text = "x\nabcd\n";
    const char* third = text.data() + 4;  // 'c', column 2
    // The limit includes the byte at the address itself: 'c' is at 4 and the LF at 1, so 4 bytes
    // reach the LF and the column is 4 - 1 - 1 = 2. With 3 the line's start is not reached and the
    // answer is -1.
    EXPECT_EQ(support::LineColumn(third, 4), 2);
    EXPECT_EQ(support::LineColumn(third, 10 - 6), 2);
    EXPECT_EQ(support::LineColumn(third, 3), -1);
    EXPECT_EQ(support::LineColumn(third, 0), -1);
    EXPECT_EQ(support::LineColumn(text.data() + 2, 2), 0);   // first byte of the line
    EXPECT_EQ(support::LineColumn(text.data() + 6, 5), -1);  // an LF at the address itself
    EXPECT_EQ(support::LineColumn(text.data() + 5, 5), 3);
}

TEST(FindText, EveryOffsetAndPatternLength) {
    // The pattern at each place of a block, in the other case, with a near miss
    // (last byte changed) just before it: across the widths the search steps by.
    const std::string word = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (std::size_t n = 1; n <= 33; ++n) {
        const std::string pattern = word.substr(0, n);
        std::string upper = pattern;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
        for (std::size_t at = 0; at <= 48; ++at) {
            std::string block(at + n + 7, '.');
            block.replace(at, n, upper);
            // For n = 3 and at = 4, "ab!" fills 0 to 2, a dot stays at 3 and "ABC" starts at 4.
            // With n = 1 the changed byte would be the whole pattern, so there is no near miss.
            if (at >= n + 1 && n > 1) {
                std::string miss = pattern;
                miss.back() = '!';
                block.replace(at - n - 1, n, miss);
            }
            ASSERT_EQ(Find(block, pattern), static_cast<std::int32_t>(at)) << n << '@' << at;
            ASSERT_EQ(support::FindText(block.data(), static_cast<std::int32_t>(at + n - 1), pattern), -1)
                << n << '@' << at;
        }
    }
}

TEST(Scanners, LineEndAgreesWithPlainSearchOnRandomBlocks) {
    std::mt19937 rng(777);
    const std::string alphabet = "\r\nxxxxxxxx";
    for (int round = 0; round < 3000; ++round) {
        std::string block(rng() % 100, 'x');
        for (char& c : block) c = alphabet[rng() % alphabet.size()];
        std::int32_t want = -1;
        // Written as i + 1 < size because the size is unsigned and the block may be empty: size -
        // 1 would wrap.
        for (std::size_t i = 0; i + 1 < block.size(); ++i)
            if (block[i] == '\r' && block[i + 1] == '\n') {
                want = static_cast<std::int32_t>(i);
                break;
            }
        ASSERT_EQ(support::FindLineEnd(block.data(), Len(block)), want) << testing::PrintToString(block);
    }
    // A lone CR right before the end of every stride, and the pair just after it.
    for (std::size_t at : {15u, 16u, 31u, 32u, 33u, 47u, 63u}) {
        // For 15 the lone CR is at 15 and the pair at 17 and 18, so the answer is 17. With a
        // length of 18 the LF is cut off and no pair is left.
        std::string block(at + 40, 'x');
        block[at] = '\r';
        block[at + 2] = '\r';
        block[at + 3] = '\n';
        EXPECT_EQ(support::FindLineEnd(block.data(), Len(block)), static_cast<std::int32_t>(at + 2)) << at;
        EXPECT_EQ(support::FindLineEnd(block.data(), static_cast<std::int32_t>(at + 3)), -1) << at;
    }
}
