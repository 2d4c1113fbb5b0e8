// The session list while its file grows: the growth comes in the list's
// wait; a highlight on the last entry follows the new sessions, any other
// stays, and a filtered list takes in the new sessions it lets through.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures.h"
#include "views/browser.h"
#include "views/growth.h"

namespace {

using namespace tui;
using Shot = viewsfixture::Screen::Shot;

using viewsfixture::HighlightName;
using viewsfixture::HighlightRow;
using viewsfixture::OpName;

// The file the growth appends to, and how many sessions it has.
viewsfixture::ModelStore* Store = nullptr;
logmodel::LogFileRec* Growing = nullptr;
int Sessions = 0;
bool Grown = false;  // the growth below has come

void AddSessions(int count) {
    for (int i = 0; i < count; ++i) {
        ++Sessions;
        Store->AddSession(*Growing, logmodel::ConnectTypes::ConOut, Sessions * 3600, {OpName(Sessions)});
    }
}

// The growing file GROW.LOG in store, with sessions sessions, not grown yet.
void StartGrowing(viewsfixture::ModelStore& store, int sessions) {
    Store = &store;
    Growing = &store.File(1, "GROW.LOG");
    Sessions = 0;
    Grown = false;
    AddSessions(sessions);
}

// Thirty sessions more, once: at the first wait that finds no key.
bool Grow() {
    if (Grown) return false;
    Grown = true;
    AddSessions(30);
    return true;
}

struct GrowthScope {
    GrowthScope() { views::Growth = views::GrowthSource{Grow, -1, -1}; }
    ~GrowthScope() { views::Growth = views::GrowthSource{}; }
};

TEST(GrowingList, AHighlightOnTheLastSessionFollowsTheNewOnes) {
    struct Case {
        std::vector<KeyCode> keys;  // before the growth
        std::string name;           // highlighted after it
        int row;
    };
    const Case cases[] = {
        {{KeyEnd}, OpName(35), 21},
        {{KeyHome}, OpName(1), 1},
        {{KeyEnd, KeyUp}, OpName(4), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewsfixture::ModelStore store;
        StartGrowing(store, 5);
        const GrowthScope growth;
        viewsfixture::Screen screen;
        for (const KeyCode key : c.keys) screen.backend().PushKey(key);
        screen.backend().PushIdle();
        screen.Keys({KeyF1, KeyEsc});
        screen.Browse(1);
        ASSERT_EQ(screen.shots().size(), 1u);
        const Shot& shot = screen.shots()[0];
        EXPECT_EQ(HighlightName(shot), c.name);
        EXPECT_EQ(HighlightRow(shot), c.row);
        EXPECT_TRUE(screen.backend().tones().empty());
    }
}

TEST(GrowingList, AFilteredListTakesInTheNewSessionsItLetsThrough) {
    viewsfixture::ModelStore store;
    StartGrowing(store, 5);
    const GrowthScope growth;
    viewsfixture::Screen screen;
    screen.Keys({views::KeyFilter});
    screen.backend().PushText("Op 00");
    screen.Keys({KeyEnter, KeyEnd});
    screen.backend().PushIdle();
    screen.Keys({KeyF1, KeyHome, KeyF1, KeyEsc, KeyEsc});  // Esc clears the filter first
    screen.Browse(1);
    ASSERT_EQ(screen.shots().size(), 2u);
    // Op 006 to Op 009 came in; Op 010 and on do not pass.
    EXPECT_EQ(HighlightName(screen.shots()[0]), OpName(9));
    EXPECT_EQ(HighlightRow(screen.shots()[0]), 9);
    EXPECT_EQ(screen.shots()[1].Text(19, 11, 6), OpName(9));
    EXPECT_EQ(screen.shots()[1].Text(19, 12, 6), "      ");
}

// The viewer on a session still open at the end: its new lines scroll in
// drawn as the session's own.
logmodel::SessionRec* OpenSession = nullptr;
bool GrowText() {
    if (Grown) return false;
    Grown = true;
    Store->SetText(*Growing, "line a\r\nline b\r\nline c\r\nline d\r\nline e\r\n");
    OpenSession->TextLength = Growing->BufferSize;
    return true;
}

TEST(GrowingViewer, NewLinesOfTheOpenSessionShowAsItsOwn) {
    viewsfixture::ModelStore store;
    StartGrowing(store, 0);
    store.SetText(*Growing, "line a\r\nline b\r\nline c\r\n");
    OpenSession = &store.AddSession(*Growing, logmodel::ConnectTypes::ConIn, 3600, {"Open Session"});
    OpenSession->TextStart = 0;
    OpenSession->TextLength = Growing->BufferSize;
    OpenSession->Online = true;
    views::Growth = views::GrowthSource{GrowText, -1, -1};
    viewsfixture::Screen screen;
    screen.Keys({KeyEnter});
    screen.backend().PushIdle();
    screen.Keys({KeyF1, KeyEsc, KeyEsc});
    screen.Browse(1);
    views::Growth = views::GrowthSource{};
    ASSERT_EQ(screen.shots().size(), 1u);
    const Shot& shot = screen.shots()[0];
    int first = 0;
    int last = 0;
    for (int row = 1; row <= 25; ++row) {
        if (shot.Text(2, row, 6) == "line a") first = row;
        if (shot.Text(2, row, 6) == "line e") last = row;
    }
    ASSERT_NE(first, 0);
    ASSERT_EQ(last, first + 4);
    EXPECT_EQ(shot.Attr(2, last), shot.Attr(2, first + 1));  // line a carries the highlight
}

}  // namespace
