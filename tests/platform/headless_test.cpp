/*
 * Drives an in-memory 80 by 25 screen and a scripted keyboard through the same Vio, Kbd and Dos
 * calls a program makes, then reads the result back. Screen tests write cells and inspect
 * characters and attributes; the key test consumes a queue in which idle polls and breaks have
 * their own places.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless.h"

namespace {

TEST(Headless, CellRunsWrapAtRowEndsAndStopAtTheLastCell) {
    platform::HeadlessBackend screen('.', 0x07);
    const std::uint8_t run[] = {'a', 0x1F, 'b', 0x1E, 'c', 0x1D};
    // Writers take row before column, while Char, Attr and Text take column first. From row 3,
    // column 79 the three cells land at (79,3), (0,4) and (1,4).
    screen.VioWrtCellStr(run, sizeof run, 3, 79);
    EXPECT_EQ(screen.Char(79, 3), 'a');
    EXPECT_EQ(screen.Attr(0, 4), 0x1E);
    EXPECT_EQ(screen.Text(0, 4, 3), "bc.");

    screen.VioWrtCellStr(run, sizeof run, 24, 78);  // the last cell is the end
    EXPECT_EQ(screen.Text(78, 24, 2), "ab");

    std::uint8_t back[8] = {};
    // The count is in bytes and goes both ways: 8 are asked for, but two cells remain, so 4 come
    // back.
    std::uint16_t count = sizeof back;
    screen.VioReadCellStr(back, count, 24, 78);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(back[2], 'b');

    count = 4;
    screen.VioReadCellStr(back, count, 25, 0);  // outside the screen
    EXPECT_EQ(count, 0);

    const std::uint8_t cell[2] = {'x', 0x70};
    screen.VioWrtNCell(cell, 500, 24, 0);
    EXPECT_EQ(screen.RowText(24), std::string(80, 'x'));
    EXPECT_EQ(screen.Char(79, 23), '.');
    const std::string dump = screen.Dump();
    // Each of the 25 rows takes 80 characters and one more byte, so row 24 starts at 24 * 81 =
    // 1944.
    EXPECT_EQ(dump.size(), 25u * 81u);
    EXPECT_EQ(dump.substr(24 * 81, 3), "xxx");
}

TEST(Headless, ScrollUpMovesTheRectangleAndFillsItsBottom) {
    platform::HeadlessBackend screen('.', 0x07);
    screen.SetCell(2, 1, 'A', 0x07);
    screen.SetCell(2, 2, 'B', 0x07);
    screen.SetCell(5, 2, 'C', 0x07);  // outside the rectangle's columns
    const std::uint8_t fill[2] = {' ', 0x1F};
    // The rectangle is rows 1 to 2 and columns 1 to 3, so 'B' moves up and row 2 is filled.
    screen.VioScrollUp(1, 1, 2, 3, 1, fill);
    EXPECT_EQ(screen.Char(2, 1), 'B');
    EXPECT_EQ(screen.Text(1, 2, 3), "   ");
    EXPECT_EQ(screen.Attr(1, 2), 0x1F);
    EXPECT_EQ(screen.Char(5, 2), 'C');
    EXPECT_EQ(screen.Char(2, 0), '.');
}

TEST(Headless, KeyScript) {
    platform::HeadlessBackend screen;
    screen.PushTypeAhead('t');
    screen.PushKeys({0x4B00, 'a'});
    screen.PushIdle();
    screen.PushBreak();
    screen.PushKey(platform::KeyData{0xE0, 0x48});
    screen.KbdFlushBuffer();  // only the typed-ahead key goes
    EXPECT_EQ(screen.PendingKeys(), 3u);

    ASSERT_TRUE(screen.KbdPeek());
    platform::KeyData key = screen.KbdCharIn();
    EXPECT_EQ(key.ch, 0);
    EXPECT_EQ(key.scan, 0x4B);
    key = screen.KbdCharIn();
    EXPECT_EQ(key.ch, 'a');
    EXPECT_FALSE(screen.KbdPeek());  // the idle poll
    EXPECT_FALSE(screen.TakeBreakRequest());
    EXPECT_FALSE(screen.KbdPeek());  // the break
    EXPECT_TRUE(screen.TakeBreakRequest());
    EXPECT_FALSE(screen.TakeBreakRequest());
    ASSERT_TRUE(screen.KbdPeek());
    EXPECT_EQ(screen.KbdCharIn().scan, 0x48);

    EXPECT_FALSE(screen.KbdPeek());
    EXPECT_THROW(screen.KbdCharIn(), platform::HeadlessOutOfKeys);
    EXPECT_THROW(screen.DosSleep(10), platform::HeadlessOutOfKeys);
    screen.RaiseBreak();
    EXPECT_NO_THROW(screen.DosSleep(10));  // a pending break is still to be taken
    // The sleep that threw is recorded as well.
    EXPECT_EQ(screen.sleeps(), (std::vector<std::uint32_t>{10, 10}));
}

TEST(Headless, RecordsServices) {
    platform::HeadlessBackend screen;
    platform::ScopedBackend scope(screen);
    platform::SetTitle("Title");
    platform::DosBeep(440, 30);
    platform::VioSetCurPos(3, 9);
    platform::VioSetCurType(1, 15, true);
    platform::Flush();
    EXPECT_EQ(screen.title(), "Title");
    EXPECT_EQ(screen.tones(), (std::vector<platform::HeadlessTone>{{440, 30}}));
    EXPECT_EQ(screen.CursorRow(), 3);
    EXPECT_EQ(screen.CursorColumn(), 9);
    EXPECT_TRUE(screen.CursorVisible());
    EXPECT_EQ(screen.CursorFirst(), 1);
    EXPECT_EQ(screen.flushes(), 1);
    // 80 * 25 cells of two bytes each.
    EXPECT_EQ(platform::VioGetBuf(), 4000);
}

}  // namespace
