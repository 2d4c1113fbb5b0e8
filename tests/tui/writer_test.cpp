#include <gtest/gtest.h>

#include <string>

#include "../common/screen_snapshot.h"
#include "tui_fixture.h"

namespace {

using namespace std::string_literals;

class WriterTest : public TuiTest {
protected:
    // A framed panel with an interior of 10 x 3; window position (1, 1) is the
    // screen cell (12, 7) counted from 1.
    void OpenPanel(int interiorHeight = 3) {
        tui::OpenWindow({11, 6, 12, static_cast<std::int16_t>(interiorHeight + 2)}, 2, tui::PalPanel);
    }
    std::string Interior(int row) const { return At(12, 6 + row, 10); }
};

TEST_F(WriterTest, StatusLineHotKeyColours) {
    OpenBaseWindows();
    tui::WriteStatus(3, "~F2~ Show App");
    EXPECT_EQ(At(1, 25, 12), "F2 Show App ");
    EXPECT_EQ(AttrAt(1, 25), 0x74);
    EXPECT_EQ(AttrAt(2, 25), 0x74);
    EXPECT_EQ(AttrAt(3, 25), 0x70);
    EXPECT_EQ(AttrAt(11, 25), 0x70);
}

TEST_F(WriterTest, RightAlignedPartEndsInLastColumn) {
    OpenBaseWindows();
    tui::WriteStatus(3, " ~Enter~ Edit  ~Ctrl-Enter~ Start search\x12~Esc~ Done ");
    EXPECT_EQ(At(1, 25, 33), " Enter Edit  Ctrl-Enter Start sea");
    EXPECT_EQ(At(71, 25, 10), " Esc Done ");
    EXPECT_EQ(At(76, 25, 5), "Done ");
    EXPECT_EQ(AttrAt(72, 25), 0x74);  // "Esc"
    EXPECT_EQ(AttrAt(75, 25), 0x70);
}

TEST_F(WriterTest, WriteStatusKeepsCurrentWindowAndClearsOldText) {
    OpenBaseWindows();
    tui::WriteStatus(3, "a long old status text");
    OpenPanel();
    tui::Window* panel = tui::CurrentWindow();
    tui::WriteStatus(3, "new");
    EXPECT_EQ(At(1, 25, 10), "new       ");
    EXPECT_EQ(tui::CurrentWindow(), panel);
}

TEST_F(WriterTest, CentredTextStartsInColumnTwo) {
    tui::OpenWindow({1, 1, 38, 7}, 3, tui::PalDialog);  // interior 35 wide
    tui::WriteAt(1, 1,
                 "\x03"
                 "Do you want abbort this session ?");
    EXPECT_EQ(At(2, 2, 1), " ");
    EXPECT_EQ(At(3, 2, 33), "Do you want abbort this session ?");
    EXPECT_EQ(tui::WriteColumn(), 35);
}

TEST_F(WriterTest, ColourStateLastsToTheNextRun) {
    OpenPanel();
    // A carriage return writes the pending run: "ab" in state 1, "cd" over it in state 0.
    tui::WriteAt(1, 1, "~ab\rcd");
    EXPECT_EQ(Interior(1).substr(0, 2), "cd");
    EXPECT_EQ(AttrAt(12, 7), 0x1F);
    // 0x12 meets an empty run: the state stays 1 for the right-aligned word.
    tui::WriteAt(1, 2, "~\x12word");
    EXPECT_EQ(Interior(2), "      word");
    EXPECT_EQ(AttrAt(18, 8), 0x1E);
    EXPECT_EQ(AttrAt(21, 8), 0x1E);
    // Two toggles of bit 0 and one of bit 1: state 2.
    tui::WriteAt(1, 3, "~x~\x7Fy");
    EXPECT_EQ(AttrAt(12, 9), 0x1E);
    EXPECT_EQ(AttrAt(13, 9), 0x17);
}

TEST_F(WriterTest, LineFeedKeepsTheColumn) {
    OpenPanel();
    tui::WriteAt(1, 1, "ab\ncd");
    EXPECT_EQ(Interior(1).substr(0, 4), "ab  ");
    EXPECT_EQ(Interior(2).substr(0, 4), "  cd");
}

TEST_F(WriterTest, WrapFillsRowsAndWrapsOnlyWhenTheNextByteArrives) {
    OpenPanel();
    tui::WriteAt(1, 1, "abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ(Interior(1), "abcdefghij");
    EXPECT_EQ(Interior(2), "klmnopqrst");
    EXPECT_EQ(Interior(3), "uvwxy     ");
    EXPECT_EQ(tui::CurrentWindow()->row, 3);
    EXPECT_EQ(tui::CurrentWindow()->column, 6);
}

TEST_F(WriterTest, ExactlyFullRowThenCrLfLeavesAnEmptyRow) {
    OpenPanel();
    tui::WriteAt(1, 1, "0123456789\r\nX");
    EXPECT_EQ(Interior(1), "0123456789");
    EXPECT_EQ(Interior(2), "          ");
    EXPECT_EQ(Interior(3), "X         ");
}

TEST_F(WriterTest, LineFeedOnLastRowScrollsTheInterior) {
    OpenPanel();
    tui::WriteAt(1, 1, "one\r\ntwo\r\nthree\r\nfour");
    EXPECT_EQ(Interior(1), "two       ");
    EXPECT_EQ(Interior(2), "three     ");
    EXPECT_EQ(Interior(3), "four      ");
    EXPECT_EQ(tui::CurrentWindow()->row, 3);
    // The frame stays where it was.
    EXPECT_EQ(CharAt(11, 7), 0xB3);
    EXPECT_EQ(CharAt(22, 9), 0xB3);
    EXPECT_EQ(CharAt(12, 10), 0xCD);
}

TEST_F(WriterTest, OneRowWindowCutsAtItsEdge) {
    OpenBaseWindows();
    tui::SelectWindow(1);
    std::string text(90, 'x');
    text += "\x12zz";
    tui::WriteAt(1, 1, text);
    EXPECT_EQ(At(1, 1, 80), std::string(80, 'x'));
    EXPECT_EQ(CharAt(1, 2), 0xB2);  // nothing spilled into the work area
    EXPECT_EQ(tui::CurrentWindow()->row, 1);
}

TEST_F(WriterTest, WriteAtNegativeKeepsCoordinate) {
    OpenPanel();
    tui::SetWritePos(4, 2);
    tui::SetWritePos(-1, 3);
    EXPECT_EQ(tui::CurrentWindow()->column, 4);
    EXPECT_EQ(tui::CurrentWindow()->row, 3);
    tui::WriteAt(-1, -1, "z");
    EXPECT_EQ(Interior(3).substr(3, 1), "z");
}

TEST_F(WriterTest, TitleOnTheTopFrameLine) {
    OpenPanel();
    tui::WriteAt(1, 0, "\x03\xED T ");
    EXPECT_EQ(At(11, 6, 12), "\xD5\xCD\xCD\xCD T \xCD\xCD\xCD\xCD\xB8");
    EXPECT_EQ(AttrAt(16, 6), 0x1B);  // state 4
}

TEST_F(WriterTest, FieldMarkerAndBlankFill) {
    OpenBaseWindows();
    tui::OpenWindow({11, 6, 24, 5}, 2, tui::PalInfo);  // interior 22 wide
    const std::uint8_t marker = 0x30 | 0x0A;           // the box's background, light green
    tui::WriteField(1, 1, 12, "~abcdefghijklmnopqrs");
    EXPECT_EQ(At(12, 7, 13), "abcdefghijkl\x10");
    EXPECT_EQ(AttrAt(12, 7), 0x3E);
    EXPECT_EQ(AttrAt(23, 7), 0x3E);
    EXPECT_EQ(AttrAt(24, 7), marker);
    EXPECT_EQ(tui::WriteColumn(), 13);  // not moved past the marker

    tui::WriteField(1, 2, 12, "abcde");
    EXPECT_EQ(At(12, 8, 13), "abcde        ");
    EXPECT_EQ(AttrAt(17, 8), marker);
    EXPECT_EQ(AttrAt(24, 8), marker);
    EXPECT_EQ(AttrAt(25, 8), 0x37);  // the interior beyond the field is untouched
    EXPECT_EQ(CharAt(25, 8), ' ');

    // Width 0 reaches the last interior column.
    tui::WriteField(3, 3, 0, "xy");
    EXPECT_EQ(At(14, 9, 20), "xy" + std::string(18, ' '));
    EXPECT_EQ(AttrAt(33, 9), marker);
    EXPECT_EQ(CharAt(34, 9), 0xB3);
}

// A field changes its own w + 1 cells on its own row and nothing else,
// whatever control bytes its text holds and wherever they stand; the same
// text gives the same cells whatever the row held before.
TEST_F(WriterTest, FieldStaysInsideItsCells) {
    struct WindowCase {
        const char* name;
        tui::FrameKind frame;
        // Screen cell (from 0) of window position (1, 1).
        int column0, row0;
    };
    // Both have an interior of 20 x 4 at screen columns 11-30.
    const WindowCase windows[] = {
        {"framed", tui::FrameSingle, 11, 6},
        {"unframed", tui::FrameNone, 11, 6},
    };
    const std::uint8_t codes[] = {0x7E, 0x7F, 0xED, 0x03, 0x12, 0x0C, 0x0D, 0x0A};
    // x, width: the field reaches the last interior column either way.
    const struct {
        int x;
        std::uint8_t width;
    } fields[] = {{5, 0}, {11, 9}, {20, 0}};
    const std::string bodies[] = {"ab", "abcdefghijklmnopqrstuvwxyz"};

    for (const WindowCase& wc : windows) {
        for (std::uint8_t code : codes) {
            for (int where = 0; where < 3; ++where) {
                for (const std::string& body : bodies) {
                    for (const auto& fc : fields) {
                        tui::TuiDone();
                        screen.Fill(UserChar, UserAttr);
                        tui::TuiInit();
                        const int f = wc.frame >= tui::FrameSingle ? 1 : 0;
                        tui::OpenWindow(
                            {static_cast<std::int16_t>(wc.column0 + 1 - f), static_cast<std::int16_t>(wc.row0 + 1 - f),
                             static_cast<std::int16_t>(20 + 2 * f), static_cast<std::int16_t>(4 + 2 * f)},
                            wc.frame, tui::PalPanel);
                        std::string text = body;
                        const std::size_t at = where == 0 ? 0 : where == 1 ? 1 : text.size();
                        text.insert(at, 1, static_cast<char>(code));
                        SCOPED_TRACE(std::string(wc.name) + " code " + std::to_string(code) + " at " +
                                     std::to_string(where) + " text " + std::to_string(body.size()) + " x " +
                                     std::to_string(fc.x));
                        // Something on the field's row that a field must cover.
                        tui::WriteAt(1, 4, std::string(20, '#'));
                        const testscreen::Snapshot before(screen.Cells());
                        tui::WriteField(fc.x, 4, fc.width, text);

                        const int row = wc.row0 + 3;
                        const int first = wc.column0 + fc.x - 1;
                        const int last = wc.column0 + 19;  // the last interior column
                        // Only the field's cells change (the snapshot counts from 1).
                        const testscreen::Region field{first + 1, row + 1, last + 1, row + 1};
                        ASSERT_EQ(testscreen::Snapshot(screen.Cells()).DifferencesFrom(before, field), "");
                        EXPECT_EQ(tui::CurrentWindow()->row, 4);
                        EXPECT_LE(tui::CurrentWindow()->column, 20);
                        // Nothing of the row's old text is left in the field.
                        EXPECT_EQ(screen.Text(first, row, last - first + 1).find('#'), std::string::npos);
                        // CR and LF show as their glyphs where they fall in the text cells.
                        const std::size_t textCells = static_cast<std::size_t>(20 - fc.x);
                        if ((code == 0x0D || code == 0x0A) && at < textCells) {
                            EXPECT_NE(screen.Text(first, row, last - first + 1).find(static_cast<char>(code)),
                                      std::string::npos);
                        }
                        // The same text over other contents gives the same cells.
                        const std::string drawn = screen.Text(first, row, last - first + 1);
                        tui::WriteAt(1, 4, std::string(20, '='));
                        tui::WriteField(fc.x, 4, fc.width, text);
                        EXPECT_EQ(screen.Text(first, row, last - first + 1), drawn);
                    }
                }
            }
        }
    }
}

TEST_F(WriterTest, FieldAlignsWithinItself) {
    tui::OpenWindow({11, 6, 24, 5}, 2, tui::PalInfo);  // interior 22 wide
    // Right-aligned against the field's last text cell; the marker cell stays blank.
    tui::WriteField(1, 1, 10, "ab\x12XY");
    EXPECT_EQ(At(12, 7, 12), "ab      XY  ");
    EXPECT_EQ(CharAt(23, 7), ' ');
    // Centred in the space left of the field.
    tui::WriteField(1, 2, 10,
                    "\x03"
                    "abcd");
    EXPECT_EQ(At(12, 8, 11), "   abcd    ");
}

TEST_F(WriterTest, ClearRowAndBar) {
    OpenPanel();
    tui::WriteAt(1, 2, "text");
    tui::ClearRow(2);
    EXPECT_EQ(Interior(2), std::string(10, ' '));
    EXPECT_EQ(AttrAt(12, 8), 0x1F);

    tui::WriteAt(1, 1, "hi");
    EXPECT_EQ(tui::ShowBar(1, 1, 0), 10);
    EXPECT_EQ(AttrAt(12, 7), 0x71);  // white on blue becomes blue on light grey
    EXPECT_EQ(AttrAt(21, 7), 0x79);  // the interior was filled in the frame colour 0x17
    EXPECT_EQ(AttrAt(22, 7), 0x17);  // the frame is left alone
    EXPECT_EQ(Interior(1), "hi        ");
    tui::HideBar();
    EXPECT_EQ(AttrAt(12, 7), 0x1F);
    EXPECT_EQ(AttrAt(14, 7), 0x17);
}

TEST_F(WriterTest, PaletteChangeShowsInLaterDrawing) {
    OpenPanel();
    tui::WriteAt(1, 1, "x");
    tui::PaletteTable[tui::PalPanel][4] = 0x3E;
    tui::ShowBar(1, 1, 0);
    EXPECT_EQ(AttrAt(12, 7), 0x3E);  // 0x1F under the log viewer's mask
}

}  // namespace
