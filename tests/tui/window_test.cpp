/*
 * Checks how windows are numbered, drawn, selected and closed. Opening appends a window to a list,
 * makes it current and returns its number, counted from 1; closing gives back the cells beneath
 * it, shadow included. Most checks therefore take a copy of the screen, open and close something,
 * and compare. Selecting only changes which window is current and draws nothing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tui/msgbox.h"
#include "tui_fixture.h"

namespace {

TEST_F(TuiTest, BaseWindowsAreNumberedAndWorkAreaIsShaded) {
    EXPECT_EQ(tui::OpenWindow(tui::WindowRects[tui::RectTitleBar], 1, tui::PalBar), 1);
    EXPECT_EQ(tui::OpenWindow(tui::WindowRects[tui::RectWorkArea], 0, tui::PalDesktop), 2);
    EXPECT_EQ(tui::OpenWindow(tui::WindowRects[tui::RectStatusLine], 1, tui::PalBar), 3);
    // Rows 1 and 25 belong to the two bars, so the work area's shade fills rows 2 to 24.
    for (int row = 2; row <= 24; ++row) {
        EXPECT_EQ(CharAt(1, row), 0xB2);
        EXPECT_EQ(CharAt(80, row), 0xB2);
        EXPECT_EQ(AttrAt(40, row), 0x78);
    }
    EXPECT_EQ(CharAt(1, 1), ' ');
    EXPECT_EQ(AttrAt(1, 1), 0x70);
    EXPECT_EQ(AttrAt(80, 25), 0x70);
    EXPECT_EQ(tui::CurrentWindowNumber(), 3);
}

TEST_F(TuiTest, ShadowedFindBoxOverWorkArea) {
    OpenBaseWindows();
    tui::OpenWindow(tui::WindowRects[tui::RectFindBox], 3, tui::PalDialog);
    const tui::Window* w = tui::CurrentWindow();
    // The interior leaves out frame and shadow: the frame runs from column 15 to 63, 49 columns,
    // of which 47 are inside.
    EXPECT_EQ(w->width, 47);
    EXPECT_EQ(w->height, 1);
    // Frame.
    EXPECT_EQ(CharAt(15, 11), 0xD5);
    EXPECT_EQ(CharAt(16, 11), 0xCD);
    EXPECT_EQ(CharAt(63, 11), 0xB8);
    EXPECT_EQ(CharAt(15, 12), 0xB3);
    EXPECT_EQ(CharAt(63, 12), 0xB3);
    EXPECT_EQ(CharAt(15, 13), 0xD4);
    EXPECT_EQ(CharAt(63, 13), 0xBE);
    EXPECT_EQ(AttrAt(15, 11), 0x71);
    EXPECT_EQ(AttrAt(30, 12), 0x71);  // interior in the frame attribute
    // Shadow: column 64 on rows 12 and 13, row 14 from column 16 to 64.
    for (int row : {12, 13}) {
        EXPECT_EQ(CharAt(64, row), 0xB0) << row;
        EXPECT_EQ(AttrAt(64, row), 0x08) << row;
    }
    for (int col = 16; col <= 64; ++col) {
        EXPECT_EQ(CharAt(col, 14), 0xB0) << col;
        EXPECT_EQ(AttrAt(col, 14), 0x08) << col;
    }
    // Outside the shadow the work area is untouched.
    EXPECT_EQ(CharAt(64, 11), 0xB2);
    EXPECT_EQ(CharAt(15, 14), 0xB2);
    EXPECT_EQ(CharAt(65, 12), 0xB2);
    EXPECT_EQ(CharAt(40, 15), 0xB2);
}

TEST_F(TuiTest, ShadowKeepsOtherGlyphs) {
    screen.SetCell(9, 2, 'K', 0x1F);  // column 10, row 3: under the shadow's column
    // The rectangle includes the shadow. Of 10 by 5 cells the frame takes columns 1 to 9 and rows
    // 1 to 4; the shadow takes column 10 from row 2 and row 5 from column 2.
    tui::OpenWindow({1, 1, 10, 5}, 3, tui::PalDialog);
    EXPECT_EQ(CharAt(10, 3), 'K');
    EXPECT_EQ(AttrAt(10, 3), 0x08);
    EXPECT_EQ(CharAt(10, 2), UserChar);
    // The attribute is replaced, not masked: the user's 0x07 has no bit in common with 0x08.
    EXPECT_EQ(AttrAt(10, 2), 0x08);
    EXPECT_EQ(AttrAt(10, 1), UserAttr);  // the shadow starts one row below the top
    EXPECT_EQ(AttrAt(1, 5), UserAttr);   // and one column right of the left edge
    EXPECT_EQ(AttrAt(2, 5), 0x08);
}

TEST_F(TuiTest, OpenAndCloseLeaveTheScreenAsItWas) {
    OpenBaseWindows();
    // Puts text on the status line before the copy is taken, so that the case whose shadow falls
    // there must restore characters as well as colours.
    tui::WriteStatus(3, "status");
    const std::vector<std::uint8_t> before = screen.Cells();
    struct Case {
        tui::Rect rect;
        tui::FrameKind kind;
    };
    // Kind 3 has a frame and a shadow, kind 2 a frame only and kind 0 neither. A height of 2 is
    // used up by the frame, and 3 by 3 by frame and shadow, so the interior is empty.
    const Case cases[] = {
        {tui::WindowRects[tui::RectFindBox], 3},
        {{70, 20, 11, 6}, 3},  // shadow on the status line and the edge
        {tui::WindowRects[tui::RectSessionList], 2},
        {{5, 5, 20, 2}, 2},  // empty interior
        {{5, 5, 3, 3}, 3},   // empty interior with shadow
        {{3, 3, 10, 4}, 0},
    };
    for (const Case& c : cases) {
        const int number = tui::OpenWindow(c.rect, c.kind, tui::PalInfo);
        EXPECT_EQ(number, 4);
        // With an empty interior this must not write outside the window, or the text would still
        // be there after the close.
        tui::WriteAt(1, 1, "something");
        tui::CloseWindow();
        EXPECT_EQ(screen.Cells(), before) << c.rect.x << "," << c.rect.y;
        EXPECT_EQ(tui::CurrentWindowNumber(), 3);
        // A window left in the list would also give the next case number 5 instead of 4.
        EXPECT_EQ(tui::WindowCount(), 3);
    }
}

// Such a window is still in the list although nothing shows, so it needs its CloseWindow like the
// others.
TEST_F(TuiTest, EmptyFramedWindowDrawsNothing) {
    OpenBaseWindows();
    const std::vector<std::uint8_t> before = screen.Cells();
    tui::OpenWindow({5, 5, 20, 2}, 2, tui::PalPanel);
    EXPECT_EQ(screen.Cells(), before);
    tui::CloseWindow();
    EXPECT_EQ(screen.Cells(), before);
}

TEST_F(TuiTest, SelectWindowBounds) {
    for (int i = 0; i < 9; ++i) tui::OpenWindow({static_cast<std::int16_t>(1 + i), 1, 5, 5}, 2, tui::PalPanel);
    struct Case {
        int number, expected;
    };
    // A number below 1 selects the first window and one above the count selects the last: 10 gives
    // 9.
    const Case cases[] = {{0, 1}, {-5, 1}, {1, 1}, {4, 4}, {9, 9}, {10, 9}, {99, 9}};
    for (const Case& c : cases) {
        tui::SelectWindow(c.number);
        EXPECT_EQ(tui::CurrentWindowNumber(), c.expected) << c.number;
    }
}

TEST_F(TuiTest, SelectingChangesNothingOnScreen) {
    OpenBaseWindows();
    const std::vector<std::uint8_t> before = screen.Cells();
    tui::SelectWindow(1);
    tui::SelectWindow(2);
    EXPECT_EQ(screen.Cells(), before);
}

// The user's row of dots must stay, as there is nothing to restore from.
TEST_F(TuiTest, CloseWithoutWindowDoesNothing) {
    tui::CloseWindow();
    EXPECT_EQ(tui::CurrentWindow(), nullptr);
    EXPECT_EQ(screen.RowText(0), std::string(80, UserChar));
}

TEST_F(TuiTest, MessageBoxGivesBackTheWindowCurrentBeforeIt) {
    OpenBaseWindows();
    // Going back to the last window in the list would give 3 here, so the box has to remember
    // which window was current.
    tui::SelectWindow(1);  // not the last of the list
    screen.PushKey(tui::KeyEnter);
    EXPECT_EQ(tui::MessageBox(tui::PalDialog, "", "hello", tui::ButtonsOk, 0), 0);
    EXPECT_EQ(tui::CurrentWindowNumber(), 1);
    EXPECT_EQ(tui::WindowCount(), 3);
    // The next window opened is number 4 again.
    EXPECT_EQ(tui::OpenWindow({5, 5, 10, 5}, 2, tui::PalPanel), 4);
}

}  // namespace
