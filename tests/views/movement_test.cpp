// List movement shared by every scrolling view: the cursor rules, the move
// keys and the border marks.
#include <gtest/gtest.h>

#include <cstdint>

#include "fixtures.h"
#include "views/browser.h"

namespace {

using namespace tui;

// top is the number of entries above the window and row counts from 1 inside it, so the
// highlighted entry is top + row: 79 and 21 mean entry 100.
struct MoveCase {
    const char* name;
    std::int32_t height, count, top, row;
    KeyCode key;
    std::int32_t wantTop, wantRow;
    KeyCode wantResult;  // Esc when the key changed nothing (the sentinel was read)
};

TEST(MoveCursor, RulesOfEachKey) {
    // A page is height - 1 entries, so one line stays in view: from top 0 PgDn goes to 20. The
    // largest top is count - height, and PgDn from 60 would pass 79, so it ends on the last entry.
    // PgUp from entry 25 with 19 rows goes 18 back to entry 7, which is top 0, row 7. The result
    // is KeyScrolled when top changed and the key itself when only row did.
    const MoveCase cases[] = {
        {"PgDn from entry 1 of 100", 21, 100, 0, 1, KeyPgDn, 20, 1, views::KeyScrolled},
        {"PgDn from entry 21", 21, 100, 20, 1, KeyPgDn, 40, 1, views::KeyScrolled},
        {"PgDn from entry 61 stops at the last", 21, 100, 60, 1, KeyPgDn, 79, 21, views::KeyScrolled},
        {"PgDn on the last entry", 21, 100, 79, 21, KeyPgDn, 79, 21, KeyEsc},
        {"PgUp from entry 100", 21, 100, 79, 21, KeyPgUp, 59, 21, views::KeyScrolled},
        {"PgUp near the start keeps the entry distance", 19, 25, 6, 19, KeyPgUp, 0, 7, views::KeyScrolled},
        {"PgUp inside the first page", 21, 100, 0, 15, KeyPgUp, 0, 1, KeyPgUp},
        {"Home", 21, 100, 59, 21, KeyHome, 0, 1, views::KeyScrolled},
        {"End of 100", 21, 100, 0, 1, KeyEnd, 79, 21, views::KeyScrolled},
        {"End of 5", 21, 5, 0, 1, KeyEnd, 0, 5, KeyEnd},
        {"PgDn of 5", 21, 5, 0, 1, KeyPgDn, 0, 5, KeyPgDn},
        {"End of 25 with 19 rows", 19, 25, 0, 1, KeyEnd, 6, 19, views::KeyScrolled},
        {"Down inside the window", 21, 22, 0, 20, KeyDown, 0, 21, KeyDown},
        {"Down at the bottom row scrolls", 21, 22, 0, 21, KeyDown, 1, 21, views::KeyScrolled},
        {"Down on the last entry is dropped", 21, 5, 0, 5, KeyDown, 0, 5, KeyEsc},
        {"Up on the first entry is dropped", 21, 5, 0, 1, KeyUp, 0, 1, KeyEsc},
        {"Up at the top row scrolls", 21, 30, 4, 1, KeyUp, 3, 1, views::KeyScrolled},
        {"End of an empty list", 21, 0, 0, 1, KeyEnd, 0, 1, KeyEsc},
        {"PgDn of an empty list", 21, 0, 0, 1, KeyPgDn, 0, 1, KeyEsc},
        {"Down beyond 16 bits", 21, 100000, 70000, 21, KeyDown, 70001, 21, views::KeyScrolled},
        {"End beyond 16 bits", 21, 10000000, 0, 1, KeyEnd, 9999979, 21, views::KeyScrolled},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new screen for each case, since a key that does move leaves the Esc behind it unread,
        // and the next case must not start with that.
        viewsfixture::Screen screen;
        // A key that changes nothing is dropped and the next one read. The Esc gives such a call
        // something to return with instead of running out of keys.
        screen.Keys({c.key, KeyEsc});
        std::int32_t top = c.top;
        std::int32_t row = c.row;
        EXPECT_EQ(views::MoveCursor(c.height, c.count, top, row), c.wantResult);
        EXPECT_EQ(top, c.wantTop);
        EXPECT_EQ(row, c.wantRow);
    }
}

TEST(MoveCursor, LeaveKeysReturnAtOnceAndOthersAreDropped) {
    const KeyCode leaveKeys[] = {KeyEnter, KeyEsc, KeyLeft, KeyRight, KeyShiftF6, KeyF6,   KeyTab,
                                 KeyF2,    KeyF3,  KeyF4,   KeyF5,    KeyF7,      KeyAltF7};
    for (KeyCode key : leaveKeys) {
        SCOPED_TRACE(key);
        viewsfixture::Screen screen;
        // KeyDown is the trap: if the leave key were dropped, the call would go on to it, return
        // KeyDown and move row to 5.
        screen.Keys({key, KeyDown});
        std::int32_t top = 3;
        std::int32_t row = 4;
        EXPECT_EQ(views::MoveCursor(21, 100, top, row), key);
        EXPECT_EQ(top, 3);
        EXPECT_EQ(row, 4);
    }
    viewsfixture::Screen screen;
    screen.Keys({'a', KeyF1, KeyBackspace, KeyDown});
    std::int32_t top = 0;
    std::int32_t row = 1;
    EXPECT_EQ(views::MoveCursor(21, 100, top, row), KeyDown);
    EXPECT_EQ(row, 2);
    // Nothing is left over, so the three keys before KeyDown were read and dropped, not kept for
    // later.
    EXPECT_EQ(screen.backend().PendingKeys(), 0u);
}

TEST(IsMoveKey, MovesLeftRightEscAndScrolling) {
    for (KeyCode key :
         {views::KeyScrolled, KeyUp, KeyHome, KeyPgUp, KeyDown, KeyEnd, KeyPgDn, KeyLeft, KeyRight, KeyEsc}) {
        EXPECT_TRUE(views::IsMoveKey(key)) << key;
    }
    for (KeyCode key : {KeyNone, KeyTab, KeyEnter, KeyF2, KeyF6, KeyShiftF6, KeyF7, KeyAltF7, KeyCtrlEnter,
                        static_cast<KeyCode>('a')}) {
        EXPECT_FALSE(views::IsMoveKey(key)) << key;
    }
}

TEST(DrawFrameMarks, NumberAndArrowsOnTheBorders) {
    viewsfixture::Screen screen;
    // A 12 x 7 window at column 11, row 6: interior 10 x 5, bottom border row 6.
    OpenWindow(Rect{11, 6, 12, 7}, FrameSingle, PalPanel);
    // The number is top + row, here 0 + 3. The arrows sit in the last column before the right
    // corner: the upper one needs entries above (top over 0), the lower one needs top plus the 5
    // rows to be less than the count.
    views::DrawFrameMarks(100, 3, 0, 5, 6, "");
    EXPECT_EQ(screen.Text(13, 12, 6), "[3]\xcd\xcd\xcd");
    EXPECT_EQ(screen.Char(21, 6), 0xCD);   // nothing above
    EXPECT_EQ(screen.Char(21, 12), 0x19);  // entries below
    // A shorter number after a longer one leaves the border line behind it.
    views::DrawFrameMarks(100, 5, 95, 5, 6, "");
    EXPECT_EQ(screen.Text(13, 12, 6), "[100]\xcd");
    views::DrawFrameMarks(100, 1, 2, 5, 6, "");
    // "[3]" is two characters shorter than "[100]", so the border has to be drawn again where the
    // old digits stood.
    EXPECT_EQ(screen.Text(13, 12, 6), "[3]\xcd\xcd\xcd");
    EXPECT_EQ(screen.Char(21, 6), 0x18);
    EXPECT_EQ(screen.Attr(21, 6), PaletteTable[PalPanel][6]);  // colour state 5
    // A text is centred in brackets.
    views::DrawFrameMarks(100, 5, 95, 5, 6, "ab");
    EXPECT_EQ(screen.Text(14, 12, 4), "[ab]");
    // The window ends at 95 + 5 = 100, the last entry, so there is no arrow down.
    EXPECT_EQ(screen.Char(21, 12), 0xCD);
    CloseWindow();
}

}  // namespace
