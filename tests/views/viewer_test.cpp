// The log text viewer through its real windows on a headless screen, with
// scripted keys and screen snapshots (F1), and its line-start index.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures.h"
#include "log/keywords.h"
#include "log/loader.h"
#include "views/browser.h"
#include "views/lineindex.h"
#include "views/viewer.h"

namespace {

using tui::KeyCode;
using Shot = viewsfixture::Screen::Shot;

// Screen rows of the viewer window: interior row r is screen row r + 2, the
// bottom border is screen row 24; interior column c is screen column c + 1.
constexpr int BorderRow = 24;

// "line 0001 ..." texts, one per line, CR LF after each.
std::string NumberedLog(int lines, const std::string& extra = " text of the log") {
    std::string text;
    char number[16];
    for (int i = 1; i <= lines; ++i) {
        std::snprintf(number, sizeof number, "%04d", i);
        text += "line ";
        text += number;
        text += extra;
        text += "\r\n";
    }
    return text;
}

// Offset of the start of line n (from 0) of a text with CR LF line ends.
std::int32_t StartOfLine(const std::string& text, int n) {
    std::size_t offset = 0;
    for (int i = 0; i < n; ++i) offset = text.find("\r\n", offset) + 2;
    return static_cast<std::int32_t>(offset);
}

class ViewerTest : public ::testing::Test {
protected:
    viewsfixture::Screen screen;
    viewsfixture::ModelStore store;

    void SetUp() override {
        views::ForgetLineIndexes();
        views::SearchText = support::ShortString();
        views::Browser.FileNumber = 1;
        views::Browser.FileCount = 1;
        views::Browser.StatusWindow = screen.statusWindow();
    }
    void TearDown() override { views::ForgetLineIndexes(); }

    logmodel::LogFileRec& LoadText(int number, const std::string& text, const std::string& name = "TEST.LOG") {
        logmodel::LogFileRec& file = store.File(number, name);
        store.SetText(file, text);
        return file;
    }

    // A session over lines first to last (from 0, inclusive) of file 1.
    static logmodel::SessionRec Session(const std::string& text, int first, int last) {
        logmodel::SessionRec session;
        session.TextStart = StartOfLine(text, first);
        session.TextLength = StartOfLine(text, last + 1) - session.TextStart;
        session.FirstLine = static_cast<std::uint32_t>(first);
        return session;
    }

    KeyCode ViewSession(const logmodel::SessionRec& session) {
        return views::ViewLogText(static_cast<std::uint32_t>(session.TextStart),
                                  static_cast<std::uint32_t>(session.TextLength), session.FirstLine, true, {});
    }
    KeyCode ViewFile() {
        const logmodel::LogFileRec& file =
            logmodel::LogFileTable[static_cast<std::size_t>(views::Browser.FileNumber - 1)];
        return views::ViewLogText(0, static_cast<std::uint32_t>(file.BufferSize), 0, false, file.FileName);
    }

    void Keys(std::initializer_list<std::uint16_t> codes) { screen.Keys(codes); }
    void Type(std::string_view text) { screen.backend().PushText(text); }
    void Snap() { screen.Snapshot(); }
    const Shot& ShotAt(std::size_t n) const { return screen.shots().at(n); }

