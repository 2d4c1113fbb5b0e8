// The session list through the real browser with scripted keys: movement,
// arrows, F2, name origin, colours, file switching and the Dials box.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "fixtures.h"
#include "views/browser.h"

namespace {

using logmodel::ConnectTypes;
using namespace tui;
using Shot = viewsfixture::Screen::Shot;

using viewsfixture::Highlighted;
using viewsfixture::HighlightName;
using viewsfixture::HighlightRow;
using viewsfixture::OpName;

// Session k (from 1) starts on day k of 1970 at 12:34 and is called "Op kkk".
logmodel::LogFileRec& MakeFile(viewsfixture::ModelStore& store, int number, const std::string& name, int sessions,
                               const std::set<int>& apps = {}) {
    logmodel::LogFileRec& file = store.File(number, name);
    for (int k = 1; k <= sessions; ++k) {
        const bool app = apps.count(k) != 0;
        store.AddSession(file, app ? ConnectTypes::ConBbs : ConnectTypes::ConOut, (k - 1) * 86400 + 12 * 3600 + 34 * 60,
                         {app ? "[Application]" : OpName(k)});
    }
    return file;
}

// True when the interiors of the Status, Emsi, Inbound and Outbound boxes are blank.
bool DetailBlank(const Shot& shot) {
    bool blank = true;
    for (int row = 3; row <= 7; ++row) blank = blank && shot.Text(34, row, 46) == std::string(46, ' ');
    for (int row = 10; row <= 15; ++row) blank = blank && shot.Text(34, row, 46) == std::string(46, ' ');
    for (int row = 18; row <= 20; ++row) {
        blank =
            blank && shot.Text(34, row, 22) == std::string(22, ' ') && shot.Text(58, row, 22) == std::string(22, ' ');
    }
    return blank;
}

void Browse(viewsfixture::Screen& screen, int files) { screen.Browse(files); }

TEST(SessionList, PageKeysOverHundredEntries) {
    viewsfixture::ModelStore store;
    MakeFile(store, 1, "HUNDRED.LOG", 100);
    viewsfixture::Screen screen;
    screen.Keys({KeyF1, KeyPgDn, KeyF1, KeyPgDn, KeyF1, KeyPgDn, KeyF1, KeyPgDn, KeyF1, KeyPgUp, KeyF1, KeyHome, KeyF1,
                 KeyEsc});
    Browse(screen, 1);
    const std::pair<int, int> want[] = {{1, 1}, {21, 1}, {41, 1}, {61, 1}, {100, 21}, {80, 21}, {1, 1}};
    ASSERT_EQ(screen.shots().size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(HighlightRow(screen.shots()[i]), want[i].second);
        EXPECT_EQ(HighlightName(screen.shots()[i]), OpName(want[i].first));
    }
    // The first row: stamp from column 3, name from column 19; the bottom
    // border carries the highlighted session's date, centred in brackets.
    const Shot& first = screen.shots()[0];
    EXPECT_EQ(first.Text(3, 3, 22), " 01. Jan 12:34  Op 001");
    EXPECT_EQ(first.Text(9, 24, 14), "[Thu, 01. Jan]");
    EXPECT_EQ(first.Text(2, 2, 30).find(" HUNDRED.LOG "), 8u);
    EXPECT_EQ(screen.shots()[4].Text(9, 24, 14), "[Fri, 10. Apr]");  // day 100
    EXPECT_TRUE(screen.backend().tones().empty());
}

TEST(SessionList, ScrollArrowsWithFiveAndTwentyTwoEntries) {
    {
        viewsfixture::ModelStore store;
        MakeFile(store, 1, "FIVE.LOG", 5);
        viewsfixture::Screen screen;
        screen.Keys({KeyF1, KeyEnd, KeyF1, KeyHome, KeyPgDn, KeyF1, KeyEsc});
        Browse(screen, 1);
        ASSERT_EQ(screen.shots().size(), 3u);
        for (const Shot& shot : screen.shots()) {
            EXPECT_EQ(shot.Char(31, 2), 0xCD);
            EXPECT_EQ(shot.Char(31, 24), 0xCD);
        }
        EXPECT_EQ(HighlightRow(screen.shots()[1]), 5);
        EXPECT_EQ(HighlightName(screen.shots()[2]), OpName(5));
        EXPECT_EQ(screen.shots()[0].Text(19, 8, 6), std::string(6, ' '));  // row 6 is empty
    }
    viewsfixture::ModelStore store;
    MakeFile(store, 1, "TWENTY2.LOG", 22);
    viewsfixture::Screen screen;
    screen.Keys({KeyF1});
    for (int i = 0; i < 20; ++i) screen.Keys({KeyDown});
    screen.Keys({KeyF1, KeyDown, KeyF1, KeyDown, KeyF1, KeyEsc});
    Browse(screen, 1);
    ASSERT_EQ(screen.shots().size(), 4u);
    const auto& shots = screen.shots();
    EXPECT_EQ(shots[0].Char(31, 2), 0xCD);
    EXPECT_EQ(shots[0].Char(31, 24), 0x19);
    EXPECT_EQ(HighlightRow(shots[1]), 21);
    EXPECT_EQ(shots[1].Char(31, 24), 0x19);  // entry 21 in the last row, not scrolled yet
    EXPECT_EQ(HighlightName(shots[2]), OpName(22));
    EXPECT_EQ(shots[2].Char(31, 2), 0x18);
    EXPECT_EQ(shots[2].Char(31, 24), 0xCD);
    EXPECT_EQ(shots[2].Text(19, 3, 6), OpName(2));    // scrolled by one entry
    EXPECT_EQ(shots[3].Text(19, 23, 6), OpName(22));  // Down on the last entry: nothing
    EXPECT_EQ(HighlightRow(shots[3]), 21);
}

TEST(SessionList, ApplicationSessionsShownAndHiddenWithF2) {
    viewsfixture::ModelStore store;
    MakeFile(store, 1, "APPS.LOG", 25, {3, 10, 20});
    viewsfixture::Screen screen;
    screen.Keys({KeyEnd, KeyF1, KeyF2, KeyEnd, KeyF1, KeyF2, KeyF1, KeyEsc});
    Browse(screen, 1);
    ASSERT_EQ(screen.shots().size(), 3u);
    const auto& shots = screen.shots();
    auto status = [](const Shot& shot) { return shot.Text(1, 25, 80); };
    // Hidden: 22 entries; the 22nd is session 25, in the last row after End.
    EXPECT_NE(status(shots[0]).find("F2 Show App"), std::string::npos);
    EXPECT_EQ(HighlightName(shots[0]), OpName(25));
    EXPECT_EQ(shots[0].Text(19, 3, 6), OpName(2));  // top is entry 2: sessions 1, 2 (3 is hidden)
    // Shown: 25 entries, the label reads Hide; End reaches entry 25.
    EXPECT_NE(status(shots[1]).find("F2 Hide App"), std::string::npos);
    EXPECT_EQ(HighlightName(shots[1]), OpName(25));
    EXPECT_EQ(shots[1].Text(19, 23, 6), OpName(25));
    EXPECT_EQ(shots[1].Text(19, 3, 6), "Op 005");  // top 4: sessions 5 on
    // Hidden again: the highlight moves to entry 22, which is session 25 again.
    EXPECT_NE(status(shots[2]).find("F2 Show App"), std::string::npos);
    EXPECT_EQ(HighlightRow(shots[2]), 21);
    EXPECT_EQ(HighlightName(shots[2]), OpName(25));
}

TEST(SessionList, EntryNumberStaysAcrossF2) {
    viewsfixture::ModelStore store;
    MakeFile(store, 1, "APPS.LOG", 6, {2});
    viewsfixture::Screen screen;
    screen.Keys({KeyDown, KeyF1, KeyF2, KeyF1, KeyEsc});  // entry 2 is session 3, then session 2
    Browse(screen, 1);
    ASSERT_EQ(screen.shots().size(), 2u);
    EXPECT_EQ(HighlightName(screen.shots()[0]), OpName(3));
    EXPECT_EQ(HighlightRow(screen.shots()[1]), 2);
    EXPECT_EQ(screen.shots()[1].Text(19, 4, 13), "[Application\x10");  // cut at the border
}

TEST(SessionList, NameColoursAndOrigin) {
    viewsfixture::ModelStore store;
    logmodel::LogFileRec& file = store.File(1, "KINDS.LOG");
    const std::string longName = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    store.AddSession(file, ConnectTypes::ConIn, 0, {longName});
    store.AddSession(file, ConnectTypes::ConOut, 60, {"Outgoing Op"});
    store.AddSession(file, ConnectTypes::ConBbs, 120, {"[Application]"});
    file.ShowApps = true;
    viewsfixture::Screen screen;
    screen.Keys({KeyDown, KeyF1, KeyRight, KeyF1});
    for (int i = 0; i < 45; ++i) screen.Keys({KeyRight});
    screen.Keys({KeyF1, KeyTab, KeyF1, KeyTab, KeyLeft, KeyF1, KeyEsc});
    Browse(screen, 1);
    ASSERT_EQ(screen.shots().size(), 5u);
    const auto& shots = screen.shots();
    const Palette& panel = PaletteTable[PalPanel];
    EXPECT_EQ(shots[0].Attr(19, 3), panel[2]);  // incoming: state 1
    EXPECT_EQ(shots[0].Attr(19, 5), panel[1]);  // application: state 0
    EXPECT_EQ(shots[0].Attr(3, 5), panel[3]);   // stamp: state 2
    EXPECT_EQ(shots[0].Text(19, 3, 12), longName.substr(0, 12));
    EXPECT_EQ(shots[0].Text(19, 5, 13), "[Application\x10");
    // Origin 2: the triangle in column 17 of the window, names from their second character.
    EXPECT_EQ(shots[1].Char(18, 3), 0x11);
    EXPECT_EQ(shots[1].Attr(18, 3), panel[7]);
    EXPECT_EQ(shots[1].Text(19, 3, 5), "bcdef");
    EXPECT_EQ(shots[1].Text(19, 4, 10), "utgoing Op");
    EXPECT_EQ(HighlightName(shots[1]), "utgoing Op");  // highlight kept
    // Origin stops at 40.
    EXPECT_EQ(shots[2].Text(19, 3, 13), longName.substr(39, 12) + "\x10");
    EXPECT_EQ(shots[2].Text(19, 4, 5), "     ");
    // Tab back to origin 1; a second Tab and a Left at origin 1 change nothing.
    EXPECT_EQ(shots[3].Text(17, 3, 14), "  " + longName.substr(0, 12));
    EXPECT_EQ(shots[4].Text(1, 1, 80 * 25), shots[3].Text(1, 1, 80 * 25));
    // The status line of the list.
    EXPECT_EQ(shots[0].Text(1, 25, 80),
              " \x19\x18\x1b\x1a Scroll  Enter View  F2 Hide App  F3 In  F4 Out  F5 Aka  F6 Next"
              "  Esc Exit ");
}

TEST(SessionList, EachFileKeepsItsPositionAcrossF6) {
    viewsfixture::ModelStore store;
    logmodel::LogFileRec& one = MakeFile(store, 1, "ONE.LOG", 30, {7, 8});
    one.DialCount = 1234;
    one.FailedDials = 7;
    MakeFile(store, 2, "TWO.LOG", 5);
    MakeFile(store, 3, "THREE.LOG", 4);
    viewsfixture::Screen screen;
    screen.Keys({KeyF2, KeyEnd, KeyRight, KeyF1,  // file 1: all 30, entry 30, origin 2
                 KeyF6, KeyDown, KeyDown, KeyF1,  // file 2: entry 3
                 KeyF6, KeyF1,                    // file 3
                 KeyF6, KeyF1,                    // back to file 1
                 KeyShiftF6, KeyF1,               // the last before the first
                 KeyShiftF6, KeyF1, KeyEsc});     // file 2 again
    Browse(screen, 3);
    ASSERT_EQ(screen.shots().size(), 6u);
    const auto& shots = screen.shots();
    auto title = [](const Shot& shot) { return shot.Text(2, 2, 30); };
    auto dials = [](const Shot& shot) { return shot.Text(35, 23, 45); };
    EXPECT_NE(title(shots[0]).find(" ONE.LOG "), std::string::npos);
    EXPECT_EQ(dials(shots[0]).substr(0, 13), "Total:  1.234");
    EXPECT_EQ(dials(shots[0]).substr(24, 9), "Failed: 7");
    EXPECT_NE(title(shots[1]).find(" TWO.LOG "), std::string::npos);
    EXPECT_EQ(title(shots[1]).find("ONE"), std::string::npos);
    EXPECT_EQ(dials(shots[1]), "Total:  0" + std::string(15, ' ') + "Failed: 0" + std::string(12, ' '));
    EXPECT_NE(title(shots[2]).find(" THREE.LOG "), std::string::npos);
    // File 1 as it was left: apps shown, entry 30 in row 21, origin 2.
    EXPECT_NE(title(shots[3]).find(" ONE.LOG "), std::string::npos);
    EXPECT_EQ(title(shots[3]).find("THREE"), std::string::npos);
    EXPECT_EQ(HighlightRow(shots[3]), 21);
    EXPECT_EQ(HighlightName(shots[3]), "p 030");
    EXPECT_EQ(shots[3].Char(18, 23), 0x11);
    EXPECT_NE(shots[3].Text(1, 25, 80).find("F2 Hide App"), std::string::npos);
    EXPECT_EQ(dials(shots[3]).substr(24, 9), "Failed: 7");
    EXPECT_NE(title(shots[4]).find(" THREE.LOG "), std::string::npos);
    EXPECT_NE(shots[4].Text(1, 25, 80).find("F2 Show App"), std::string::npos);
    EXPECT_NE(title(shots[5]).find(" TWO.LOG "), std::string::npos);
    EXPECT_EQ(HighlightName(shots[5]), OpName(3));
    // Saved into the records.
    EXPECT_TRUE(one.ShowApps);
    EXPECT_EQ(one.ListTop, 9u);
    EXPECT_EQ(one.ListRow, 21);
    EXPECT_EQ(one.ListOrigin, 2);
}

TEST(SessionList, OneFileIgnoresF6) {
    viewsfixture::ModelStore store;
    MakeFile(store, 1, "ONE.LOG", 3);
    viewsfixture::Screen screen;
    screen.Keys({KeyDown, KeyF1, KeyF6, KeyShiftF6, KeyF7, KeyAltF7, static_cast<KeyCode>('x'), KeyF1, KeyEsc});
    Browse(screen, 1);
    ASSERT_EQ(screen.shots().size(), 2u);
    EXPECT_EQ(screen.shots()[0].cells, screen.shots()[1].cells);
    EXPECT_TRUE(screen.backend().tones().empty());
}

TEST(SessionList, AllApplicationsFileWithAppsHidden) {
    viewsfixture::ModelStore store;
    MakeFile(store, 1, "BBS.LOG", 3, {1, 2, 3});
    viewsfixture::Screen screen;
    screen.Keys({KeyF1, KeyEnter, KeyF3, KeyF4, KeyF5, KeyDown, KeyEnd, KeyF1, KeyF2, KeyF1, KeyF2, KeyF1, KeyEsc});
    Browse(screen, 1);
    ASSERT_EQ(screen.shots().size(), 4u);
    const auto& shots = screen.shots();
    const Shot& empty = shots[0];
    EXPECT_EQ(HighlightRow(empty), 0 + 1);  // the bar stands on the empty first row
    for (int r = 1; r <= 21; ++r) EXPECT_EQ(empty.Text(3, 2 + r, 29), std::string(29, ' ')) << r;
    EXPECT_EQ(empty.Text(2, 24, 30), std::string(13, '\xcd') + "[]" + std::string(15, '\xcd'));
    EXPECT_TRUE(DetailBlank(empty));
    const std::vector<platform::HeadlessTone> tones(4, platform::HeadlessTone{400, 30});
    EXPECT_EQ(screen.backend().tones(), tones);
    EXPECT_EQ(shots[1].cells, empty.cells);
    // F2 still shows the applications.
    EXPECT_EQ(shots[2].Text(19, 3, 13), "[Application\x10");
    EXPECT_EQ(shots[2].Text(35, 4, 8), "Appl:   ");
    EXPECT_EQ(shots[2].Text(9, 24, 14), "[Thu, 01. Jan]");
    // Hidden again: blank as before.
    EXPECT_EQ(shots[3].Text(2, 24, 30), empty.Text(2, 24, 30));
    EXPECT_TRUE(DetailBlank(shots[3]));
}

}  // namespace

