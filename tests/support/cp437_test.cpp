/*
 * Pins the mapping between code page 437 bytes and Unicode in both directions, and the UTF-8
 * encoder. Selected glyphs are checked by value, then the whole table for repeats, control codes
 * and a correct way back.
 */
#include "support/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using support::Cp437ToUnicode;
using support::UnicodeToCp437;

TEST(Cp437, PinnedGlyphs) {
    struct Pin {
        std::uint8_t byte;
        char32_t glyph;
    };
    // Some bytes have lookalikes in Unicode, and the choice is fixed here: 0xE1 is sharp s, not
    // beta, and 0xE6 the micro sign, not Greek mu.
    const Pin pins[] = {
        {0x00, 0x0000}, {0x01, 0x263A}, {0x10, 0x25BA}, {0x11, 0x25C4}, {0x18, 0x2191}, {0x19, 0x2193},
        {0x1A, 0x2192}, {0x1B, 0x2190}, {0x1F, 0x25BC}, {0x20, 0x0020}, {0x41, 0x0041}, {0x7E, 0x007E},
        {0x7F, 0x2302}, {0x80, 0x00C7}, {0x81, 0x00FC}, {0x9E, 0x20A7}, {0xB0, 0x2591}, {0xB1, 0x2592},
        {0xB2, 0x2593}, {0xB3, 0x2502}, {0xBA, 0x2551}, {0xC4, 0x2500}, {0xC9, 0x2554}, {0xCD, 0x2550},
        {0xDA, 0x250C}, {0xDB, 0x2588}, {0xDC, 0x2584}, {0xDF, 0x2580}, {0xE0, 0x03B1}, {0xE1, 0x00DF},
        {0xE6, 0x00B5}, {0xED, 0x03C6}, {0xF9, 0x2219}, {0xFA, 0x00B7}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
    };
    for (const Pin& p : pins) {
        EXPECT_EQ(static_cast<std::uint32_t>(Cp437ToUnicode(p.byte)), static_cast<std::uint32_t>(p.glyph))
            << "byte " << int(p.byte);
    }
}

TEST(Cp437, TableIsOneToOneAndReversible) {
    std::set<char32_t> seen;
    // Byte 0 is left out because it maps to U+0000, which has no way back.
    for (int b = 1; b < 256; ++b) {
        char32_t c = Cp437ToUnicode(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) << "byte " << b << " is a control";
        EXPECT_TRUE(seen.insert(c).second) << "byte " << b << " repeats a glyph";
        EXPECT_EQ(UnicodeToCp437(c), b);
    }
    EXPECT_EQ(UnicodeToCp437(0), -1);
    EXPECT_EQ(UnicodeToCp437(0x20AC), -1);
    // Byte 0x1B shows a left arrow (U+2190), so the escape character itself has no byte.
    EXPECT_EQ(UnicodeToCp437(0x1B), -1);
}

TEST(Cp437, Utf8Encoding) {
    // One character for each UTF-8 length, from one byte to four, appended to the same string.
    std::string out;
    support::AppendUtf8(out, U'A');
    support::AppendUtf8(out, U'\u00FC');
    support::AppendUtf8(out, U'\u2554');
    support::AppendUtf8(out, U'\U0001F600');
    EXPECT_EQ(out, "A\xc3\xbc\xe2\x95\x94\xf0\x9f\x98\x80");
}

}  // namespace
