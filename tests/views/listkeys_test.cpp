// The list's filter, go-to and copy keys and the viewer's copy key, through
// the real browser with scripted keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "fixtures.h"
#include "support/datetime.h"
#include "views/browser.h"
#include "views/clipcopy.h"
#include "views/dayandtime.h"
#include "views/growth.h"
#include "views/lineindex.h"
#include "views/viewer.h"

namespace {

using logmodel::ConnectTypes;
using namespace tui;
using Shot = viewsfixture::Screen::Shot;
using Tones = std::vector<platform::HeadlessTone>;

constexpr platform::HeadlessTone ListTone{400, 30};
constexpr platform::HeadlessTone EditorTone{440, 30};

// Session k (from 1) starts on k January 1970 at 12:34, is called "Op kkk"
// and has the lines "line k.1" and "line k.2" in the file's text.
using viewsfixture::OpName;

// Builds text and session records that agree byte for byte, so the viewer and copy tests can
// follow a session into the text. Sessions whose number is in apps become ConBbs and are called
// "[Application]"; the list hides them until F2 is pressed.
logmodel::LogFileRec& MakeFile(viewsfixture::ModelStore& store, int number, const std::string& name, int sessions,
                               const std::set<int>& apps = {}) {
    logmodel::LogFileRec& file = store.File(number, name);
    std::string text;
    for (int k = 1; k <= sessions; ++k)
        text += "line " + std::to_string(k) + ".1\r\nline " + std::to_string(k) + ".2\r\n";
    store.SetText(file, text);
    std::int32_t at = 0;
    for (int k = 1; k <= sessions; ++k) {
        const bool app = apps.count(k) != 0;
        // The start is k - 1 whole days plus 45,240 seconds for 12:34. Session 3 gets 172,800 +
        // 45,240 = 218,040, which is 3 January. Starts rise with the session number, and the go-to
        // test counts on that order.
        logmodel::SessionRec& s =
            store.AddSession(file, app ? ConnectTypes::ConBbs : ConnectTypes::ConIn,
                             (k - 1) * 86400 + 12 * 3600 + 34 * 60, {app ? "[Application]" : OpName(k)});
        // The inner find ends the session's first line and the outer one its second; each + 2
        // steps over the line break. In session 1 the breaks stand at 8 and 18, so the length is
        // 18 + 2 - 0 = 20. This holds only while each session has exactly two lines.
        s.TextLength = static_cast<std::int32_t>(text.find("\r\n", text.find("\r\n", at) + 2) + 2) - at;
        s.TextStart = at;
        s.FirstLine = static_cast<std::uint32_t>(2 * (k - 1));
        at += s.TextLength;
    }
    return file;
}

using viewsfixture::HighlightName;

// The names of the list's rows, up to the first empty one.
std::vector<std::string> Names(const Shot& shot) {
    std::vector<std::string> names;
    for (int r = 1; r <= 21; ++r) {
        // Six characters are just enough for "Op 001"; a longer name such as "Op 006 late" comes
        // back cut to "Op 006".
        std::string name = shot.Text(19, 2 + r, 6);
        if (name == "      ") break;
        names.push_back(name);
    }
    return names;
}

// The tests search this strip for a name with a blank on both sides. " BOX.LOG " therefore matches
// only when no count follows, since a count puts a colon right behind the name.
std::string TopBorder(const Shot& shot) { return shot.Text(1, 2, 32); }
bool ShowsText(const Shot& shot, const std::string& text) { return shot.Whole().Shows(text); }

// Type and Keys add to one script, in the order of the calls, and Browse then plays it. So a test
// queues its whole input first and ends it with the Esc that leaves the list. Each KeyF1 in a
// script accounts for one shot, and ShotAt counts those from 0.
class ListKeys : public ::testing::Test {
protected:
    void Type(std::string_view text) { screen.backend().PushText(text); }
    void Keys(std::initializer_list<std::uint16_t> codes) { screen.Keys(codes); }
    const Shot& ShotAt(std::size_t n) const { return screen.shots().at(n); }
    void Browse(int files = 1) { screen.Browse(files); }
    // The line indexes are not part of the fixture, and the tests all build different text under
    // the same file numbers. Dropping them on both sides keeps an index of one test's text from
    // being applied to another's.
    void SetUp() override { views::ForgetLineIndexes(); }
    void TearDown() override { views::ForgetLineIndexes(); }

