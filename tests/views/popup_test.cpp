// The transfer window (F3, F4) and the AKA window (F5) opened from the list.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "views/browser.h"

namespace {

using logmodel::ConnectTypes;
using namespace tui;
using Shot = viewsfixture::Screen::Shot;
using Files = std::vector<std::pair<std::string, std::int32_t>>;

// The members are set up in the order they are declared: file needs store, and session needs both.
// Both are references, so files or AKAs that a test gives to session reach the record the list
// will show.
struct PopupTest : ::testing::Test {
    viewsfixture::ModelStore store;
    viewsfixture::Screen screen;
    logmodel::LogFileRec& file = store.File(1, "POPUP.LOG");
    logmodel::SessionRec& session = store.AddSession(file, ConnectTypes::ConOut, 0, {"Op"});

    // Adds the Esc that leaves the list. A script passed in therefore has to close its own
    // windows, or this Esc would close one of them instead.
    void Browse(std::initializer_list<std::uint16_t> keys) {
        screen.Keys(keys);
        screen.Keys({KeyEsc});
        screen.Browse(1);
    }
    const Shot& shot(std::size_t i) {
        // A bad index is reported as a failure first; at() then throws, so no shot beyond the end
        // is read.
        EXPECT_LT(i, screen.shots().size());
        return screen.shots().at(i);
    }
    // Corners of a kind 3 window of outer size w x h at (x, y): the frame
    // takes w - 1 columns and h - 1 rows, the shadow the rest.
    static void ExpectFrame(const Shot& s, int x, int y, int w, int h) {
        EXPECT_EQ(s.Char(x, y), 0xD5);
        EXPECT_EQ(s.Char(x + w - 2, y), 0xB8);
        EXPECT_EQ(s.Char(x, y + h - 2), 0xD4);
        EXPECT_EQ(s.Char(x + w - 2, y + h - 2), 0xBE);
        // The shadow is set off by one column and one row. A window of 29 x 8 at (27, 10) has its
        // right border in column 54 and its bottom border in row 16, with the shadow in column 55
        // and row 17.
        EXPECT_EQ(s.Attr(x + w - 1, y + 1), ShadowAttribute);
        EXPECT_EQ(s.Attr(x + 1, y + h - 1), ShadowAttribute);
    }
};

TEST_F(PopupTest, FiveReceivedFiles) {
    store.SetReceived(session, Files{{"FILE1.ZIP", 12345678},
                                     {"README.TXT", 0},
                                     {"C.PKT", 999},
                                     {"D.PKT", 1000},
                                     {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123.TIC", 5}});
    // The shots are the bare list, the open window, the window after one Down, and the list again
    // once Esc has closed it.
    Browse({KeyF1, KeyF3, KeyF1, KeyDown, KeyF1, KeyEsc, KeyF1});
    ASSERT_EQ(screen.shots().size(), 4u);
    const Shot& open = shot(1);
    // The height of 8 is five files, two borders and one row of shadow. Of the 29 columns, 26 are
    // left for text.
    ExpectFrame(open, 27, 10, 29, 8);
    EXPECT_EQ(open.Text(28, 10, 26), std::string(8, '\xcd') + " Receive " + std::string(9, '\xcd'));
    EXPECT_EQ(open.Text(28, 11, 26), " FILE1.ZIP     12.345.678 ");
    EXPECT_EQ(open.Text(28, 12, 26), " README.TXT             0 ");
    EXPECT_EQ(open.Text(28, 13, 26), " C.PKT                999 ");
    EXPECT_EQ(open.Text(28, 14, 26), " D.PKT              1.000 ");
    EXPECT_EQ(open.Text(28, 15, 26), " ABCDEFGHIJKLMNOPQRSTUVW5 ");  // cut, the size over the marker
    EXPECT_EQ(open.Text(29, 16, 3), "[1]");
    EXPECT_EQ(open.Char(53, 10), 0xCD);  // no scroll arrows
    EXPECT_EQ(open.Char(53, 16), 0xCD);
    EXPECT_EQ(open.Attr(40, 12), 0x74);  // the blank fill in red while open
    const std::string left = " \x19\x18\x1b\x1a Scroll  Tab Origin";
    EXPECT_EQ(open.Text(1, 25, 80), left + std::string(80 - left.size() - 9, ' ') + "Esc Done ");
    EXPECT_EQ(shot(2).Text(29, 16, 3), "[2]");
    // Closed: the screen is as before, status line included.
    EXPECT_EQ(shot(3).cells, shot(0).cells);
    // The palette table is shared, so with the window closed this entry must hold its usual colour
    // again and not the 0x74 seen while it was open.
    EXPECT_EQ(PaletteTable[PalField][4], 0x7A);
}

TEST_F(PopupTest, TwentyFiveSentFilesScroll) {
    Files files;
    for (int i = 1; i <= 25; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/out/SENT%02d_ABCD.ZIP", i);
        files.emplace_back(name, i * 1000);
    }
    store.SetSent(session, files);
    // "/out/SENT01_ABCD.ZIP" has 20 characters. The send window takes its width from this value,
    // which makes it 37 wide here and 75 for the 70 characters of the next test.
    ASSERT_EQ(session.SentNameWidth, 20);
    Browse({KeyF4, KeyF1, KeyEnd, KeyF1, KeyTab, KeyF1, KeyEsc});
    ASSERT_EQ(screen.shots().size(), 3u);
    // The height stops at 22: 19 rows, two borders and the shadow. The other six of the 25 files
    // are reached by scrolling.
    ExpectFrame(shot(0), 23, 3, 37, 22);
    EXPECT_EQ(shot(0).Char(57, 3), 0xCD);
    EXPECT_EQ(shot(0).Char(57, 23), 0x19);
    EXPECT_EQ(shot(0).Text(25, 4, 20), files[0].first);
    EXPECT_EQ(shot(0).Text(25, 22, 20), files[18].first);
    // End: entry 25 in row 19, six entries above the window.
    EXPECT_EQ(shot(1).Text(25, 23, 4), "[25]");
    EXPECT_EQ(shot(1).Char(57, 3), 0x18);
    EXPECT_EQ(shot(1).Char(57, 23), 0xCD);
    EXPECT_EQ(shot(1).Text(25, 4, 20), files[6].first);
    EXPECT_EQ(shot(1).Text(25, 22, 20), files[24].first);
    EXPECT_NE(shot(1).Attr(24, 22), shot(1).Attr(24, 21));  // the highlight on row 19
    // Tab at origin 1 goes back to the first entry.
    EXPECT_EQ(shot(2).Text(25, 23, 4), "[1]\xcd");
    EXPECT_EQ(shot(2).Text(25, 4, 20), files[0].first);
}

TEST_F(PopupTest, LongNamesWidenTheWindowAndShiftSideways) {
    std::string longName;
    for (int i = 0; i < 18; ++i) longName += "0123456789";  // 180 characters
    store.SetSent(session, Files{{longName.substr(0, 70), 42}});
    store.SetReceived(session, Files{{longName, 7}, {"SHORT.TXT", 8}});
    screen.Keys({KeyF4, KeyF1, KeyEsc, KeyF3, KeyRight, KeyF1});
    // More Rights than the name has room for, to run into the limit at origin 175.
    for (int i = 0; i < 180; ++i) screen.Keys({KeyRight});
    screen.Keys({KeyF1, KeyDown, KeyTab, KeyF1, KeyTab, KeyF1, KeyEsc});
    Browse({});
    ASSERT_EQ(screen.shots().size(), 5u);
    // 70 characters: 75 wide at column 4; the size covers the end of the name.
    ExpectFrame(shot(0), 4, 12, 75, 4);
    // The 72 columns hold a blank, 68 of the 70 characters, the size 42 and a blank.
    EXPECT_EQ(shot(0).Text(5, 13, 72), " " + longName.substr(0, 68) + "42 ");
    // Receive window: 29 wide; origin 2 shows the triangle and the name from character 2.
    EXPECT_EQ(shot(1).Text(28, 12, 26), "\x11" + longName.substr(1, 23) + "7 ");
    EXPECT_EQ(shot(1).Text(28, 13, 9), "\x11HORT.TXT");
    // Origin stops at 175.
    EXPECT_EQ(shot(2).Text(28, 12, 8),
              "\x11"
              "456789 ");
    // Tab back to origin 1 keeps the highlighted row 2; the next Tab goes to row 1.
    EXPECT_EQ(shot(3).Text(28, 13, 10), " SHORT.TXT");
    EXPECT_EQ(shot(3).Text(29, 14, 3), "[2]");
    EXPECT_EQ(shot(4).Text(29, 14, 3), "[1]");
}

TEST_F(PopupTest, ThreeAkas) {
    // The second address is one character too long for its column and the third is empty, for the
    // marker and the blank row checked below.
    store.SetAkas(session,
                  {support::ParseAddr("2:5020/1234.567"), support::ParseAddr("2:5020/1234.5678"), support::FidoAddr{}});
    Browse({KeyF1, KeyF5, KeyF1, KeyRight, KeyF1, KeyTab, KeyDown, KeyF1, KeyEsc, KeyF1});
    ASSERT_EQ(screen.shots().size(), 5u);
    const Shot& open = shot(1);
    ExpectFrame(open, 31, 11, 20, 6);
    EXPECT_EQ(open.Text(32, 11, 17), std::string(3, '\xcd') + " Akalist " + std::string(5, '\xcd'));
    EXPECT_EQ(open.Text(32, 12, 17), " 2:5020/1234.567 ");
    // The address needs 16 characters, but the last column goes to a marker that more text
    // follows, so the final 8 is hidden.
    EXPECT_EQ(open.Text(32, 13, 17), " 2:5020/1234.567\x10");
    EXPECT_EQ(open.Text(32, 14, 17), std::string(17, ' '));
    EXPECT_EQ(open.Text(33, 15, 3), "[1]");
    EXPECT_EQ(shot(2).Text(32, 12, 17), "\x11:5020/1234.567  ");
    EXPECT_EQ(shot(3).Text(32, 12, 17), " 2:5020/1234.567 ");
    EXPECT_EQ(shot(3).Text(33, 15, 3), "[2]");
    EXPECT_EQ(shot(4).cells, shot(0).cells);
}

TEST_F(PopupTest, ThirtyAkasScroll) {
    std::vector<support::FidoAddr> akas;
    for (int i = 1; i <= 30; ++i)
        akas.push_back(support::ParseAddr(support::ShortString("2:5020/" + std::to_string(i))));
    store.SetAkas(session, akas);
    Browse({KeyF5, KeyF1, KeyPgDn, KeyF1, KeyPgUp, KeyF1, KeyEsc});
    ASSERT_EQ(screen.shots().size(), 3u);
    ExpectFrame(shot(0), 31, 3, 20, 22);
    EXPECT_EQ(shot(0).Char(48, 3), 0xCD);
    EXPECT_EQ(shot(0).Char(48, 23), 0x19);
    // PgDn stops at the last entry, 11 entries scrolled; PgUp goes back by 18.
    EXPECT_EQ(shot(1).Text(33, 23, 4), "[30]");
    EXPECT_EQ(shot(1).Text(32, 4, 10), " 2:5020/12");
    EXPECT_EQ(shot(1).Char(48, 3), 0x18);
    EXPECT_EQ(shot(1).Char(48, 23), 0xCD);
    EXPECT_EQ(shot(2).Text(33, 23, 4), "[12]");
    // The blank after the 1 matters: without it, addresses such as 2:5020/12 would match too.
    EXPECT_EQ(shot(2).Text(32, 4, 10), " 2:5020/1 ");
    EXPECT_EQ(shot(2).Char(48, 3), 0xCD);
}

TEST_F(PopupTest, EmptyListsSoundTheToneOnly) {
    Browse({KeyF1, KeyF3, KeyF4, KeyF5, KeyF1});
    ASSERT_EQ(screen.shots().size(), 2u);
    EXPECT_EQ(shot(1).cells, shot(0).cells);
    // One tone for each of F3, F4 and F5, as the session has no files and no AKAs.
    const std::vector<platform::HeadlessTone> tones(3, platform::HeadlessTone{400, 30});
    EXPECT_EQ(screen.backend().tones(), tones);
}

TEST_F(PopupTest, OtherKeysAreDroppedInsideTheWindow) {
    store.SetReceived(session, Files{{"A.ZIP", 1}, {"B.ZIP", 2}});
    // Enter, F3 and F6 all do something in the list, so a key that got through would show on the
    // screen. Left at origin 1 and Up on the first entry have nowhere to go and must change
    // nothing either.
    Browse({KeyF3, KeyF1, KeyEnter, KeyF3, KeyF6, static_cast<KeyCode>('q'), KeyLeft, KeyUp, KeyF1, KeyEsc});
    ASSERT_EQ(screen.shots().size(), 2u);
    EXPECT_EQ(shot(1).cells, shot(0).cells);
    EXPECT_TRUE(screen.backend().tones().empty());
}

}  // namespace
