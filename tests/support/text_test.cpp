/*
 * Checks the helpers that turn numbers into text and back, pad and split short texts, and move
 * them to and from zero-terminated and length-prefixed memory. The tests are independent, and most
 * run a table of inputs with the exact result wanted. Some helpers return a new text, while
 * TakeWord and PoolText also change an argument, so those tests check both the result and what is
 * left behind.
 */
#include "support/text.h"

#include <gtest/gtest.h>

#include <string>

using support::JustifySide;
using support::ShortString;

TEST(NumberOr, ReadsWholeTextsAndFallsBackOtherwise) {
    struct Case {
        const char* text;
        std::int32_t want;
    };
    // Spaces may lead but not follow, and a sign may stand before '$'. The magnitude must fit
    // 2147483647, so "-2147483648" falls back too; leading zeros do not count towards overflow.
    const Case cases[] = {
        {"42", 42},
        {"  42", 42},
        {"42 ", -1},
        {"4,2", -1},
        {"$1F", 31},
        {"$1f", 31},
        {"-7", -7},
        {"+7", 7},
        {"08", 8},
        {"", -1},
        {"-", -1},
        {"+", -1},
        {"$", -1},
        {"-$10", -16},
        {"   ", -1},
        {"\t5", -1},
        {"0", 0},
        {"2147483647", 2147483647},
        {"2147483648", -1},
        {"-2147483647", -2147483647},
        {"-2147483648", -1},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", -1},
        {"99999999999999999999", -1},
        {"0000000000000000012", 12},
        {"$G", -1},
        {"1-", -1},
        {"- 1", -1},
        {"12a", -1},
        // Either side of the digits ('/' and ':'), and either side of the
        // nine digits read inline.
        {"1/", -1},
        {"9:", -1},
        {"999999999", 999999999},
        {"1234567890", 1234567890},
        {"000000000", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(support::NumberOr(c.text, -1), c.want) << '"' << c.text << '"';
    EXPECT_EQ(support::NumberOr("x", 0), 0);
}

TEST(DecimalText, SignAndNoPadding) {
    EXPECT_EQ(support::DecimalText(0), "0");
    EXPECT_EQ(support::DecimalText(7), "7");
    EXPECT_EQ(support::DecimalText(-45), "-45");
    EXPECT_EQ(support::DecimalText(2147483647), "2147483647");
    // Written as a subtraction because 2147483648 does not fit a 32-bit int. Its magnitude has no
    // positive int32, so plain negation would overflow.
    EXPECT_EQ(support::DecimalText(-2147483647 - 1), "-2147483648");
}

TEST(Justify, PadsOnTheChosenSideAndNeverCuts) {
    // Left is the side the text stands on, so the padding goes to its right.
    EXPECT_EQ(support::Justify("ab", '.', 5, JustifySide::Left), "ab...");
    EXPECT_EQ(support::Justify("ab", '.', 5, JustifySide::Right), "...ab");
    EXPECT_EQ(support::Justify("abcdef", '.', 3, JustifySide::Right), "abcdef");
    EXPECT_EQ(support::Justify("abc", '.', 3, JustifySide::Left), "abc");
    EXPECT_EQ(support::Justify("", '\xCD', 3, JustifySide::Left), "\xCD\xCD\xCD");
    EXPECT_EQ(support::Justify("", ' ', 0, JustifySide::Left), "");
    EXPECT_EQ(support::Justify("x", '-', 255, JustifySide::Right).size(), 255u);
    EXPECT_EQ(support::ZeroPad(5, 2), "05");
    EXPECT_EQ(support::ZeroPad(7, 2), "07");
    EXPECT_EQ(support::ZeroPad(123, 2), "123");
    EXPECT_EQ(support::ZeroPad(0, 0), "0");
}

TEST(PictureText, FillsFromTheRight) {
    struct Case {
        std::int32_t value;
        const char* picture;
        const char* want;
    };
    // Digits replace '#' from the right, and those left over go in front without separators:
    // 1234567 in "#.###" places 567, the dot and 4, then puts 123 before them, giving "1234.567".
    // Once the digits run out the rest of the picture is dropped, so "(###)" with 42 keeps only
    // the closing bracket.
    const Case cases[] = {
        {0, "#.###", "0"},
        {7, "#.###", "7"},
        {999, "#.###", "999"},
        {1000, "#.###", "1.000"},
        {65535, "#.###", "65.535"},
        {100000, "#.###", "100.000"},
        {1234567, "#.###", "1234.567"},
        {1234567, "#.###.###", "1.234.567"},
        {12345678, "#.###.###", "12.345.678"},
        {1234567890, "#.###.###", "1234.567.890"},
        {123, "", "123"},
        {42, "(###)", "42)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(support::PictureText(c.value, c.picture), c.want) << c.value << ' ' << c.picture;
}

TEST(HexText, LowestNibblesInLowerCase) {
    EXPECT_EQ(support::HexText(0x1F0, 8), "000001f0");
    EXPECT_EQ(support::HexText(0xDEADBEEF, 8), "deadbeef");
    // The count is exact: higher nibbles are dropped, just as short values get leading zeros.
    EXPECT_EQ(support::HexText(0xDEADBEEF, 3), "eef");
    EXPECT_EQ(support::HexText(0x1234, 0), "");
}

TEST(TakeWord, TakesOneWordAndTheBlankAfterIt) {
    struct Case {
        const char* text;
        const char* word;
        const char* rest;
    };
    // Leading spaces and tabs are skipped, but only a space ends the word, so "a\tb" stays whole.
    // Just one blank after it is removed: "07  Jan" leaves " Jan".
    const Case cases[] = {
        {"  07 Jan", "07", "Jan"}, {"07  Jan", "07", " Jan"},  {"Jan", "Jan", ""}, {"\t", "", ""}, {"", "", ""},
        {"   \t  ", "", ""},       {"\t a\tb c", "a\tb", "c"}, {"a ", "a", ""},
    };
    for (const Case& c : cases) {
        ShortString text(c.text);
        EXPECT_EQ(support::TakeWord(text), c.word) << '"' << c.text << '"';
        EXPECT_EQ(text, c.rest) << '"' << c.text << '"';
    }
}

TEST(UpperCase, OnlyAsciiLetters) {
    EXPECT_EQ(support::UpperCase("aZz{`@\x81\xE4 09"), "AZZ{`@\x81\xE4 09");
    EXPECT_EQ(support::UpperCase(""), "");
}

TEST(Paths, SplitAtTheDirectoryEnd) {
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
    };
    // The split comes after the last backslash or colon, whichever is later, so directory and name
    // together give the whole path. A '/' does not split.
    const Case cases[] = {
        {"C:\\LOGS\\MAILER.LOG", "C:\\LOGS\\", "MAILER.LOG"},
        {"D:", "D:", ""},
        {"MAILER.LOG", "", "MAILER.LOG"},
        {"D:\\LOGS\\", "D:\\LOGS\\", ""},
        {"C:\\A.B\\LOG", "C:\\A.B\\", "LOG"},
        {"C:\\", "C:\\", ""},
        {"C:\\X\\D:LOG", "C:\\X\\D:", "LOG"},
        {"/var/log/a.log", "", "/var/log/a.log"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(support::DirPart(c.path), c.dir) << c.path;
        EXPECT_EQ(support::NamePart(c.path), c.name) << c.path;
    }
}

TEST(ZeroTerminated, LengthCopyAndCut) {
    EXPECT_EQ(support::ZLength(""), 0);
    EXPECT_EQ(support::ZLength("abc"), 3);
    EXPECT_EQ(support::ZText("abc"), "abc");
    const std::string longText(300, 'x');
    EXPECT_EQ(support::ZLength(longText.c_str()), 300);
    EXPECT_EQ(support::ZText(longText.c_str()).size(), 255u);
    char buffer[8];
    // The fill shows that ZCopy writes the text and one zero, and leaves the byte after them
    // alone.
    std::fill(std::begin(buffer), std::end(buffer), '#');
    EXPECT_EQ(support::ZCopy(buffer, ShortString("hey")), buffer);
    EXPECT_EQ(std::string(buffer, 5), std::string("hey\0#", 5));
    EXPECT_EQ(support::ZCopy(buffer, ""), buffer);
    EXPECT_EQ(buffer[0], '\0');
}

TEST(TextPool, StoresWithLengthByteAndAdvances) {
    unsigned char pool[32] = {};
    std::uint16_t pos = 1;  // offset 0 stays the empty text
    // The call returns the offset the text was stored at and moves pos past the length byte and
    // the text: 1 + 1 + 5 = 7. An empty text still takes its length byte, moving 7 to 8.
    EXPECT_EQ(support::PoolText(pool + pos, ShortString("Sysop"), pos), 1);
    EXPECT_EQ(pos, 7);
    EXPECT_EQ(support::PoolText(pool + pos, ShortString(""), pos), 7);
    EXPECT_EQ(pos, 8);
    EXPECT_EQ(support::PoolText(pool + pos, ShortString("ab"), pos), 8);
    EXPECT_EQ(pos, 11);
    EXPECT_EQ(support::PooledText(pool + 0), "");
    EXPECT_EQ(support::PooledText(pool + 1), "Sysop");
    EXPECT_EQ(support::PooledText(pool + 7), "");
    EXPECT_EQ(support::PooledText(pool + 8), "ab");
    EXPECT_EQ(pool[11], 0);
}