    // Interior text of window row r (count cells from interior column 1).
    static std::string Row(const Shot& shot, int r, int count = 20) { return shot.Text(2, r + 2, count); }
    // The highlighted window row (its cells on the bar's cyan background), 0 for none.
    static int HighlightRow(const Shot& shot) {
        int found = 0;
        for (int r = 1; r <= views::ViewerHeight; ++r) {
            if ((shot.Attr(2, r + 2) & 0x70) == 0x30) {
                if (found != 0) return -1;
                found = r;
            }
        }
        return found;
    }
    // The number in brackets at the start of the bottom border.
    static std::string BorderNumber(const Shot& shot) {
        const std::string border = shot.Text(3, BorderRow, 20);
        const auto close = border.find(']');
        if (border.empty() || border[0] != '[' || close == std::string::npos) return "?" + border;
        return border.substr(1, close - 1);
    }
    static std::string StatusLine(const Shot& shot) { return shot.Text(1, 25, 80); }
    static bool ShowsNotFound(const Shot& shot) { return shot.Whole().Shows("Searched string not found"); }
};

TEST_F(ViewerTest, SessionOpensOnItsFirstLineInItsOwnColour) {
    const std::string text = NumberedLog(60);
    LoadText(1, text);
    Snap();
    Keys({tui::KeyEsc});
    EXPECT_EQ(ViewSession(Session(text, 20, 29)), tui::KeyEsc);

    const Shot& shot = ShotAt(0);
    EXPECT_EQ(Row(shot, 1), "line 0021 text of th");
    EXPECT_EQ(Row(shot, 21), "line 0041 text of th");
    EXPECT_EQ(HighlightRow(shot), 1);
    EXPECT_EQ(BorderNumber(shot), "21");
    const std::uint8_t inside = tui::PaletteTable[tui::PalPanel][7];
    const std::uint8_t outside = tui::PaletteTable[tui::PalPanel][3];
    ASSERT_NE(inside, outside);
    for (int r = 2; r <= 10; ++r) EXPECT_EQ(shot.Attr(3, r + 2), inside) << "row " << r;
    for (int r = 11; r <= 21; ++r) EXPECT_EQ(shot.Attr(3, r + 2), outside) << "row " << r;
    EXPECT_NE(StatusLine(shot).find("Search in section"), std::string::npos);
    // The bar colour is set while the viewer is open and put back after it.
    EXPECT_EQ(tui::PaletteTable[tui::PalPanel][4], 0x71);
}

TEST_F(ViewerTest, SessionLinesBeforeTheSessionUseTheOtherColour) {
    const std::string text = NumberedLog(60);
    LoadText(1, text);
    // Scroll up two lines so that lines before the session show.
    Keys({tui::KeyUp, tui::KeyUp});
    Snap();
    Keys({tui::KeyEsc});
    ViewSession(Session(text, 20, 29));
    const Shot& shot = ShotAt(0);
    EXPECT_EQ(Row(shot, 1), "line 0019 text of th");
    EXPECT_EQ(HighlightRow(shot), 1);
    EXPECT_EQ(shot.Attr(3, 4), tui::PaletteTable[tui::PalPanel][3]);  // line 20: before the session
    EXPECT_EQ(shot.Attr(3, 5), tui::PaletteTable[tui::PalPanel][7]);  // line 21: its first line
}

TEST_F(ViewerTest, OriginRightAndTab) {
    const std::string text = NumberedLog(100);
    LoadText(1, text);
    Keys({tui::KeyRight});
    Snap();  // 0: origin 2
    Keys({tui::KeyDown, tui::KeyDown, tui::KeyPgDn, tui::KeyTab});
    Snap();  // 1: origin 1 again, position kept
    Keys({tui::KeyTab});
    Snap();  // 2: the session's first line back at the top, highlighted
    Keys({tui::KeyLeft, tui::KeyTab});
    Snap();  // 3: Left at origin 1 and Tab at the origin change nothing visible
    Keys({tui::KeyEsc});
    ViewSession(Session(text, 20, 29));

    EXPECT_EQ(ShotAt(0).Char(2, 3), 0x11);
    EXPECT_EQ(Row(ShotAt(0), 1).substr(1, 8), "ne 0021 ");
    EXPECT_EQ(Row(ShotAt(1), 1), "line 0041 text of th");
    EXPECT_EQ(HighlightRow(ShotAt(1)), 3);
    EXPECT_EQ(BorderNumber(ShotAt(1)), "43");
    EXPECT_EQ(Row(ShotAt(2), 1), "line 0021 text of th");
    EXPECT_EQ(HighlightRow(ShotAt(2)), 1);
    EXPECT_EQ(Row(ShotAt(3), 1), "line 0021 text of th");
    EXPECT_EQ(HighlightRow(ShotAt(3)), 1);
}

TEST_F(ViewerTest, OriginStopsAt175) {
    std::string line(200, 'a');
    for (int i = 0; i < 200; ++i) line[static_cast<std::size_t>(i)] = static_cast<char>('A' + i % 26);
    LoadText(1, line + "\r\n");
    for (int i = 0; i < 180; ++i) Keys({tui::KeyRight});
    Snap();
    Keys({tui::KeyEsc});
    ViewFile();
    // Origin 175 shows the triangle, then the line from character 176 on.
    EXPECT_EQ(ShotAt(0).Char(2, 3), 0x11);
    EXPECT_EQ(Row(ShotAt(0), 1, 30).substr(1, 25), line.substr(175, 25));
}

// F7 with an empty search text opens the editor at once; Enter ends the
// edit and Ctrl-Enter starts the search.
TEST_F(ViewerTest, HitNearTheEndOfAHundredLineLog) {
    std::string text = NumberedLog(100);
    text.replace(static_cast<std::size_t>(StartOfLine(text, 94)) + 10, 4, "NEEDLE");
    LoadText(1, text);
    Keys({tui::KeyF7});
    Type("needle");
    Keys({tui::KeyEnter, tui::KeyCtrlEnter});
    Snap();  // 0: the hit
    Keys({tui::KeyEsc});
    Snap();  // 1: back in the viewer
    Keys({tui::KeyEsc});
    ViewFile();

    EXPECT_EQ(Row(ShotAt(0), 1), "line 0080 text of th");
    EXPECT_EQ(HighlightRow(ShotAt(0)), 16);
    EXPECT_EQ(Row(ShotAt(0), 16), "line 0095 NEEDLE of ");
    EXPECT_NE(StatusLine(ShotAt(0)).find("Find: needle"), std::string::npos);
    EXPECT_NE(StatusLine(ShotAt(0)).find("Repeat"), std::string::npos);
    EXPECT_EQ(HighlightRow(ShotAt(1)), 16);
    EXPECT_EQ(BorderNumber(ShotAt(1)), "95");
    EXPECT_NE(StatusLine(ShotAt(1)).find("Exit"), std::string::npos);
    EXPECT_EQ(views::SearchText, "needle");
}

TEST_F(ViewerTest, HitInATenLineLogKeepsTheFirstLineOnTop) {
    std::string text = NumberedLog(10);
    text.replace(static_cast<std::size_t>(StartOfLine(text, 6)) + 10, 4, "Mark");
    LoadText(1, text);
    views::SearchText = "MARK";
    Keys({tui::KeyF7, tui::KeyCtrlEnter});
    Snap();  // 0: the hit
    Keys({tui::KeyEsc});
    Snap();  // 1: the search ended: the border follows
    Keys({tui::KeyEsc});
    ViewFile();
    EXPECT_EQ(Row(ShotAt(0), 1), "line 0001 text of th");
    EXPECT_EQ(HighlightRow(ShotAt(0)), 7);
    EXPECT_EQ(Row(ShotAt(0), 7), "line 0007 Mark of th");
    EXPECT_EQ(HighlightRow(ShotAt(1)), 7);
    EXPECT_EQ(BorderNumber(ShotAt(1)), "7");
}

TEST_F(ViewerTest, CtrlEnterRepeatsOnLaterLinesThenReportsNotFound) {
    std::string text = NumberedLog(60);
    for (int line : {4, 11, 39}) text.replace(static_cast<std::size_t>(StartOfLine(text, line)) + 10, 4, "hit hit");
    LoadText(1, text);
    views::SearchText = "HIT";
    Keys({tui::KeyF7, tui::KeyCtrlEnter});
    Snap();  // 0: line 5
    Keys({tui::KeyCtrlEnter});
    Snap();  // 1: line 12, not the second hit on line 5
    Keys({tui::KeyCtrlEnter});
    Snap();  // 2: line 40
    Keys({tui::KeyCtrlEnter});
    Snap();  // 3: the not-found box
    Keys({tui::KeyEnter});
    Snap();  // 4: the box closed, the highlight on the last hit
    Keys({tui::KeyEsc});
    ViewFile();

    EXPECT_EQ(HighlightRow(ShotAt(0)), 1);
    EXPECT_EQ(Row(ShotAt(0), 1), "line 0005 hit hit of");
    EXPECT_EQ(HighlightRow(ShotAt(1)), 1);
    EXPECT_EQ(Row(ShotAt(1), 1), "line 0012 hit hit of");
    EXPECT_EQ(Row(ShotAt(2), 1), "line 0040 hit hit of");
    EXPECT_EQ(HighlightRow(ShotAt(2)), 1);
    EXPECT_FALSE(ShowsNotFound(ShotAt(2)));
    EXPECT_TRUE(ShowsNotFound(ShotAt(3)));
    EXPECT_NE(StatusLine(ShotAt(3)).find("Find: HIT"), std::string::npos);
    EXPECT_FALSE(ShowsNotFound(ShotAt(4)));
    EXPECT_EQ(Row(ShotAt(4), 1), "line 0040 hit hit of");
    EXPECT_EQ(HighlightRow(ShotAt(4)), 1);
    EXPECT_EQ(BorderNumber(ShotAt(4)), "40");
}

TEST_F(ViewerTest, AltF7SearchesOnlyTheSession) {
    std::string text = NumberedLog(60);
    text.replace(static_cast<std::size_t>(StartOfLine(text, 50)) + 10, 4, "Remote");
    LoadText(1, text);
    views::SearchText = "remote";
    Keys({tui::KeyAltF7, tui::KeyCtrlEnter});
    Snap();  // 0: not found in lines 21 to 30
    Keys({tui::KeyEnter, tui::KeyF7, tui::KeyCtrlEnter});
    Snap();  // 1: F7 finds it on line 51
    Keys({tui::KeyEsc});
    Snap();  // 2: after the search
    Keys({tui::KeyEsc});
    ViewSession(Session(text, 20, 29));
    EXPECT_TRUE(ShowsNotFound(ShotAt(0)));
    EXPECT_EQ(HighlightRow(ShotAt(1)), 12);
    EXPECT_EQ(Row(ShotAt(1), 12), "line 0051 Remote of ");
    EXPECT_EQ(BorderNumber(ShotAt(2)), "51");
}

TEST_F(ViewerTest, SearchFoldsOnlyAsciiLetters) {
    struct Case {
        const char* needle;
        int line;  // 1-based line of the hit, 0 for not found
    };
    const Case cases[] = {
        {"caf\x82", 3},                // the accented byte matches itself
        {"CAF\x82", 3},                // ASCII letters fold, the accented byte is kept
        {"caf\x90", 0},                // its capital is another byte
        {"zone", 5},    {"`HOME", 0},  // '`' is not a letter: it does not fold to '@'
        {"@HOME", 5},
    };
    std::string text = NumberedLog(6);
    text.replace(static_cast<std::size_t>(StartOfLine(text, 2)) + 10, 4, "Caf\x82");
    text.replace(static_cast<std::size_t>(StartOfLine(text, 4)) + 10, 4, "ZONE @home");
    LoadText(1, text);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle);
        views::SearchText = c.needle;
        const std::size_t base = screen.shots().size();
        // Start at line 1 each time; a hit ends with Esc, the box with Enter.
        Keys({tui::KeyHome, tui::KeyF7, tui::KeyCtrlEnter});
        Snap();
        screen.backend().PushKey(static_cast<std::uint16_t>(c.line == 0 ? tui::KeyEnter : tui::KeyEsc));
        Snap();
        Keys({tui::KeyEsc});
        ViewFile();
        ASSERT_EQ(screen.shots().size(), base + 2);
        EXPECT_EQ(ShowsNotFound(ShotAt(base)), c.line == 0);
        EXPECT_EQ(BorderNumber(ShotAt(base + 1)), std::to_string(c.line == 0 ? 1 : c.line));
    }
}

