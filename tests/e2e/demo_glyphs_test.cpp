// The glyph table, the colours and hostile texts on a real terminal emulator.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

// Code page 437 as the terminal must show it (0x00 and 0xFF blank).
const char32_t Glyphs[256] = {
    U' ', U'☺',  U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼', U'►',  U'◄', U'↕',
    U'‼', U'¶',  U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼', U' ', U'!', U'"', U'#',  U'$', U'%',
    U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/', U'0', U'1', U'2', U'3', U'4', U'5', U'6',  U'7', U'8',
    U'9', U':',  U';', U'<', U'=', U'>', U'?', U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I',  U'J', U'K',
    U'L', U'M',  U'N', U'O', U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^',
    U'_', U'`',  U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',  U'p', U'q',
    U'r', U's',  U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂', U'Ç', U'ü', U'é',  U'â', U'ä',
    U'à', U'å',  U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å', U'É', U'æ', U'Æ', U'ô', U'ö', U'ò',  U'û', U'ù',
    U'ÿ', U'Ö',  U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ', U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿',  U'⌐', U'¬',
    U'½', U'¼',  U'¡', U'«', U'»', U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗',  U'╝', U'╜',
    U'╛', U'┐',  U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬',  U'╧', U'╨',
    U'╤', U'╥',  U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀', U'α', U'ß',  U'Γ', U'π',
    U'Σ', U'σ',  U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩', U'≡', U'±', U'≥', U'≤', U'⌠',  U'⌡', U'÷',
    U'≈', U'°',  U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U' ',
};

// Drives the demo's glyphs mode in a terminal emulator and checks what reaches the screen, cell by
// cell. The fixture starts a new program for each test and waits until its page is drawn, so a
// test body begins on a finished screen. The tests rely on the demo's fixed layout: byte table on
// rows 0 to 15, colour rows 17 and 18, pinned cells on row 19, texts from row 20, counted from 0.
// The fallback tests start their own terminals, because they must change the environment before
// the program runs.
class GlyphScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(t.Start(QUILLOG_DEMO_BINARY, {"glyphs"}));
        // RED stands in a text the demo writes after the table and the colour rows, so seeing it
        // means those were written too. The NUL line and the title still follow it, hence the
        // Settle. A failed ASSERT here makes gtest skip the test body.
        ASSERT_TRUE(t.WaitForText("RED")) << t.ScreenText();
        t.Settle();
    }
    e2e::Terminal t;
};

TEST_F(GlyphScreen, EveryGlyphOfTheCodePage) {
    EXPECT_TRUE(t.AltScreen());
    for (int byte = 0; byte < 256; ++byte) {
        // Cell takes the column first, while the demo's cell writes take the row first. Byte 0xC9
        // is 201, so it sits at column 9, row 12.
        e2e::ScreenCell cell = t.Cell(byte % 16, byte / 16);
        EXPECT_EQ(static_cast<std::uint32_t>(cell.glyph), static_cast<std::uint32_t>(Glyphs[byte]))
            << "byte " << std::hex << byte;
        EXPECT_EQ(e2e::PcAttribute(cell), 0x07) << "byte " << std::hex << byte;
    }
}

TEST_F(GlyphScreen, ColoursAsPinned) {
    for (int n = 0; n < 16; ++n) {
        e2e::ScreenCell fg = t.Cell(n, 17);
        EXPECT_EQ(fg.glyph, U'X');
        // The demo writes n as the whole attribute here, so the background is 0. Bright colours 8
        // to 15 must arrive as colours of their own, not as bold.
        EXPECT_EQ(e2e::PcColour(fg.fg), n) << "foreground " << n;
        EXPECT_EQ(e2e::PcColour(fg.bg), 0);
        EXPECT_FALSE(fg.bold);
        e2e::ScreenCell bg = t.Cell(n, 18);
        // For n = 12 the attribute is 0xCF: background 12 under white 15, so the top bit has to
        // give a bright background.
        EXPECT_EQ(e2e::PcColour(bg.bg), n) << "background " << n;
        EXPECT_EQ(e2e::PcColour(bg.fg), 15);
    }
    // ANSI palette numbers of the pinned examples.
    struct Pin {
        int column;
        int attribute;
        // PC and ANSI numbering swap the red and blue bits: 0x4E has foreground 14, which is ANSI
        // 11, and background 4, which is ANSI 1.
        int ansiFg;
        int ansiBg;
    };
    for (const Pin& p : {Pin{0, 0x1F, 15, 4}, Pin{1, 0x71, 4, 7}, Pin{2, 0x4E, 11, 1}}) {
        e2e::ScreenCell cell = t.Cell(p.column, 19);
        EXPECT_EQ(e2e::PcAttribute(cell), p.attribute);
        EXPECT_EQ(cell.fg, p.ansiFg);
        EXPECT_EQ(cell.bg, p.ansiBg);
    }
}