    viewsfixture::ModelStore store;
    viewsfixture::Screen screen;
};

TEST_F(ListKeys, FilterShowsTheMatchingSessionsAndEscClearsItFirst) {
    MakeFile(store, 1, "FILT.LOG", 30, {15});
    Keys({KeyDown, KeyDown, '&'});  // on Op 003
    Type("op 01");
    // The first Esc only clears the filter; it takes the second to leave the list.
    Keys({KeyEnter, KeyF1, KeyEnd, KeyF1, KeyEsc, KeyF1, KeyEsc});
    Browse();
    ASSERT_EQ(screen.shots().size(), 3u);
    // Op 010 to Op 019 without the application 15: the highlight goes to the
    // first shown at or after the one it was on.
    EXPECT_EQ(Names(ShotAt(0)), (std::vector<std::string>{"Op 010", "Op 011", "Op 012", "Op 013", "Op 014", "Op 016",
                                                          "Op 017", "Op 018", "Op 019"}));
    EXPECT_EQ(HighlightName(ShotAt(0)), "Op 010");
    // The 30 is the file's full count and includes application 15, though the list would hide it
    // even without a filter.
    EXPECT_NE(TopBorder(ShotAt(0)).find(" FILT.LOG: 9 of 30 "), std::string::npos);
    EXPECT_EQ(HighlightName(ShotAt(1)), "Op 019");
    // Esc: every session again, the highlight still on its session.
    EXPECT_EQ(HighlightName(ShotAt(2)), "Op 019");
    EXPECT_EQ(Names(ShotAt(2)).size(), 21u);
    // The border character right after the name shows that the count has gone with the filter.
    EXPECT_NE(TopBorder(ShotAt(2)).find("\xcd FILT.LOG \xcd"), std::string::npos);
    EXPECT_TRUE(screen.backend().tones().empty());
}

TEST_F(ListKeys, FilterThatMatchesNothingShowsAnEmptyListAndTheTone) {
    MakeFile(store, 1, "NONE.LOG", 5);
    Keys({KeyDown, KeyDown, '&'});
    Type("zzz");
    // Enter applies the filter although nothing matches, and the empty list stays open. With no
    // session to act on, the next Enter and F3 only sound the tone, and Esc brings the sessions
    // back.
    Keys({KeyEnter, KeyF1, KeyEnter, KeyF3, KeyEsc, KeyF1, KeyEsc});
    Browse();
    ASSERT_EQ(screen.shots().size(), 2u);
    EXPECT_TRUE(Names(ShotAt(0)).empty());
    EXPECT_NE(TopBorder(ShotAt(0)).find(" NONE.LOG: 0 of 5 "), std::string::npos);
    // With no row shown there is no highlight, so the name read from it is empty. The position
    // from before the filter is still kept, as the last check of this test shows.
    EXPECT_EQ(HighlightName(ShotAt(0)), "");
    // The filter's tone, then Enter and F3 on no session.
    EXPECT_EQ(screen.backend().tones(), (Tones{ListTone, ListTone, ListTone}));
    EXPECT_EQ(Names(ShotAt(1)).size(), 5u);
    EXPECT_EQ(HighlightName(ShotAt(1)), "Op 003");  // back where it stood
}

TEST_F(ListKeys, FilterBoxEscKeepsTheListAndAnEmptyFilterShowsAll) {
    MakeFile(store, 1, "BOX.LOG", 5);
    Keys({'&'});
    Type("op 002");
    Keys({KeyF1, KeyEsc, KeyEsc, KeyF1, '&'});  // Esc twice: the typing is undone, then the box closes
    Type("op 002");
    // The second '&' edits the filter that is set. KeyDel has to leave the field empty: a
    // remainder such as "p 002" would still narrow the list to one row, and the last shot expects
    // five.
    Keys({KeyEnter, '&', KeyDel, KeyEnter, KeyF1, KeyEsc});
    Browse();
    ASSERT_EQ(screen.shots().size(), 3u);
    EXPECT_TRUE(ShowsText(ShotAt(0), "Filter:"));
    EXPECT_FALSE(ShowsText(ShotAt(1), "Filter:"));
    EXPECT_EQ(Names(ShotAt(1)).size(), 5u);
    EXPECT_NE(ShotAt(1).Text(1, 25, 80).find("F2 Show App"), std::string::npos);  // the list's status line is back
    EXPECT_EQ(Names(ShotAt(2)).size(), 5u);
    EXPECT_NE(TopBorder(ShotAt(2)).find(" BOX.LOG "), std::string::npos);
}

TEST_F(ListKeys, EachFileKeepsItsFilterAndF2ActsOnTheFilteredList) {
    MakeFile(store, 1, "ONE.LOG", 6, {2, 4});
    MakeFile(store, 2, "TWO.LOG", 3);
    Keys({'&'});
    Type("+app");
    // F2 shows the applications, so the same filter goes from 0 to 2 matches without being typed
    // again. F6 and Shift-F6 go to the second file and back. Of the two Escs at the end, one
    // clears the filter of ONE.LOG and one leaves.
    Keys({KeyEnter, KeyF1, KeyF2, KeyF1, KeyF6, KeyF1, KeyShiftF6, KeyF1, KeyEsc, KeyEsc});
    Browse(2);
    ASSERT_EQ(screen.shots().size(), 4u);
    EXPECT_TRUE(Names(ShotAt(0)).empty());  // applications are hidden
    EXPECT_NE(TopBorder(ShotAt(0)).find(" ONE.LOG: 0 of 6 "), std::string::npos);
    EXPECT_EQ(Names(ShotAt(1)).size(), 2u);
    EXPECT_NE(TopBorder(ShotAt(1)).find(" ONE.LOG: 2 of 6 "), std::string::npos);
    EXPECT_EQ(Names(ShotAt(2)).size(), 3u);
    // No count behind the name: the filter set in the first file does not carry over to this one.
    EXPECT_NE(TopBorder(ShotAt(2)).find(" TWO.LOG "), std::string::npos);
    EXPECT_NE(TopBorder(ShotAt(3)).find(" ONE.LOG: 2 of 6 "), std::string::npos);
    EXPECT_EQ(Names(ShotAt(3)).size(), 2u);
}

// A followed log that gains one session while the list waits.
viewsfixture::ModelStore* GrowingStore = nullptr;
// The pointer doubles as a switch that works once. It is cleared before true is returned, so later
// polls report no growth and exactly one session is added. The new session starts on 11 January,
// after the five of MakeFile, which keeps the file in time order.
bool TakeOneSession() {
    if (GrowingStore == nullptr) return false;
    GrowingStore->AddSession(logmodel::LogFileTable[0], ConnectTypes::ConIn, 10 * 86400, {"Op 006 late"});
    GrowingStore = nullptr;
    return true;
}

TEST_F(ListKeys, AFilteredListTakesInTheSessionsAFollowedLogGains) {
    MakeFile(store, 1, "LIVE.LOG", 5);
    MakeFile(store, 2, "OTHER.LOG", 3);
    GrowingStore = &store;
    views::Growth = views::GrowthSource{TakeOneSession, -1, -1};
    Keys({'&'});
    // "op 00" matches the five sessions and also the late "Op 006", so the new one has to pass the
    // filter to be counted in "6 of 6".
    Type("op 00");
    Keys({KeyEnter, KeyF1});
    screen.backend().PushIdle();  // the log grows here
    Keys({KeyF1, KeyEsc, KeyF1, KeyEsc});
    Browse(2);
    // Growth is global and its function reaches into this test's store, so it is reset before the
    // first ASSERT, which ends the test when it fails.
    views::Growth = views::GrowthSource{};
    ASSERT_EQ(screen.shots().size(), 3u);
    EXPECT_NE(TopBorder(ShotAt(0)).find(" LIVE.LOG: 5 of 5 "), std::string::npos);
    EXPECT_NE(TopBorder(ShotAt(1)).find(" LIVE.LOG: 6 of 6 "), std::string::npos);
    EXPECT_EQ(Names(ShotAt(1)).back(), "Op 006");
    EXPECT_EQ(HighlightName(ShotAt(1)), "Op 001");  // not on the last entry: it stays
    EXPECT_EQ(Names(ShotAt(2)).size(), 6u);         // the filter cleared
}

TEST_F(ListKeys, CountAloneWhenNameAndCountDoNotFit) {
    logmodel::LogFileRec& file = store.File(1, "LONGNAME.LOG");
    for (int k = 0; k < 12; ++k) store.AddSession(file, ConnectTypes::ConIn, k, {"x"});
    // Only the recorded count is raised; the list still holds twelve sessions. " LONGNAME.LOG: 12
    // of 1234567890 " would need 32 characters, the count alone 18, so the name is what gives way.
    file.SessionCount = 1234567890;  // as a huge file would count
    Keys({'&'});
    Type("x");
    Keys({KeyEnter, KeyF1, KeyEsc, KeyEsc});
    Browse();
    ASSERT_EQ(screen.shots().size(), 1u);
    EXPECT_NE(TopBorder(ShotAt(0)).find(" 12 of 1234567890 "), std::string::npos);
    EXPECT_EQ(TopBorder(ShotAt(0)).find("LONGNAME"), std::string::npos);
}

TEST(DayAndTime, ReadsTheLogsOwnForm) {
    const support::TodayDate saved = support::Today;
    // The log's form has no year, so it is taken from Today. Fixing it here makes the 29 February
    // cases independent of the day the test runs.
    support::Today = {1997, 3};
    const support::TimeStamp day = support::ParseLogTime(support::ShortString("05 Mar 09:00:00"));
    struct Case {
        const char* text;
        const char* as;  // the same moment as a log line's head, or nullptr for bad input
        // Supplies the day when the input is only a time: of 5 March 09:00 the date is kept and
        // the hour replaced. A negative value means there is no such day, and then a bare time is
        // refused. Inputs with a date of their own do not use it.
        support::TimeStamp dayOf = 0;
    };
    const Case cases[] = {
        {"07 Jan", "07 Jan 00:00:00"},
        {"7 jan 14:30", "07 Jan 14:30:00"},
        {" 07 JAN  14:30:15 ", "07 Jan 14:30:15"},
        {"14:30", "05 Mar 14:30:00", day},
        {"9:05:01", "05 Mar 09:05:01", day},
        {"31 Dec", "31 Dec 00:00:00"},
        {"14:30", nullptr, -1},  // no highlighted session to take the day from
        {"31 Feb", nullptr},
        {"29 Feb", nullptr},  // 1997 is no leap year
        {"00 Jan", nullptr},
        {"25:00", nullptr, day},
        {"14:60", nullptr, day},
        {"14:5", nullptr, day},
        {"07 Jan 24:00", nullptr},
        {"07 Foo", nullptr},
        {"07 January", nullptr},
        {"07Jan", nullptr},
        {"07 Jan14:30", nullptr},
        {"07 Jan 14:30 x", nullptr},
        {"007 Jan", nullptr},
        {"07", nullptr},
        {"abc", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // A marker value: refused input must leave out untouched, so 12345 is also what the bad
        // cases expect below.
        support::TimeStamp out = 12345;
        const bool ok = views::ParseDayAndTime(support::ShortString(c.text), c.dayOf, out);
        EXPECT_EQ(ok, c.as != nullptr) << c.text;
        const support::TimeStamp expected = c.as != nullptr ? support::ParseLogTime(support::ShortString(c.as)) : 12345;
        EXPECT_EQ(out, expected) << c.text;
    }
    // The date refused above for 1997 is accepted here, as 1996 is a leap year.
    support::Today = {1996, 5};
    support::TimeStamp out = 0;
    EXPECT_TRUE(views::ParseDayAndTime(support::ShortString("29 Feb"), 0, out));
    support::Today = {1997, 1};  // a December read in January is the year before's
    ASSERT_TRUE(views::ParseDayAndTime(support::ShortString("31 Dec 12:00"), 0, out));
    EXPECT_EQ(support::StampText(out).Str(), "Tue, 31. Dec 12:00");
    EXPECT_EQ(support::UnpackTime(out).year, 1996);
    support::Today = saved;
}

TEST_F(ListKeys, GoToMovesToTheFirstSessionAtOrAfterTheMoment) {
    const support::TodayDate saved = support::Today;
    support::Today = {1970, 3};
    // Session 60 falls on 1 March 1970, after the 31 + 28 = 59 days of January and February. That
    // makes "02 Mar" the first day past the last session.
    MakeFile(store, 1, "GOTO.LOG", 60, {6});
    const std::string go = std::string(1, static_cast<char>(views::KeyGoTo));
    struct Step {
        const char* input;
        const char* name;
    };
    const Step steps[] = {
        {"05 Jan", "Op 005"},        // in the window: only the row moves
        {"05 Jan 12:35", "Op 007"},  // 6 is hidden
        {"30 Jan", "Op 030"},        // scrolls: the session at the top of the window
        {"12:34", "Op 030"},         // the highlighted session's day: itself
        {"02 Mar", "Op 060"},        // past the last: the last, with the tone
    };
    // All steps run in one visit to the list, each from where the last one left the highlight, so
    // their order matters: "12:34" finds Op 030 only because "30 Jan" came just before it. A date
    // without a time means midnight, which is why "05 Jan" still reaches the session at 12:34.
    for (const Step& step : steps) {
        Type(go);
        Type(step.input);
        Keys({KeyEnter, KeyF1});
    }
    Keys({KeyEsc});
    Browse();
    ASSERT_EQ(screen.shots().size(), std::size(steps));
    for (std::size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(HighlightName(ShotAt(i)), steps[i].name) << steps[i].input;
    EXPECT_EQ(Names(ShotAt(2)).front(), "Op 030");
    EXPECT_EQ(screen.backend().tones(), (Tones{ListTone}));
    support::Today = saved;
}

TEST_F(ListKeys, GoToBadInputKeepsTheBoxOpenWithTheField) {
    const support::TodayDate saved = support::Today;
    support::Today = {1970, 3};
    MakeFile(store, 1, "BAD.LOG", 10);
    Keys({'G'});
    Type("31 Feb");
    // One Esc is enough here, while the filter box needed two after typing: once Enter has been
    // refused, the typed text counts as the field's unchanged content.
    Keys({KeyEnter, KeyF1, KeyEsc, KeyF1, KeyEsc});
    Browse();
    ASSERT_EQ(screen.shots().size(), 2u);
    EXPECT_TRUE(ShowsText(ShotAt(0), "Go to:  31 Feb"));
    EXPECT_EQ(screen.backend().tones(), (Tones{EditorTone}));
    EXPECT_FALSE(ShowsText(ShotAt(1), "Go to:"));  // Esc: unchanged field, the box closes
    EXPECT_EQ(HighlightName(ShotAt(1)), "Op 001");
    support::Today = saved;
}

TEST(ClipboardText, LinesAsUtf8WithLineFeeds) {
    struct Case {
        std::string lines;
        // Counts bytes of the UTF-8 result, not of the input. "aaa\r\nbbb\r\n" has 10 bytes but
        // yields 8, so a bound of 8 takes it whole, and with 6 only the 4 bytes of the first line
        // go.
        std::size_t bound;
        std::string text;
        bool cut;
    };
    // The input is in code page 437. A carriage return without a line feed is an ordinary
    // character there and becomes a note sign. Its literal is split because the "c" of "cr" would
    // otherwise be read as another hex digit of \xaa.
    const Case cases[] = {
        {"a\r\nb\r\n", 100, "a\nb\n", false},
        {"x\ty\nz", 100, "x\ty\nz", false},
        {"M\x81ller \xc4\xcd\x10", 100, "M\xc3\xbcller \xe2\x94\x80\xe2\x95\x90\xe2\x96\xba", false},
        {"lone\rcr\r\n", 100,
         "lone\xe2\x99\xaa"
         "cr\n",
         false},
        {"aaa\r\nbbb\r\n", 6, "aaa\n", true},           // whole lines only
        {"aaa\r\nbbb\r\n", 8, "aaa\nbbb\n", false},     // exactly at the bound
        {"abcdef\r\n", 4, "abcd", true},                // a first line alone passes it
        {"\x81\x81\x81", 5, "\xc3\xbc\xc3\xbc", true},  // never half a character
        {"", 100, "", false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so the function has to set it in both
        // directions.
        bool cut = !c.cut;
        EXPECT_EQ(views::ClipboardText(c.lines, c.bound, cut), c.text) << c.lines;
        EXPECT_EQ(cut, c.cut) << c.lines;
    }
}

TEST_F(ListKeys, CopyHandsTheHighlightedSessionsLinesToTheClipboard) {
    MakeFile(store, 1, "COPY.LOG", 5);
    // The same session is copied twice, once from the list and once from inside the viewer, hence
    // two equal clipboard entries.
    Keys({KeyDown, KeyDown, views::KeyCopy, KeyF1, KeyEnter, 'C', KeyEsc, KeyEsc});
    Browse();
    EXPECT_EQ(screen.backend().clipboard(), (std::vector<std::string>{"line 3.1\nline 3.2\n", "line 3.1\nline 3.2\n"}));
    ASSERT_EQ(screen.shots().size(), 1u);
    EXPECT_NE(ShotAt(0).Text(1, 25, 80).find("F2 Show App"), std::string::npos);  // no box, nothing else shown
}

TEST_F(ListKeys, CopyWhereTheTerminalCannotOrTheSessionIsTooLong) {
    logmodel::LogFileRec& file = store.File(1, "BIG.LOG");
    std::string text;
    while (text.size() <= views::ClipboardBound * 11 / 10) text += std::string(98, 'x') + "\r\n";
    // The text exceeds the bound by a tenth. Turning each 100-byte line into 99 bytes takes off
    // only a hundredth, so the result is still too long.
    store.SetText(file, text);
    logmodel::SessionRec& s = store.AddSession(file, ConnectTypes::ConIn, 0, {"big"});
    s.TextLength = file.BufferSize;
    // KeyEnter closes the message. No Esc follows, so the list asks for a key that is not there
    // and the backend throws.
    Keys({views::KeyCopy, KeyF1, KeyEnter});
    EXPECT_THROW(Browse(), platform::HeadlessOutOfKeys);  // the script ends in the list
    ASSERT_EQ(screen.shots().size(), 1u);
    EXPECT_TRUE(ShowsText(ShotAt(0), "Only the first lines were copied"));
    ASSERT_EQ(screen.backend().clipboard().size(), 1u);
    // Whole lines only: the division drops the part of a line that no longer fits. A bound of 1000
    // would give 10 lines, or 990 bytes.
    EXPECT_EQ(screen.backend().clipboard()[0].size(), views::ClipboardBound / 99 * 99);

    screen.backend().SetClipboardSupported(false);
    Keys({views::KeyCopy, KeyF1, KeyEnter, KeyEsc});
    Browse();
    // Shots and clipboard entries add up over both runs, so the second message is shot 1, and one
    // clipboard entry means that nothing new was copied.
    ASSERT_EQ(screen.shots().size(), 2u);
    EXPECT_TRUE(ShowsText(ShotAt(1), "This terminal cannot take a copy"));
    EXPECT_EQ(screen.backend().clipboard().size(), 1u);
}

TEST_F(ListKeys, ViewerCopiesTheSessionsLinesOrTheLinesInTheWindow) {
    MakeFile(store, 1, "VIEW.LOG", 30);
    Keys({KeyDown, KeyEnter, KeyPgDn, views::KeyCopy, KeyEsc, KeyEsc});
    Browse();
    // Session mode: the session's lines wherever the window stands.
    EXPECT_EQ(screen.backend().clipboard(), (std::vector<std::string>{"line 2.1\nline 2.2\n"}));

    // Whole-file mode: the 21 lines in the window.
    views::Browser.FileNumber = 1;
    views::Browser.FileCount = 1;
    const logmodel::LogFileRec& file = logmodel::LogFileTable[0];
    // Twenty Downs take the highlight from row 1 to row 21, and the last one scrolls by a line.
    Keys({KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown,        KeyDown, KeyDown,
          KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown,        KeyDown, KeyDown,
          KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, views::KeyCopy, KeyEsc});
    // The range is the whole buffer rather than one session's part of it. The viewer is called
    // directly here, without the list, so the test sets the browser's file number and count
    // itself.
    views::ViewLogText(0, static_cast<std::uint32_t>(file.BufferSize), 0, false, file.FileName);
    ASSERT_EQ(screen.backend().clipboard().size(), 2u);
    // The window starts at line 1 (from 0) after 21 Downs.
    std::string expected;
    for (int line = 1; line <= 21; ++line)
        expected += "line " + std::to_string(line / 2 + 1) + (line % 2 == 0 ? ".1\n" : ".2\n");
    EXPECT_EQ(screen.backend().clipboard()[1], expected);
}

}  // namespace
