/*
 * Checks the text sent to a terminal to show a screen of character and attribute pairs. A
 * ScreenPainter remembers what it last sent, so each Paint returns only the difference, and the
 * expected strings depend on the paints before them, including the attribute still in force.
 * Options replace UTF-8 glyphs with ASCII or a line-drawing set, and ANSI sequences with strings
 * from a terminal description.
 */
#include "platform/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using platform::AttributeSgr;
using platform::ScreenPainter;

TEST(Colours, PcToAnsi) {
    // PC colours have blue in bit 0 and red in bit 2, ANSI the reverse; green and brightness keep
    // their bits. Blue 1 becomes 4 and bright cyan 11 becomes 14.
    const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int pc = 0; pc < 16; ++pc) {
        EXPECT_EQ(platform::PcToAnsi(pc), expected[pc]) << pc;
        EXPECT_EQ(platform::AnsiToPc(expected[pc]), pc) << pc;
    }
}

TEST(Colours, AttributeSequences) {
    struct Case {
        std::uint8_t attr;
        int colours;
        const char* sgr;
    };
    // The low four bits are the foreground, the high four the background. 0x4E is PC colour 14 on
    // 4, ANSI 11 on 1, hence 93 and 41. With 8 colours there is no 93, so it becomes bold 33. Each
    // sequence starts with 0 so that nothing of the previous attribute remains.
    const Case cases[] = {
        {0x1F, 256, "\x1b[0;97;44m"},  // white on blue
        {0x71, 256, "\x1b[0;34;47m"},  // blue on light grey
        {0x4E, 256, "\x1b[0;93;41m"},  // yellow on red
        {0x07, 16, "\x1b[0;37;40m"},
        {0x08, 16, "\x1b[0;90;40m"},
        {0x9F, 256, "\x1b[0;97;104m"},  // bit 7: bright blue background
        {0x1F, 8, "\x1b[0;1;37;44m"},   // bright foreground as bold
        {0x4E, 8, "\x1b[0;1;33;41m"},
        {0xC7, 8, "\x1b[0;37;41m"},  // bright background has no bright form
        // Without colours: dark paper (black, blue) normal, other paper reverse.
        {0x70, 2, "\x1b[0;7m"},
        {0x0F, 0, "\x1b[0;1m"},
        {0x1F, 0, "\x1b[0;1m"},
        {0x17, 0, "\x1b[0m"},
        {0x14, 0, "\x1b[0;4m"},
        {0x71, 0, "\x1b[0;4;7m"},
        {0x37, 0, "\x1b[0;4;7m"},
        {0x3E, 0, "\x1b[0;1;7m"},
        {0x08, 0, "\x1b[0;2m"},
        {0x78, 0, "\x1b[0;2;7m"},
    };
    for (const Case& c : cases) EXPECT_EQ(AttributeSgr(c.attr, c.colours), c.sgr) << int(c.attr) << "/" << c.colours;
}

struct Screen {
    std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(4000);
    Screen() {
        for (std::size_t i = 0; i < cells.size(); i += 2) {
            cells[i] = ' ';
            cells[i + 1] = 0x07;
        }
    }
    void Set(int column, int row, std::uint8_t ch, std::uint8_t attr) {
        // A cell is two bytes, character then attribute, in row order: column 79 of row 24 starts
        // at byte 3998. Column and row are not checked, so callers must stay within 80 by 25.
        cells[(row * 80 + column) * 2] = ch;
        cells[(row * 80 + column) * 2 + 1] = attr;
    }
};

