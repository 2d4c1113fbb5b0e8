/*
 * Checks that address text of up to four numbers becomes a FidoAddr and goes back to text. Digits
 * are kept as hex nibbles instead of being converted from decimal, so "5020" is 0x5020, which
 * leaves nibble values free for '*' (A) and '?' (F). ParseAddrPart and AppendAddrPart are checked
 * on single numbers, ParseAddr and AddrText on whole addresses.
 */
#include "support/fidoaddr.h"

#include <gtest/gtest.h>

#include <string>

using support::FidoAddr;

TEST(FidoAddr, ParseAndWrite) {
    struct Case {
        const char* text;
        FidoAddr want;
        // Not always the input: leading zeros, the text after '@' and a zero fourth number are not
        // written back.
        const char* written;
    };
    // Other characters end the current number even if it is empty, so a leading blank makes the
    // first number 0 and shifts the rest: " 2:5020/1" gives 0, 2, 5020, 1. A sixth digit ends the
    // whole parse: "2:123456/7" keeps 12345 and leaves the 7 unread.
    const Case cases[] = {
        {"2:5020/1", {0x2, 0x5020, 0x1, 0}, "2:5020/1"},
        {"2:5020/1.3", {0x2, 0x5020, 0x1, 0x3}, "2:5020/1.3"},
        {"2:5020/1.0", {0x2, 0x5020, 0x1, 0}, "2:5020/1"},
        {"2:5020/1@fidonet", {0x2, 0x5020, 0x1, 0}, "2:5020/1"},
        {"2:5020/1.3@fidonet", {0x2, 0x5020, 0x1, 0x3}, "2:5020/1.3"},
        {"2:5020/0", {0x2, 0x5020, 0, 0}, "2:5020/0"},
        {"2:05020/001", {0x2, 0x5020, 0x1, 0}, "2:5020/1"},
        {"2:50*/1?", {0x2, 0x50A, 0x1F, 0}, "2:50*/1?"},
        {"2:123456/7", {0x2, 0x12345, 0, 0}, "2:12345/0"},
        {"5020/1", {0x5020, 0x1, 0, 0}, "5020:1/0"},
        {" 2:5020/1", {0, 0x2, 0x5020, 0x1}, "0:2/5020.1"},
        {"2 5020 1 3", {0x2, 0x5020, 0x1, 0x3}, "2:5020/1.3"},
        {"2-5020-1-3", {0x2, 0x5020, 0x1, 0x3}, "2:5020/1.3"},
        {"2:5020/1)", {0x2, 0x5020, 0x1, 0}, "2:5020/1"},
        {"0:0/0.0", {0, 0, 0, 0}, ""},
        {"", {0, 0, 0, 0}, ""},
        {"Sample", {0, 0, 0, 0}, ""},
        {"99999:99999/99999.99999", {0x99999, 0x99999, 0x99999, 0x99999}, "99999:99999/99999.99999"},
        {"0:0/5", {0, 0, 0x5, 0}, "0:0/5"},
        {"2:\xB0"
         "5020/1",
         {0x2, 0, 0x5020, 0x1},
         "2:0/5020.1"},
        {"1*?:2", {0x1AF, 0x2, 0, 0}, "1*?:2/0"},
        {"12345:1/2.3", {0x12345, 0x1, 0x2, 0x3}, "12345:1/2.3"},
    };
    for (const Case& c : cases) {
        const FidoAddr got = support::ParseAddr(c.text);
        EXPECT_EQ(got, c.want) << c.text;
        EXPECT_EQ(support::AddrText(got), c.written) << c.text;
        // Separators after the text add numbers of 0 only: the same address
        // from texts of 32, 33 and 60 bytes.
        for (const std::size_t size : {32u, 33u, 60u}) {
            std::string padded = c.text;
            if (padded.size() < size) padded.resize(size, ':');
            if (padded.size() == size) {
                EXPECT_EQ(support::ParseAddr(padded), c.want) << padded;
            }
        }
    }
    // Four numbers of five digits and three separators: 4 * 5 + 3 = 23.
    EXPECT_EQ(support::AddrText({0x99999, 0x99999, 0x99999, 0x99999}).size(), 23u);
}

TEST(FidoAddr, ParsePartMovesThePosition) {
    const support::ShortString text("2:5020/1");
    std::uint16_t pos = 1;
    // Positions count from 1, and the separator is passed along with the number: '2' at 1 and ':'
    // at 2 leave 3.
    EXPECT_EQ(support::ParseAddrPart(text, pos, 8), 0x2u);
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(support::ParseAddrPart(text, pos, 8), 0x5020u);
    EXPECT_EQ(pos, 8);
    EXPECT_EQ(support::ParseAddrPart(text, pos, 8), 0x1u);
    EXPECT_EQ(pos, 9);
    // Beyond the last position, 8, the number is 0 and the position stays.
    EXPECT_EQ(support::ParseAddrPart(text, pos, 8), 0u);
    EXPECT_EQ(pos, 9);
    // A sixth digit drops the rest of the text.
    const support::ShortString longer("1234567:8");
    pos = 1;
    EXPECT_EQ(support::ParseAddrPart(longer, pos, 9), 0x12345u);
    EXPECT_EQ(pos, 10);
}

TEST(FidoAddr, LongestTextEndsTheScan) {
    // 255 digits: the position must run past the end and stop, not wrap round.
    const support::ShortString digits(std::string(255, '1'));
    EXPECT_EQ(support::ParseAddr(digits), (FidoAddr{0x11111, 0, 0, 0}));
    const support::ShortString blanks(std::string(255, ' '));
    EXPECT_EQ(support::ParseAddr(blanks), FidoAddr{});
    std::string tail(250, ' ');
    tail += "2:3/4";
    EXPECT_EQ(support::ParseAddr(support::ShortString(tail)), FidoAddr{});  // four blanks ended all four numbers
}

TEST(FidoAddr, AppendPart) {
    support::ShortString out("x");
    // The separator goes before the number and 0 means none; a zero value still writes one digit.
    support::AppendAddrPart(out, 0, 0);
    support::AppendAddrPart(out, 0x1A, '/');
    support::AppendAddrPart(out, 0xF, '.');
    support::AppendAddrPart(out, 0x7000123, ':');  // nibbles above the fifth are not written
    EXPECT_EQ(out, "x0/1*.?:123");
}