TEST_F(GlyphScreen, HostileTextsShowAsGlyphs) {
    // The length is taken from the encoded string, since the arrows and the bullet need several
    // bytes each in UTF-8 and a count of columns would cut the row short.
    EXPECT_EQ(t.RowText(20).substr(0, std::string("←[2J←]2;pwned•←[31mRED¢5n←c|").size()),
              "←[2J←]2;pwned•←[31mRED¢5n←c|");
    EXPECT_EQ(t.RowText(21).substr(0, 5), "NUL |");
    // Nothing cleared the screen, retitled the terminal or rang the bell.
    EXPECT_EQ(t.Cell(1, 0).glyph, U'☺');
    // The title keeps its printable bytes only.
    EXPECT_EQ(t.Title(), "Glyphs ]2;evil t\u0398st");
    // Both the text and the title contain byte 0x07, so a count of 0 shows that neither reached
    // the terminal as a control.
    EXPECT_EQ(t.Bells(), 0);
    // A tone is the bell.
    t.Send("b");
    EXPECT_TRUE(t.WaitUntil([&] { return t.Bells() == 1; }));
    t.Send("\x1b");
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.ExitCode(), 0);
    EXPECT_FALSE(t.AltScreen());
}

}  // namespace

namespace {

TEST(GlyphFallbacks, LocaleWithoutUtf8ShowsLineDrawingAndAsciiStandIns) {
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(QUILLOG_DEMO_BINARY, {"glyphs"}, {"LC_ALL=C", "LANG=C"}));
    ASSERT_TRUE(t.WaitForText("RED")) << t.ScreenText();
    t.Settle();
    struct StandIn {
        int byte;
        char32_t shown;
    };
    // The terminal's line-drawing set for lines and shades, ASCII for the rest.
    for (StandIn s : {StandIn{0xC9, U'┌'}, StandIn{0xCD, U'─'}, StandIn{0xB3, U'│'}, StandIn{0xC4, U'─'},
                      StandIn{0xBC, U'┘'}, StandIn{0xC5, U'┼'}, StandIn{0xB2, U'▒'}, StandIn{0xDB, U'#'},
                      StandIn{0x10, U'>'}, StandIn{0x81, U'u'}, StandIn{0x41, U'A'}, StandIn{0x7F, U'^'}}) {
        EXPECT_EQ(t.Cell(s.byte % 16, s.byte / 16).glyph, s.shown) << "byte " << std::hex << s.byte;
    }
    // The cast matters where char is signed: a byte such as 0xC9 would be negative there and pass
    // the comparison.
    for (char c : t.Output()) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

// With eight colours, bit 3 of the foreground turns into bold and the other three bits pick the
// colour: 0x1F gives bold plus 7, 0x4E gives bold plus ANSI 3, and 0x71 has the bit clear, so it
// stays plain.
TEST(GlyphFallbacks, EightColourTerminalShowsBrightAsBold) {
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(QUILLOG_DEMO_BINARY, {"glyphs"}, {"TERM=xterm"}));
    ASSERT_TRUE(t.WaitForText("RED")) << t.ScreenText();
    t.Settle();
    e2e::ScreenCell white = t.Cell(0, 19);  // 0x1F
    EXPECT_TRUE(white.bold);
    EXPECT_EQ(white.fg, 7);
    EXPECT_EQ(white.bg, 4);
    e2e::ScreenCell blue = t.Cell(1, 19);  // 0x71
    EXPECT_FALSE(blue.bold);
    EXPECT_EQ(blue.fg, 4);
    EXPECT_EQ(blue.bg, 7);
    e2e::ScreenCell yellow = t.Cell(2, 19);  // 0x4E
    EXPECT_TRUE(yellow.bold);
    EXPECT_EQ(yellow.fg, 3);
    EXPECT_EQ(yellow.bg, 1);
}

}  // namespace