TEST(ScreenPainter, FirstPaintClearsThenOnlyChangesAreSent) {
    ScreenPainter painter;
    Screen s;
    std::string first = painter.Paint(s.cells.data(), 80, 25);
    // rfind with position 0 tests for a prefix. The reset comes before the clear because many
    // terminals erase with the current background colour.
    EXPECT_EQ(first.rfind("\x1b[0m\x1b[2J", 0), 0u);
    EXPECT_NE(first.find("\x1b[25;1H"), std::string::npos);
    EXPECT_EQ(painter.Paint(s.cells.data(), 80, 25), "");

    s.Set(79, 24, 0xC9, 0x1F);
    EXPECT_EQ(painter.Paint(s.cells.data(), 80, 25), "\x1b[25;80H\x1b[0;97;44m\xe2\x95\x94");
    // Two changes close together go in one run; the pen carries over.
    s.Set(10, 3, 'a', 0x1F);
    s.Set(13, 3, 'b', 0x1F);
    // The two unchanged blanks between the letters are sent again instead of a cursor move. 'a'
    // needs no attribute because 0x1F is still set from the previous paint.
    EXPECT_EQ(painter.Paint(s.cells.data(), 80, 25), "\x1b[4;11Ha\x1b[0;37;40m  \x1b[0;97;44mb");
    // Far apart: two moves.
    s.Set(0, 5, 'x', 0x1F);
    s.Set(70, 5, 'y', 0x1F);
    EXPECT_EQ(painter.Paint(s.cells.data(), 80, 25), "\x1b[6;1Hx\x1b[6;71Hy");
}

TEST(ScreenPainter, HostileBytesAreGlyphs) {
    ScreenPainter painter;
    Screen s;
    painter.Paint(s.cells.data(), 80, 25);
    const std::uint8_t hostile[] = {0x1B, '[', '2', 'J', 0x07, 0x9B, 0x00, 0xFF, 0x0D, 0x0A};
    for (int i = 0; i < 10; ++i) s.Set(i, 0, hostile[i], 0x07);
    std::string out = painter.Paint(s.cells.data(), 80, 25);
    // Control bytes must come out as their glyphs, since sent raw they would move the cursor or
    // clear the screen. 0x00 and 0xFF are the two blanks.
    EXPECT_EQ(out, "\x1b[1;1H\xe2\x86\x90[2J\xe2\x80\xa2\xc2\xa2  \xe2\x99\xaa\xe2\x97\x99");
    // Skips the six bytes of the cursor move, the only place an escape belongs here.
    for (char c : out.substr(6)) EXPECT_NE(static_cast<unsigned char>(c), 0x1B);
}

TEST(ScreenPainter, AsciiStandIns) {
    platform::PaintOptions options;
    options.utf8 = false;
    options.colours = 8;
    ScreenPainter painter(options);
    Screen s;
    painter.Paint(s.cells.data(), 80, 25);
    s.Set(0, 0, 0xC9, 0x07);
    s.Set(1, 0, 0xCD, 0x07);
    s.Set(2, 0, 0x1B, 0x07);
    EXPECT_EQ(painter.Paint(s.cells.data(), 80, 25), "\x1b[1;1H+=<");
}

TEST(ScreenPainter, SmallTerminalShowsTheNoticeAndRepaintsWhenLarger) {
    ScreenPainter painter;
    Screen s;
    painter.Paint(s.cells.data(), 80, 25);
    std::string small = painter.Paint(s.cells.data(), 60, 20);
    EXPECT_TRUE(painter.TooSmall());
    EXPECT_NE(small.find("\x1b[1;1HPlease enlarge the terminal to 80 x 25\x1b[2;1Hor press Esc to end the program"
                         "\x1b[3;1H(now 60 x 20)"),
              std::string::npos);
    EXPECT_EQ(painter.Paint(s.cells.data(), 60, 20), "");  // unchanged size: nothing more
    std::string narrow = painter.Paint(s.cells.data(), 10, 1);
    // Ten columns show nine characters. Writing the last cell of the only row could make the
    // terminal scroll.
    EXPECT_NE(narrow.find("\x1b[1;1HPlease en"), std::string::npos);
    EXPECT_EQ(narrow.find("Please enl"), std::string::npos);  // keeps off the last cell
    std::string back = painter.Paint(s.cells.data(), 100, 30);
    EXPECT_FALSE(painter.TooSmall());
    // The notice overwrote the screen, so the painter cannot rely on what it sent earlier and
    // starts over with a clear.
    EXPECT_EQ(back.rfind("\x1b[0m\x1b[2J", 0), 0u);
    EXPECT_NE(back.find("\x1b[25;1H"), std::string::npos);
}

}  // namespace