TEST_F(ViewerTest, EmptySearchTextAndEmptyFileGiveNotFound) {
    LoadText(1, "");
    Snap();  // 0: 21 empty rows
    Keys({tui::KeyF7});
    Snap();  // 1: the editor opened at once
    Keys({tui::KeyEnter, tui::KeyCtrlEnter});
    Snap();  // 2: empty text: not found
    Keys({tui::KeyEnter, tui::KeyF7});
    Type("x");
    Keys({tui::KeyEnter, tui::KeyEsc, tui::KeyF7});
    Snap();  // 3: F7 with a text: the box without the editor
    Keys({tui::KeyCtrlEnter});
    Snap();  // 4: nothing in an empty file
    Keys({tui::KeyEnter, tui::KeyEsc});
    ViewFile();
    for (int r = 1; r <= views::ViewerHeight; ++r) EXPECT_EQ(Row(ShotAt(0), r, 78), std::string(78, ' '));
    EXPECT_EQ(BorderNumber(ShotAt(0)), "1");
    EXPECT_NE(StatusLine(ShotAt(1)).find("Start search"), std::string::npos);
    EXPECT_TRUE(ShowsNotFound(ShotAt(2)));
    EXPECT_NE(ShotAt(3).Text(17, 12, 10).find("Find:  x"), std::string::npos);
    EXPECT_TRUE(ShowsNotFound(ShotAt(4)));
}

