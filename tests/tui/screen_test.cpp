/*
 * Checks what starting and ending the toolkit do to the user's screen, cursor and typed-ahead
 * keys, and how runs of cells are recoloured. TuiInit saves the screen it finds and TuiDone puts
 * it back, so a test that needs a special starting state ends the fixture's session, prepares the
 * screen and starts again. The cell calls on the screen count columns and rows from 0.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tui_fixture.h"

namespace {

TEST_F(TuiTest, StartHidesCursorAndFlushesTypeAhead) {
    tui::TuiDone();
    screen.PushTypeAhead('a');
    screen.PushKey('b');
    tui::TuiInit();
    EXPECT_FALSE(screen.CursorVisible());
    EXPECT_EQ(screen.PendingKeys(), 1u);  // the scripted key stays, the typed-ahead one is gone
    EXPECT_EQ(tui::ReadKeyCode(), 'b');
}

// TearDown calls TuiDone once more after this test, so ending twice has to be harmless.
TEST_F(TuiTest, EndGivesBackUserScreenAndCursorButKeepsCursorHidden) {
    tui::TuiDone();
    screen.SetCell(5, 7, 'Q', 0x4E);
    screen.VioSetCurPos(12, 34);
    const std::vector<std::uint8_t> before = screen.Cells();
    tui::TuiInit();
    OpenBaseWindows();
    tui::OpenWindow(tui::WindowRects[tui::RectFindBox], 3, tui::PalDialog);
    tui::SelectWindow(2);  // end from a window in the middle of the list
    screen.VioSetCurPos(1, 1);
    tui::TuiDone();
    EXPECT_EQ(screen.Cells(), before);
    EXPECT_EQ(screen.CursorRow(), 12);
    EXPECT_EQ(screen.CursorColumn(), 34);
    EXPECT_FALSE(screen.CursorVisible());
    EXPECT_EQ(tui::CurrentWindow(), nullptr);
    EXPECT_EQ(tui::WindowCount(), 0);
}

// Does not use the fixture, whose screen has the default size. The scope must exist before
// TuiInit, which works on the backend then in force.
TEST(TuiScreen, LargerScreenIsSavedAndRestoredWhole) {
    platform::HeadlessBackend wide('#', 0x17, 132, 43);
    platform::ScopedBackend scope(wide);
    wide.SetCell(131, 42, 'Z', 0x20);
    const std::vector<std::uint8_t> before = wide.Cells();
    tui::TuiInit();
    // Two bytes a cell, character and attribute: 11352 in all.
    EXPECT_EQ(tui::ScreenLength(), 132 * 43 * 2);
    tui::OpenWindow(tui::WindowRects[tui::RectWorkArea], 0, tui::PalDesktop);
    // Overwrites cells outside the window too, so closing the window could not bring them all
    // back; the copy made at the start has to.
    wide.Fill(' ', 0x00);
    tui::TuiDone();
    EXPECT_EQ(wide.Cells(), before);
}

TEST_F(TuiTest, CursorShape) {
    tui::SetCursorShape(12, 15);
    EXPECT_TRUE(screen.CursorVisible());
    EXPECT_EQ(screen.CursorFirst(), 12);
    EXPECT_EQ(screen.CursorLast(), 15);
    tui::SetCursorShape(1, 15);
    EXPECT_EQ(screen.CursorFirst(), 1);
    tui::SetCursorShape(15, 15);
    EXPECT_FALSE(screen.CursorVisible());
    tui::SetCursorShape(255, 255);
    EXPECT_FALSE(screen.CursorVisible());
}

TEST_F(TuiTest, RecolourHighlight) {
    struct Case {
        std::uint8_t attr, mask, expected;
    };
    // The results fit flipping the attribute's low four bits and then setting the mask's bits: E
    // flips to 1, which 0x71 already contains, while 0x3E becomes 0x3F.
    const Case cases[] = {{0x1F, 0x71, 0x71}, {0x1F, 0x3E, 0x3E}, {0x1E, 0x71, 0x71}, {0x1E, 0x3E, 0x3F}};
    for (const Case& c : cases) {
        screen.SetCell(3, 4, 'x', c.attr);
        // The count is in bytes, so 2 is one cell.
        tui::RecolourCells(2, 3, 4, 0, c.mask);
        EXPECT_EQ(screen.Attr(3, 4), c.expected) << std::hex << int(c.attr) << " mask " << int(c.mask);
        EXPECT_EQ(screen.Char(3, 4), 'x');
    }
}

TEST_F(TuiTest, RecolourShadowTurnsDarkShadeLightAndKeepsOtherGlyphs) {
    screen.SetCell(0, 0, 0xB2, 0x78);
    screen.SetCell(1, 0, 'A', 0x1F);
    screen.SetCell(2, 0, 0xB2, 0x78);
    screen.SetCell(3, 0, 0xB2, 0x78);
    // Five bytes are two whole cells and one character, which is why the third cell changes its
    // glyph but keeps 0x78.
    tui::RecolourCells(5, 0, 0, 0x08, 0);  // odd count: the third cell's character only
    EXPECT_EQ(screen.Char(0, 0), 0xB0);
    EXPECT_EQ(screen.Attr(0, 0), 0x08);
    EXPECT_EQ(screen.Char(1, 0), 'A');
    EXPECT_EQ(screen.Attr(1, 0), 0x08);
    EXPECT_EQ(screen.Char(2, 0), 0xB0);
    EXPECT_EQ(screen.Attr(2, 0), 0x78);
    EXPECT_EQ(screen.Char(3, 0), 0xB2);
    EXPECT_EQ(screen.Attr(3, 0), 0x78);
}

TEST_F(TuiTest, RecolourNeverReachesPastOneRow) {
    // 400 bytes would be 200 cells; the run has to end with the row's 80th.
    tui::RecolourCells(400, 0, 0, 0x08, 0);
    EXPECT_EQ(screen.Attr(79, 0), 0x08);
    EXPECT_EQ(screen.Attr(0, 1), UserAttr);
}

}  // namespace