namespace {

TEST(ScreenPainter, LineDrawingSetWithoutUtf8) {
    platform::PaintOptions options;
    options.utf8 = false;
    options.colours = 8;
    // Each pair is a standard line-drawing code followed by the byte this terminal uses for it.
    options.lineDrawingPairs = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    options.lineDrawingStart = "\x1b(0";
    options.lineDrawingEnd = "\x1b(B";
    ScreenPainter painter(options);
    Screen s;
    painter.Paint(s.cells.data(), 80, 25);
    // Double lines fall back to single ones: 0xC9, 0xCD and 0xBB become l, q and k. The letter 'a'
    // and the shade 0xB2 are sent as the same byte, so only switching the set tells them apart.
    const std::uint8_t row[] = {0xC9, 0xCD, 0xBB, 'a', 0xB2, 0x10, 0xB3};
    for (int i = 0; i < 7; ++i) s.Set(i, 0, row[i], 0x07);
    s.Set(0, 1, 0xC4, 0x07);
    // '>' for 0x10: the set has no arrow; the set is left before each move and at the end.
    EXPECT_EQ(painter.Paint(s.cells.data(), 80, 25),
              "\x1b[1;1H\x1b(0lqk\x1b(Ba\x1b(0a\x1b(B>\x1b(0x\x1b(B\x1b[2;1H\x1b(0q\x1b(B");
}

// With the description's strings: its cursor moves, clearing and attribute
// strings are used instead of the ANSI ones, and an attribute string (which
// may leave the line-drawing set, as vt100's sgr0 does) is sent outside the set.
TEST(ScreenPainter, DescriptionStringsReplaceTheAnsiOnes) {
    platform::PaintOptions options;
    options.utf8 = false;
    options.colours = 0;
    options.lineDrawingPairs = "qqxx";
    options.lineDrawingStart = "<SO>";
    options.lineDrawingEnd = "<SI>";
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            // Moves are stored row by row, so the one for a cell is at row * 80 + column; the
            // loops must keep this order.
            options.cursorMoves.push_back("<" + std::to_string(row) + "," + std::to_string(column) + ">");
        }
    }
    for (int attr = 0; attr < 256; ++attr) options.attributes.push_back("<A" + std::to_string(attr) + ">");
    options.clearScreen = "<CLEAR>";
    options.exitAttributes = "<SGR0>";
    ScreenPainter painter(options);
    Screen s;
    EXPECT_EQ(painter.Paint(s.cells.data(), 80, 25).substr(0, 18), "<SGR0><CLEAR><0,0>");
    s.Set(3, 2, 0xC4, 0x07);
    s.Set(4, 2, 0xC4, 0x70);
    s.Set(5, 2, 0xB3, 0x70);
    // 0x70 is 112. The set is left before the attribute string and entered again after it, while
    // the last two cells share one run.
    EXPECT_EQ(painter.Paint(s.cells.data(), 80, 25), "<2,3><SO>q<SI><A112><SO>qx<SI>");
    std::string move;
    painter.AppendMove(move, 24, 79);
    EXPECT_EQ(move, "<24,79>");
}

}  // namespace

namespace {

// A description without sgr0 or clear gets no ANSI stand-ins; one that
// wraps at the last column never has its bottom-right cell written.
TEST(ScreenPainter, OnlyWhatTheDescriptionHas) {
    platform::PaintOptions options;
    // Marks the empty strings as missing from the description, so no ANSI sequence may replace
    // them. That is why 0x70 on the first cell produces no attribute output.
    options.described = true;
    options.keepOffLastCell = true;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            options.cursorMoves.push_back("<" + std::to_string(row) + "," + std::to_string(column) + ">");
        }
    }
    ScreenPainter painter(options);
    Screen s;
    s.Set(0, 0, 'a', 0x70);
    const std::string first = painter.Paint(s.cells.data(), 80, 25);
    EXPECT_EQ(first.rfind("<0,0>a ", 0), 0u);
    EXPECT_EQ(first.find('\x1b'), std::string::npos);
    EXPECT_NE(first.find("<24,0>"), std::string::npos);
    // The first paint sends 1999 cells, one of them the 'a' and the others blanks; the corner is
    // left out.
    EXPECT_EQ(std::count(first.begin(), first.end(), ' ') + 1, 80 * 25 - 1);
    s.Set(79, 24, 'z', 0x07);
    EXPECT_EQ(painter.Paint(s.cells.data(), 80, 25), "");
    s.Set(77, 24, 'y', 0x07);
    EXPECT_EQ(painter.Paint(s.cells.data(), 80, 25), "<24,77>y");
}

}  // namespace