TEST_F(ViewerTest, EscInTheFindBoxKeepsThePosition) {
    const std::string text = NumberedLog(60);
    LoadText(1, text);
    views::SearchText = "line 0050";
    Keys({tui::KeyDown, tui::KeyF7, tui::KeyEsc});
    Snap();
    Keys({tui::KeyEsc});
    ViewSession(Session(text, 20, 29));
    EXPECT_EQ(HighlightRow(ShotAt(0)), 2);
    EXPECT_EQ(Row(ShotAt(0), 1), "line 0021 text of th");
    EXPECT_NE(StatusLine(ShotAt(0)).find("Search in section"), std::string::npos);
}

TEST_F(ViewerTest, SearchTextIsKeptFromOneViewerToTheNext) {
    const std::string text = NumberedLog(30);
    LoadText(1, text);
    Keys({tui::KeyF7});
    Type("0025");
    Keys({tui::KeyEnter, tui::KeyEsc, tui::KeyEsc});
    ViewFile();
    // The next viewer's F7 shows the kept text and needs no editing.
    Keys({tui::KeyF7, tui::KeyCtrlEnter, tui::KeyEsc});
    Snap();
    Keys({tui::KeyEsc});
    ViewSession(Session(text, 0, 3));
    EXPECT_EQ(views::SearchText, "0025");
    EXPECT_EQ(BorderNumber(ShotAt(0)), "25");
}

