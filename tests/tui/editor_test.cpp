/*
 * Checks the one-line text editor by feeding it scripted keys on a headless screen and reading
 * back the returned text, cell contents, colours, cursor and tones. The editor returns when a key
 * ends the edit; a script without such a key runs dry, and the exception then thrown leaves the
 * field as it looked in mid-edit. Insert mode is a global that outlives an edit, so a test that
 * switches it affects the edits after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tui_fixture.h"

namespace {

// The find box: interior 47 x 1, the field's left marker at window position
// (8, 1), that is screen column 23, row 12 (from 1); 38 text cells from column
// 24, the right marker in column 62.
class EditorTest : public TuiTest {
protected:
    // Screen positions from 1. The field fills the cells between the markers: 24 + 38 = 62.
    static constexpr int MarkerCol = 23;
    static constexpr int FirstCol = 24;
    static constexpr int RightCol = 62;
    static constexpr int Row = 12;
    static constexpr std::uint8_t Marker = 0x7A;  // grey background, light green

    // The find box is opened last and is then the current window, whose coordinates EditLine works
    // in.
    void SetUp() override {
        TuiTest::SetUp();
        OpenBaseWindows();
        tui::OpenWindow(tui::WindowRects[tui::RectFindBox], 3, tui::PalDialog);
    }
    // The keys are queued first because the editor reads them while it runs. They have to include
    // one that ends the edit, or the exception for an empty queue fails the test.
    std::string Edit(const std::string& initial, std::initializer_list<std::uint16_t> keys) {
        screen.PushKeys(keys);
        return tui::EditLine(8, 1, support::ShortString(initial), 240, 240).Str();
    }
    // Runs the editor until the scripted keys are used up, leaving it on the screen.
    void EditUntilOutOfKeys(const std::string& initial, std::initializer_list<std::uint16_t> keys) {
        screen.PushKeys(keys);
        EXPECT_THROW(tui::EditLine(8, 1, support::ShortString(initial), 240, 240), platform::HeadlessOutOfKeys);
    }
    std::string Field() const { return At(FirstCol, Row, 38); }
    // The screen counts columns from 0, the tests from 1.
    int CursorCol() const { return screen.CursorColumn() + 1; }
};

// The letters repeat after 26, so a field scrolled by one cell too many or too few shows a
// different text.
std::string Pattern(int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text.push_back(static_cast<char>('A' + i % 26));
    return text;
}

TEST_F(EditorTest, FreshTextIsMarkedWithTheCursorAfterIt) {
    // With no keys at all, the exception comes at the first read, after the opening look has been
    // drawn.
    EditUntilOutOfKeys("abc", {});
    EXPECT_EQ(At(MarkerCol, Row, 4), " abc");
    EXPECT_EQ(AttrAt(MarkerCol, Row), Marker);
    EXPECT_EQ(AttrAt(FirstCol, Row), 0x2E);
    // Unused cells hold the shade character 0xB0 while the edit is running, which sets them apart
    // from spaces in the text.
    EXPECT_EQ(CharAt(FirstCol + 3, Row), 0xB0);
    EXPECT_EQ(AttrAt(FirstCol + 3, Row), 0x17);
    EXPECT_EQ(CharAt(RightCol, Row), ' ');
    EXPECT_EQ(AttrAt(RightCol, Row), Marker);
    EXPECT_EQ(CursorCol(), FirstCol + 3);
    EXPECT_EQ(screen.CursorRow() + 1, Row);
    EXPECT_TRUE(screen.CursorVisible());
    EXPECT_EQ(screen.CursorFirst(), 12);
    EXPECT_EQ(screen.CursorLast(), 15);
}

TEST_F(EditorTest, AnyKeyEndsTheMarkedLook) {
    // Tab puts nothing into the text, so the change of colour comes from the key press alone.
    EditUntilOutOfKeys("abc", {tui::KeyTab});
    EXPECT_EQ(AttrAt(FirstCol, Row), 0x3F);
}

TEST_F(EditorTest, Keys) {
    using namespace tui;
    struct Case {
        std::vector<std::uint16_t> keys;
        std::string expected;
    };
    // The text begins as marked "abc" with the cursor behind it. A character typed first replaces
    // it all and Del clears it, but Backspace takes just the c. Ins, Home or End remove the mark,
    // so a following x edits the text. Two steps left put the cursor on b, and Del then leaves
    // "ac".
    const Case cases[] = {
        {{'x', KeyEnter}, "x"},  // the first character replaces the text
        {{KeyEnd, 'x', KeyEnter}, "abcx"},
        {{KeyEsc}, "abc"},
        {{'x', KeyEsc, KeyEsc}, "abc"},          // undo, then end
        {{'x', KeyEsc, 'y', KeyEnter}, "abcy"},  // editing goes on after the undo
        {{KeyDel, KeyEnter}, ""},
        {{KeyHome, KeyRight, KeyCtrlT, KeyEnter}, "a"},
        {{KeyEnd, KeyCtrlT, KeyEnter}, "abc"},
        {{KeyHome, KeyTab, KeyCtrlEnter, 'x', KeyEnter}, "xabc"},
        {{KeyBackspace, KeyEnter}, "ab"},
        {{KeyHome, KeyBackspace, KeyEnter}, "abc"},
        {{KeyLeft, KeyLeft, KeyDel, KeyEnter}, "ac"},
        {{KeyHome, KeyLeft, 'x', KeyEnd, KeyRight, 'y', KeyEnter}, "xabcy"},
        {{KeyHome, KeyDel, KeyDel, KeyDel, KeyDel, KeyEnter}, ""},
        {{KeyIns, KeyHome, 'x', 'y', KeyEnter}, "xyc"},  // overwrite
        {{KeyIns, KeyEnd, 'x', KeyEnter}, "abcx"},       // overwrite at the end appends
        {{KeyF1, KeyEnter, 'q', KeyEnter}, "abcq"},      // help box in between
        {{0x0081, KeyEnter}, "\x81"},
    };
    for (const Case& c : cases) {
        // Some cases press Ins, which would otherwise carry overwrite mode into the next one.
        tui::InsertMode = true;
        for (std::uint16_t k : c.keys) screen.PushKey(k);
        EXPECT_EQ(tui::EditLine(8, 1, "abc", 240, 240).Str(), c.expected) << "first key " << c.keys[0];
        // An empty queue shows that the last key ended the edit and none before it did, as with
        // the first Esc of a changed text.
        EXPECT_EQ(screen.PendingKeys(), 0u);
        EXPECT_FALSE(screen.CursorVisible());
    }
}

TEST_F(EditorTest, LongTextScrollsTheField) {
    const std::string text = Pattern(50);
    EditUntilOutOfKeys(text, {});
    EXPECT_EQ(CursorCol(), FirstCol);  // the text does not fit: the cursor starts on its first byte
    EXPECT_EQ(Field(), text.substr(0, 38));
    EXPECT_EQ(CharAt(MarkerCol, Row), ' ');
    // 0x10 is a right-pointing triangle in code page 437 and marks text hidden on that side; 0x11
    // is its left-hand counterpart.
    EXPECT_EQ(CharAt(RightCol, Row), 0x10);

    // After 38 steps the cursor is on byte 38, one past the visible 0 to 37. The field scrolls by
    // one, and the cursor stands in its last cell, column 61.
    for (int i = 0; i < 38; ++i) screen.PushKey(tui::KeyRight);
    EXPECT_THROW(tui::EditLine(8, 1, support::ShortString(text), 240, 240), platform::HeadlessOutOfKeys);
    EXPECT_EQ(Field(), text.substr(1, 38));
    EXPECT_EQ(CharAt(MarkerCol, Row), 0x11);
    EXPECT_EQ(CharAt(RightCol, Row), 0x10);
    EXPECT_EQ(CursorCol(), RightCol - 1);
}

TEST_F(EditorTest, FullTextAtItsEndShowsTheLastCellsAndCursorOnTheMarker) {
    const std::string text = Pattern(240);
    EditUntilOutOfKeys(text, {tui::KeyEnd});
    // 240 - 38 = 202, so the last 38 bytes fill the field. No cell is left for the cursor behind
    // the text, and it moves onto the marker.
    EXPECT_EQ(Field(), text.substr(202, 38));
    EXPECT_EQ(CharAt(MarkerCol, Row), 0x11);
    EXPECT_EQ(CharAt(RightCol, Row), ' ');
    EXPECT_EQ(CursorCol(), RightCol);
}

TEST_F(EditorTest, FullTextInsertBeepsOverwriteReplaces) {
    const std::string text = Pattern(240);
    screen.ClearRecords();
    // The text already has the maximum of 240 characters, so both insertions are refused with one
    // tone each and change nothing.
    EXPECT_EQ(Edit(text, {tui::KeyEnd, 'x', tui::KeyHome, 'y', tui::KeyEnter}), text);
    EXPECT_EQ(screen.tones(), (std::vector<platform::HeadlessTone>{{440, 30}, {440, 30}}));

    screen.ClearRecords();
    std::string replaced = text;
    replaced[0] = 'x';
    // Overwriting the first character needs no room and works. At the end there is nothing to
    // overwrite, so y would lengthen the text and is refused with the single tone.
    EXPECT_EQ(Edit(text, {tui::KeyIns, tui::KeyHome, 'x', tui::KeyEnd, 'y', tui::KeyEnter}), replaced);
    EXPECT_EQ(screen.tones().size(), 1u);
}

TEST_F(EditorTest, InsertModeSwitchesCursorAndIsKept) {
    EditUntilOutOfKeys("abc", {tui::KeyIns});
    EXPECT_FALSE(tui::InsertMode);
    EXPECT_EQ(screen.CursorFirst(), 1);
    EXPECT_EQ(screen.CursorLast(), 15);
    EditUntilOutOfKeys("abc", {});
    EXPECT_EQ(screen.CursorFirst(), 1);  // the next edit starts in overwrite mode
    // The second Ins turns insert mode on again, so later tests find it as this one did.
    EditUntilOutOfKeys("abc", {tui::KeyIns});
    EXPECT_TRUE(tui::InsertMode);
    EXPECT_EQ(screen.CursorFirst(), 12);
}

TEST_F(EditorTest, FinalLook) {
    EXPECT_EQ(Edit("abc", {tui::KeyEnd, 'd', tui::KeyEnter}), "abcd");
    // When the edit has ended, the unused cells are spaces and no longer the shade character.
    EXPECT_EQ(At(MarkerCol, Row, 6), " abcd ");
    EXPECT_EQ(AttrAt(MarkerCol, Row), Marker);
    EXPECT_EQ(AttrAt(FirstCol, Row), 0x74);      // the value colour of the box
    EXPECT_EQ(AttrAt(FirstCol + 4, Row), 0x70);  // the rest in the box's fill
    EXPECT_EQ(AttrAt(RightCol - 1, Row), 0x70);
    EXPECT_FALSE(screen.CursorVisible());

    const std::string text = Pattern(50);
    EXPECT_EQ(Edit(text, {tui::KeyEnd, tui::KeyEnter}), text);
    EXPECT_EQ(Field(), text.substr(0, 38));  // from the start whatever the offset was
    EXPECT_EQ(CharAt(MarkerCol, Row), ' ');
    EXPECT_EQ(CharAt(RightCol, Row), 0x10);
}

TEST_F(EditorTest, WritePositionAfterEscAndEnter) {
    Edit("abc", {tui::KeyEsc});
    EXPECT_EQ(tui::CurrentWindow()->column, 8);
    EXPECT_EQ(tui::CurrentWindow()->row, 1);
    Edit("abc", {tui::KeyEnd, tui::KeyLeft, tui::KeyEnter});
    // 8 for the start, 1 for the left marker and 2 for the cursor, which End put at 3 and Left
    // moved back by one.
    EXPECT_EQ(tui::CurrentWindow()->column, 8 + 1 + 2);
}

TEST_F(EditorTest, FieldIsKeptInsideTheWindow) {
    // Started at window column 40 with room for 240: the right marker lands on
    // the last interior column, leaving 6 text cells.
    EXPECT_THROW(tui::EditLine(40, 1, "", 240, 0), platform::HeadlessOutOfKeys);
    // Window column 8 is screen column 23, so 40 is 55. The six cells are columns 56 to 61, and
    // the right marker is in 62.
    EXPECT_EQ(At(55, Row, 8), " \xB0\xB0\xB0\xB0\xB0\xB0 ");
    EXPECT_EQ(AttrAt(62, Row), Marker);
    // 0xB3 is the vertical line of the window's frame, which the field must not overwrite.
    EXPECT_EQ(CharAt(63, Row), 0xB3);
}

TEST_F(EditorTest, ShortMaxLength) {
    screen.PushKeys({'a', 'b', 'c', 'd', tui::KeyEnter});
    screen.ClearRecords();
    // The limit is 3, so the d is refused with a tone and the edit goes on to Enter.
    EXPECT_EQ(tui::EditLine(8, 1, "", 3, 0).Str(), "abc");
    EXPECT_EQ(screen.tones().size(), 1u);
}

}  // namespace