namespace {

TEST(SessionList, FilesWithoutSessionsOpenInTheViewer) {
    viewsfixture::ModelStore store;
    logmodel::LogFileRec& empty = store.File(1, "EMPTY.LOG");
    store.SetText(empty, "line one\r\nline two\r\n");
    logmodel::LogFileRec& two = MakeFile(store, 2, "TWO.LOG", 2);
    store.SetText(two, "a\r\nb\r\nSESSION LINE\r\nd\r\n");
    two.Sessions[0].TextStart = 6;
    two.Sessions[0].TextLength = 14;
    two.Sessions[0].FirstLine = 2;
    viewsfixture::Screen screen;
    screen.Keys({KeyF1, KeyF6, KeyF1, KeyEnter, KeyF1, KeyEsc, KeyF1, KeyShiftF6, KeyF1, KeyEsc});
    Browse(screen, 2);
    ASSERT_EQ(screen.shots().size(), 5u);
    const auto& shots = screen.shots();
    EXPECT_NE(shots[0].Text(2, 2, 78).find(" EMPTY.LOG "), std::string::npos);
    EXPECT_EQ(shots[0].Text(2, 3, 8), "line one");
    EXPECT_NE(shots[1].Text(2, 2, 30).find(" TWO.LOG "), std::string::npos);
    EXPECT_EQ(HighlightName(shots[1]), OpName(1));
    EXPECT_EQ(shots[2].Text(2, 3, 12), "SESSION LINE");  // the session's first line on top
    EXPECT_EQ(shots[3].cells, shots[1].cells);           // the list as it was, status line included
    EXPECT_NE(shots[4].Text(2, 2, 78).find(" EMPTY.LOG "), std::string::npos);
}

TEST(SessionList, NoFileGivenShowsAnEmptyViewer) {
    viewsfixture::ModelStore store;
    store.File(1, "");
    viewsfixture::Screen screen;
    screen.Keys({KeyF6, KeyShiftF6, KeyF1, KeyEsc});
    Browse(screen, 0);
    ASSERT_EQ(screen.shots().size(), 1u);
    EXPECT_EQ(screen.shots()[0].Text(2, 2, 77), std::string(77, '\xcd'));  // no title
    EXPECT_EQ(screen.shots()[0].Text(3, 24, 3), "[1]");
    EXPECT_EQ(views::Browser.FileNumber, 1);
}

}  // namespace