TEST_F(ViewerTest, FileKeysDoNothingInSessionModeOrWithOneFile) {
    const std::string text = NumberedLog(30);
    LoadText(1, text);
    LoadText(2, text, "OTHER.LOG");
    views::Browser.FileCount = 2;
    Keys({tui::KeyF6, tui::KeyShiftF6, tui::KeyEsc});
    EXPECT_EQ(ViewSession(Session(text, 2, 3)), tui::KeyEsc);
    views::Browser.FileCount = 1;
    Keys({tui::KeyF6, tui::KeyShiftF6, tui::KeyEsc});
    EXPECT_EQ(ViewFile(), tui::KeyEsc);
    EXPECT_EQ(views::Browser.FileNumber, 1);
    EXPECT_TRUE(screen.backend().tones().empty());
}

TEST_F(ViewerTest, WholeFilePositionsAreKeptOverF6AndShiftF6) {
    LoadText(1, NumberedLog(80), "FIRST.LOG");
    LoadText(2, NumberedLog(10), "SECOND.LOG");
    LoadText(3, NumberedLog(5), "THIRD.LOG");
    views::Browser.FileCount = 3;
    Keys({tui::KeyPgDn, tui::KeyDown, tui::KeyDown, tui::KeyRight, tui::KeyRight});
    Snap();  // 0: file 1 moved
    Keys({tui::KeyF6});
    EXPECT_EQ(ViewFile(), tui::KeyF6);
    EXPECT_EQ(views::Browser.FileNumber, 2);
    Keys({tui::KeyDown, tui::KeyShiftF6});
    EXPECT_EQ(ViewFile(), tui::KeyShiftF6);
    EXPECT_EQ(views::Browser.FileNumber, 1);
    Snap();  // 1: file 1 again, as it was left
    Keys({tui::KeyShiftF6});
    EXPECT_EQ(ViewFile(), tui::KeyShiftF6);
    EXPECT_EQ(views::Browser.FileNumber, 3);  // the last before the first
    Snap();                                   // 2: file 3, new
    Keys({tui::KeyF6});
    EXPECT_EQ(ViewFile(), tui::KeyF6);
    EXPECT_EQ(views::Browser.FileNumber, 1);  // the first after the last
    Keys({tui::KeyShiftF6});
    ViewFile();
    Snap();  // 3: file 3 as left
    Keys({tui::KeyF6});
    ViewFile();
    Snap();  // 4: file 1 again
    Keys({tui::KeyEsc});
    ViewFile();

    const Shot& moved = ShotAt(0);
    EXPECT_NE(moved.Text(1, 2, 80).find(" FIRST.LOG "), std::string::npos);
    EXPECT_EQ(HighlightRow(moved), 3);
    EXPECT_EQ(BorderNumber(moved), "23");
    EXPECT_EQ(moved.Char(2, 3), 0x11);
    // Whole-file mode draws every line in one colour, the marker in its own.
    EXPECT_EQ(moved.Attr(3, 3), tui::PaletteTable[tui::PalPanel][2]);
    EXPECT_EQ(moved.Attr(2, 3), tui::PaletteTable[tui::PalPanel][7]);
    EXPECT_NE(StatusLine(moved).find("Exit"), std::string::npos);
    for (const Shot* back : {&ShotAt(1), &ShotAt(4)}) {
        EXPECT_EQ(back->cells, moved.cells);
    }
    EXPECT_EQ(HighlightRow(ShotAt(2)), 1);
    EXPECT_EQ(BorderNumber(ShotAt(2)), "1");
    EXPECT_NE(ShotAt(2).Text(1, 2, 80).find(" THIRD.LOG "), std::string::npos);
    EXPECT_EQ(ShotAt(3).cells, ShotAt(2).cells);
    const logmodel::LogFileRec& first = logmodel::LogFileTable[0];
    EXPECT_EQ(first.ListTop, 20u);
    EXPECT_EQ(first.ListRow, 3u);
    EXPECT_EQ(first.ListOrigin, 3u);
}

