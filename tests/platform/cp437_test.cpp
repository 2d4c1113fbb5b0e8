#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace {

using platform::Cp437ToAscii;

TEST(Cp437, CellGlyphs) {
    EXPECT_EQ(platform::CellGlyph(0x00), U' ');
    EXPECT_EQ(platform::CellGlyph(0xFF), U' ');
    EXPECT_EQ(platform::CellGlyph(0x10), U'\u25BA');
    EXPECT_EQ(platform::CellGlyph(0x81), U'\u00FC');
}

TEST(Cp437, AsciiStandInsArePrintable) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the
    // loop.
    for (int b = 0; b < 256; ++b) {
        char c = Cp437ToAscii(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << b;
    }
    EXPECT_EQ(Cp437ToAscii(0xC4), '-');
    EXPECT_EQ(Cp437ToAscii(0xB3), '|');
    EXPECT_EQ(Cp437ToAscii(0xC9), '+');
    EXPECT_EQ(Cp437ToAscii(0x1B), '<');
    EXPECT_EQ(Cp437ToAscii(0x81), 'u');
    EXPECT_EQ(Cp437ToAscii(0xFF), ' ');
}

}  // namespace
