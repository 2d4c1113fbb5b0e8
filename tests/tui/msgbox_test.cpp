/*
 * Checks where message boxes are drawn, which button their keys choose and what they leave behind.
 * A box with buttons reads scripted keys until one decides, then closes and returns the button's
 * index. The geometry tests supply too few keys on purpose: the box is drawn, the read throws, and
 * the open window can be measured. A box without buttons returns at once and stays the current
 * window until the caller closes it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../common/screen_snapshot.h"
#include "tui/msgbox.h"
#include "tui_fixture.h"

namespace {

TEST_F(TuiTest, BreakPromptGeometry) {
    OpenBaseWindows();
    screen.RaiseBreak();
    EXPECT_THROW(tui::CheckBreak(), platform::HeadlessOutOfKeys);  // stops with the prompt open
    // The window's left and top count from 0, CharAt and At from 1, hence the + 1. The outer size
    // includes frame and shadow: 35 + 2 + 1 = 38 columns and 4 + 2 + 1 = 7 rows. The frame
    // therefore ends in column 58 and row 15, and the shadow lies in column 59 and row 16.
    const tui::Window* w = tui::CurrentWindow();
    EXPECT_EQ(w->left + 1, 22);
    EXPECT_EQ(w->top + 1, 10);
    EXPECT_EQ(w->outerWidth, 38);
    EXPECT_EQ(w->outerHeight, 7);
    EXPECT_EQ(w->width, 35);
    EXPECT_EQ(w->height, 4);
    EXPECT_EQ(CharAt(22, 10), 0xD5);
    EXPECT_EQ(CharAt(58, 10), 0xB8);
    EXPECT_EQ(CharAt(22, 15), 0xD4);
    EXPECT_EQ(CharAt(59, 16), 0xB0);  // shadow on the work area
    // No title: the top line is all frame.
    EXPECT_EQ(At(23, 10, 35), std::string(35, '\xCD'));
    // The text starts in interior column 2.
    EXPECT_EQ(At(23, 11, 1), " ");
    EXPECT_EQ(At(24, 11, 33), "Do you want abbort this session ?");
    EXPECT_EQ(AttrAt(24, 11), 0x70);
    // Yes at window position (10, 3), not selected.
    EXPECT_EQ(At(32, 13, 8), "  Yes  \xDC");
    EXPECT_EQ(AttrAt(32, 13), 0x20);
    EXPECT_EQ(AttrAt(34, 13), 0x21);
    EXPECT_EQ(AttrAt(35, 13), 0x20);
    EXPECT_EQ(AttrAt(39, 13), 0x70);
    // No at (21, 3), selected.
    EXPECT_EQ(At(43, 13, 7), "  No  \xDC");
    EXPECT_EQ(AttrAt(43, 13), 0x2F);
    EXPECT_EQ(AttrAt(45, 13), 0x2E);
    EXPECT_EQ(AttrAt(46, 13), 0x2F);
    EXPECT_EQ(AttrAt(49, 13), 0x70);
    // Half-cell shadows on row 4.
    EXPECT_EQ(At(32, 14, 9), " " + std::string(7, '\xDF') + " ");
    EXPECT_EQ(At(43, 14, 8), " " + std::string(6, '\xDF') + " ");
    EXPECT_EQ(AttrAt(33, 14), 0x70);
}

TEST_F(TuiTest, HelpBoxGeometry) {
    OpenBaseWindows();
    screen.PushKey(tui::KeyF1);
    // F1 makes WaitKey open the help box, which then finds no key to close it.
    EXPECT_THROW(tui::WaitKey(), platform::HeadlessOutOfKeys);
    const tui::Window* w = tui::CurrentWindow();
    EXPECT_EQ(w->left + 1, 30);
    EXPECT_EQ(w->top + 1, 10);
    EXPECT_EQ(w->outerWidth, 22);
    EXPECT_EQ(w->outerHeight, 7);
    EXPECT_EQ(At(30, 10, 19), "\xD5\xCD\xCD\xCD\xCD\xCD\xCD Help \xCD\xCD\xCD\xCD\xCD\xCD");
    // The six cells of " Help ", blanks included, have the title's attribute.
    for (int col = 37; col <= 42; ++col) EXPECT_EQ(AttrAt(col, 10), 0x3F) << col;
    EXPECT_EQ(At(32, 11, 17), "No help available");
    EXPECT_EQ(AttrAt(32, 11), 0x3E);  // "~" before it: state 1
    // OK, selected, centred on the button row.
    EXPECT_EQ(At(38, 13, 7), "  OK  \xDC");
    EXPECT_EQ(AttrAt(40, 13), 0x2E);
}

TEST_F(TuiTest, ButtonKeys) {
    struct Case {
        const tui::ButtonSet* buttons;
        int selected;
        std::vector<tui::KeyCode> keys;
        int expected;
    };
    // The result counts buttons from 0, and Esc gives -1. A letter chooses at once, in either
    // case, without Enter. In the last case Right selects No, F1 opens the help box, the first
    // Enter closes that box and the second chooses No, so the result is 1.
    const Case cases[] = {
        {&tui::ButtonsOk, 0, {tui::KeyLeft, tui::KeyRight, tui::KeyTab, tui::KeyEnter}, 0},
        {&tui::ButtonsOk, 0, {'o'}, 0},
        {&tui::ButtonsOk, 0, {tui::KeyEsc}, -1},
        {&tui::ButtonsYesNo, 1, {tui::KeyEnter}, 1},
        {&tui::ButtonsYesNo, 0, {tui::KeyLeft, tui::KeyEnter}, 1},   // first to last
        {&tui::ButtonsYesNo, 1, {tui::KeyRight, tui::KeyEnter}, 0},  // last to first
        {&tui::ButtonsYesNo, 0, {tui::KeyTab, tui::KeyTab, tui::KeyEnter}, 0},
        {&tui::ButtonsYesNo, 0, {'n'}, 1},
        {&tui::ButtonsYesNo, 1, {'Y'}, 0},
        {&tui::ButtonsYesNo, 1, {'x', tui::KeyHome, 0x4E00, tui::KeyEnter}, 1},                 // nothing matches
        {&tui::ButtonsYesNo, 0, {tui::KeyRight, tui::KeyF1, tui::KeyEnter, tui::KeyEnter}, 1},  // help in between
    };
    OpenBaseWindows();
    const std::vector<std::uint8_t> before = screen.Cells();
    for (const Case& c : cases) {
        for (tui::KeyCode k : c.keys) screen.PushKey(k);
        EXPECT_EQ(tui::MessageBox(tui::PalDialog, "T", "text", *c.buttons, c.selected), c.expected) << c.keys[0];
        // A key left over would mean that the box closed too early, and it would spoil the next
        // case.
        EXPECT_EQ(screen.PendingKeys(), 0u);
        EXPECT_EQ(screen.Cells(), before);
        EXPECT_EQ(tui::CurrentWindowNumber(), 3);
    }
}

TEST_F(TuiTest, NoticeStaysOpenUntilClosed) {
    OpenBaseWindows();
    const std::vector<std::uint8_t> before = screen.Cells();
    // The leading 0x03 takes no cell: 15 characters, a spare column on each side, two frame
    // columns and the shadow make 20.
    tui::MessageBox(tui::PalPanel, "", "\x03Reading logfile", tui::NoButtons, 0);
    EXPECT_EQ(tui::WindowCount(), 4);
    EXPECT_EQ(tui::CurrentWindowNumber(), 4);
    const tui::Window* w = tui::CurrentWindow();
    EXPECT_EQ(w->outerWidth, 20);
    EXPECT_EQ(w->outerHeight, 4);
    EXPECT_EQ(At(w->left + 3, w->top + 2, 15), "Reading logfile");
    // Written while the notice is open, this text must survive the close, so closing may give back
    // only the cells the notice covered. The comparison below leaves out row 25 for the same
    // reason.
    tui::WriteStatus(3, "C:\\LOGS\\A.LOG");
    tui::CloseWindow();
    EXPECT_EQ(tui::CurrentWindowNumber(), 3);
    EXPECT_EQ(At(1, 25, 13), "C:\\LOGS\\A.LOG");
    const testscreen::Region statusLine{1, 25, 80, 25};
    EXPECT_EQ(testscreen::Snapshot(screen.Cells()).DifferencesFrom(testscreen::Snapshot(before), statusLine), "");
}

TEST_F(TuiTest, LongNoticeIsCutTo20RowsAndScrolls) {
    std::string text;
    for (int i = 1; i <= 20; ++i) {
        // The line break goes between lines only; one after L20 would scroll the text up once
        // more.
        if (i > 1) text += "\r\n";
        text += (i < 10 ? "L0" : "L") + std::to_string(i);
    }
    tui::MessageBox(tui::PalDialog, "", text, tui::NoButtons, 0);
    const tui::Window* w = tui::CurrentWindow();
    EXPECT_EQ(w->outerHeight, 20);
    // 20 rows less two for the frame and one for the shadow leave 17. Of the 20 lines the first
    // three scroll away, so L04 is on top.
    EXPECT_EQ(w->height, 17);
    const int col = w->left + 2;  // interior column 1, counted from 1
    EXPECT_EQ(At(col, w->top + 2, 3), "L04");
    EXPECT_EQ(At(col, w->top + 18, 3), "L20");
    tui::CloseWindow();
}

TEST_F(TuiTest, TextStopsAtZeroByte) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the bytes after the zero in the view, so it is the box that has to stop
    // there. Width: 3 characters, 2 spare columns, 2 for the frame and 1 for the shadow.
    tui::MessageBox(tui::PalDialog, "", "abc\0defghijklmnop"sv, tui::NoButtons, 0);
    EXPECT_EQ(tui::CurrentWindow()->outerWidth, 8);
    tui::CloseWindow();
}

TEST_F(TuiTest, ButtonRowWidth) {
    EXPECT_EQ(tui::ButtonCount(tui::ButtonsYesNo), 2);
    // Each button counts its drawn cells plus 3: Yes 8 + 3 and No 7 + 3 give 21, OK 7 + 3 gives
    // 10.
    EXPECT_EQ(tui::MeasureButtons(tui::ButtonsYesNo), 21);
    EXPECT_EQ(tui::MeasureButtons(tui::ButtonsOk), 10);
    EXPECT_EQ(tui::MeasureButtons(tui::NoButtons), 0);
}

}  // namespace