// Lines past the 16-bit range keep their real numbers.
TEST_F(ViewerTest, LargeLogShowsRealLineNumbers) {
    std::string text;
    text.reserve(50000 * 8);
    for (int i = 1; i <= 50000; ++i) text += "L" + std::to_string(i) + "\r\n";
    LoadText(1, text);
    views::SearchText = "L49990";
    Keys({tui::KeyEnd});
    Snap();  // 0: the last line
    Keys({tui::KeyF7, tui::KeyCtrlEnter, tui::KeyEsc});
    Snap();  // 1: after the hit
    Keys({tui::KeyEsc});
    ViewSession(Session(text, 40000, 40001));
    EXPECT_EQ(BorderNumber(ShotAt(0)), "50000");
    EXPECT_EQ(Row(ShotAt(0), 21, 6), "L50000");
    EXPECT_EQ(Row(ShotAt(1), 1, 7), "L49980 ");
    EXPECT_EQ(HighlightRow(ShotAt(1)), 11);
    EXPECT_EQ(BorderNumber(ShotAt(1)), "49990");
}

// A hit on a last line without CR LF: it lies one past the lines the
// highlight can reach; the highlight stays inside the window.
TEST_F(ViewerTest, HitOnTheLastLineWithoutAnEnd) {
    LoadText(1, NumberedLog(30) + "tail end");
    views::SearchText = "tail";
    Keys({tui::KeyF7, tui::KeyCtrlEnter, tui::KeyEsc});
    Snap();
    Keys({tui::KeyEsc});
    ViewFile();
    EXPECT_EQ(HighlightRow(ShotAt(0)), 21);
    EXPECT_EQ(Row(ShotAt(0), 21, 8), "tail end");
    EXPECT_EQ(BorderNumber(ShotAt(0)), "31");
}

// A hit after a lone LF inside a line highlights the line that holds it.
TEST_F(ViewerTest, HitAfterALoneLineFeed) {
    LoadText(1, "first\r\nsecond\nhalf\r\nthird\r\nfourth\r\n");
    views::SearchText = "half";
    Keys({tui::KeyF7, tui::KeyCtrlEnter});
    Snap();
    Keys({tui::KeyCtrlEnter});
    Snap();  // 1: nothing on later lines
    Keys({tui::KeyEnter});
    Snap();  // 2: the highlight stays on the hit's line
    Keys({tui::KeyEsc});
    ViewFile();
    EXPECT_EQ(HighlightRow(ShotAt(0)), 2);
    EXPECT_TRUE(ShowsNotFound(ShotAt(1)));
    EXPECT_EQ(HighlightRow(ShotAt(2)), 2);
    EXPECT_EQ(BorderNumber(ShotAt(2)), "2");
}

TEST_F(ViewerTest, WholeFileThroughTheBrowser) {
    LoadText(1, NumberedLog(40), "ONE.LOG");
    LoadText(2, NumberedLog(40), "TWO.LOG");
    Keys({tui::KeyDown, tui::KeyDown, tui::KeyF6});  // file 1: line 3
    Keys({tui::KeyF6});                              // file 2 untouched
    Snap();                                          // 0: file 1 again
    Keys({tui::KeyEsc});
    screen.Browse(2);
    ASSERT_EQ(screen.shots().size(), 1u);
    EXPECT_NE(ShotAt(0).Text(1, 2, 80).find(" ONE.LOG "), std::string::npos);
    EXPECT_EQ(HighlightRow(ShotAt(0)), 3);
    EXPECT_EQ(BorderNumber(ShotAt(0)), "3");
}

// Steps the line cursor over the text and checks every line of the index
// against it and every line text against the log model's.
void ExpectIndexAgrees(const std::string& text) {
    views::LineIndex index;
    const auto size = static_cast<std::int32_t>(text.size());
    index.Build(text.data(), size);
    std::int32_t offset = 0;
    std::uint32_t counter = 0;
    std::int64_t line = 0;
    for (;; ++line) {
        ASSERT_EQ(index.LineStart(line), offset) << "line " << line;
        ASSERT_EQ(index.LineText(offset), logmodel::RestOfLine(text.data(), offset, size, false)) << "line " << line;
        if (offset == size) break;
        const std::int32_t next = logmodel::NextLine(text.data(), offset, size - offset, counter);
        for (std::int32_t b = offset; b < next; ++b) ASSERT_EQ(index.LineAt(b), static_cast<std::uint32_t>(line));
        offset = next;
    }
    EXPECT_EQ(index.Lines(), counter);
    EXPECT_EQ(index.LineStart(line + 1), size);
    EXPECT_EQ(index.LineAt(size), index.Lines());
}

// The index agrees with the line cursor and the line texts of the log
// model on texts with every kind of line end.
TEST(LineIndexTest, AgreesWithTheLineCursorAndLineTexts) {
    const std::string cases[] = {
        "",
        "no line end",
        "a\r\nb\r\n",
        "a\r\nb",
        "lone\rcr\r\nlone\nlf\r\n",
        "lf\nonly\nlines\n",
        "ends with cr\r",
        "\r\n\r\n\r\n",
        "\n\r\n\r\r\n",
        std::string(300, 'x') + "\r\n" + std::string(260, 'y'),
        std::string(300, 'x') + "\n" + "y\r\n",
        std::string(10, 'x') + "\n" + std::string(300, 'z') + "\r" + "w",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(::testing::PrintToString(text));
        ExpectIndexAgrees(text);
    }
}

// Seeded random texts of letters, blanks, CRs and LFs, some with lines
// longer than a short string.
TEST(LineIndexTest, AgreesOnRandomTexts) {
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    const char alphabet[] = {'a', 'B', ' ', '\r', '\n', '\r', '\n'};
    for (int round = 0; round < 300; ++round) {
        std::string text(next() % 700, 'x');
        const std::uint32_t density = 1 + next() % 60;  // one break byte in density bytes
        for (char& c : text) c = next() % density == 0 ? alphabet[3 + next() % 4] : alphabet[next() % 3];
        SCOPED_TRACE(round);
        ExpectIndexAgrees(text);
    }
}

}  // namespace
