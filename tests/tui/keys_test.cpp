/*
 * Feeds scripted keys and break requests to the headless screen and checks what the key readers,
 * the help handler and the break prompt make of them. A test queues its input first, because the
 * code under test takes it while it runs, in the order pushed. A box that opens during a read
 * takes its keys from the same queue. The tests that open one compare the cells and the current
 * window number with those from before, so a box that leaves traces fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/run_error.h"
#include "tui/msgbox.h"
#include "tui_fixture.h"

namespace {

TEST_F(TuiTest, KeyCodesFromCharacterAndScanCode) {
    struct Case {
        platform::KeyData key;
        tui::KeyCode expected;
    };
    // A character of 0 or 0xE0 gives way to a scan code other than 0: {0xE0, 0x4B} is Left, but
    // {0xE0, 0x00} stays a character. With 'a' the scan code 0x1E is dropped.
    const Case cases[] = {
        {{0xE0, 0x4B}, tui::KeyLeft},  // the separate Left key
        {{0x00, 0x4B}, tui::KeyLeft},  // the numeric pad's Left key
        {{0xE0, 0x00}, 0x00E0},        // the character 0xE0 itself
        {{'a', 0x1E}, 0x0061},           {{0x0A, 0x1C}, tui::KeyCtrlEnter},
        {{0x00, 0x59}, tui::KeyShiftF6}, {{0x81, 0x00}, 0x0081},
    };
    for (const Case& c : cases) screen.PushKey(c.key);
    for (const Case& c : cases) EXPECT_EQ(tui::ReadKeyCode(), c.expected);
}

TEST_F(TuiTest, PushedKeyCodeSplitsLikeTheKeyboard) {
    screen.PushKeys({tui::KeyAltF7, tui::KeyEnter});
    EXPECT_EQ(screen.KbdCharIn().scan, 0x6E);
    const platform::KeyData enter = screen.KbdCharIn();
    EXPECT_EQ(enter.ch, 0x0D);
    EXPECT_EQ(enter.scan, 0);
}

std::vector<tui::KeyCode> helpCalls;
void RecordHelp(tui::KeyCode key) { helpCalls.push_back(key); }

TEST_F(TuiTest, EveryF1KeyGoesToTheHelpHandler) {
    helpCalls.clear();
    tui::HelpHandler = RecordHelp;
    // Each F1 key uses up one read and comes back as KeyNone instead of being skipped, so the
    // fifth read is the one that gets 'z'.
    screen.PushKeys({tui::KeyF1, tui::KeyShiftF1, tui::KeyCtrlF1, tui::KeyAltF1, 'z'});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tui::ReadKeyCode(), tui::KeyNone);
    EXPECT_EQ(tui::ReadKeyCode(), 'z');
    EXPECT_EQ(helpCalls, (std::vector<tui::KeyCode>{tui::KeyF1, tui::KeyShiftF1, tui::KeyCtrlF1, tui::KeyAltF1}));
    // The fixture does not reset the handler. If RecordHelp stayed, a later test that expects F1
    // to open the help box would get none.
    tui::HelpHandler = tui::NoHelp;
}

TEST_F(TuiTest, WaitKeyBlocksWithoutSleepingAndShowsTheScreenFirst) {
    screen.PushIdle(3);
    screen.PushKey('a');
    // Drops what start-up recorded, so that the single flush counted below is WaitKey's own.
    screen.ClearRecords();
    EXPECT_EQ(tui::WaitKey(), 'a');
    EXPECT_TRUE(screen.sleeps().empty());
    EXPECT_FALSE(screen.waits().empty());
    // Each wait must be -1, so none has a time limit. The check before this one rules out an empty
    // list, where 0 would equal 0.
    EXPECT_EQ(std::count(screen.waits().begin(), screen.waits().end(), -1), std::ssize(screen.waits()));
    EXPECT_EQ(screen.flushes(), 1);
}

TEST_F(TuiTest, WaitKeyReturnsAWaitingKeyAtOnce) {
    screen.PushKey('q');
    screen.ClearRecords();
    EXPECT_EQ(tui::WaitKey(), 'q');
    EXPECT_TRUE(screen.sleeps().empty());
}

// Other tests rely on this exception to get out of a box while it is still open and look at it.
TEST_F(TuiTest, RunningOutOfScriptedKeysEndsTheWait) {
    EXPECT_THROW(tui::WaitKey(), platform::HeadlessOutOfKeys);
    EXPECT_THROW(tui::ReadKeyCode(), platform::HeadlessOutOfKeys);
}

TEST_F(TuiTest, F1AtAKeyPromptShowsHelpAndGivesZero) {
    OpenBaseWindows();
    const std::vector<std::uint8_t> before = screen.Cells();
    // Enter closes the help box and never reaches the caller; 'x' is left for the second WaitKey.
    screen.PushKeys({tui::KeyF1, tui::KeyEnter, 'x'});
    EXPECT_EQ(tui::WaitKey(), tui::KeyNone);
    EXPECT_EQ(screen.Cells(), before);
    EXPECT_EQ(tui::CurrentWindowNumber(), 3);
    EXPECT_EQ(tui::WaitKey(), 'x');
}

TEST_F(TuiTest, BreakWhileWaitingOpensThePromptAndWaitGoesOn) {
    OpenBaseWindows();
    const std::vector<std::uint8_t> before = screen.Cells();
    screen.PushBreak();
    // The prompt takes 'n', and the same WaitKey call then goes on to return 'x'.
    screen.PushKeys({'n', 'x'});
    EXPECT_EQ(tui::WaitKey(), 'x');
    EXPECT_EQ(screen.Cells(), before);
    EXPECT_EQ(tui::CurrentWindowNumber(), 3);
}

TEST_F(TuiTest, BreakAnswers) {
    OpenBaseWindows();
    const std::vector<std::uint8_t> before = screen.Cells();
    struct Case {
        std::vector<tui::KeyCode> keys;
        bool ends;
    };
    const Case cases[] = {
        {{tui::KeyEnter}, false},  // No is selected at the start
        {{'y'}, true},
        {{'Y'}, true},
        {{tui::KeyEsc}, false},
        {{'n'}, false},
        {{tui::KeyLeft, tui::KeyEnter}, true},
        {{tui::KeyTab, tui::KeyEnter}, true},
        {{'q', tui::KeyF2, tui::KeyEnter}, false},
    };
    for (const Case& c : cases) {
        for (tui::KeyCode k : c.keys) screen.PushKey(k);
        // The answer must be queued before CheckBreak, which opens the prompt and reads it before
        // returning or throwing.
        screen.RaiseBreak();
        if (c.ends) {
            try {
                tui::CheckBreak();
                ADD_FAILURE() << "the program went on after key " << c.keys[0];
            } catch (const support::ProgramHalt& halt) {
                EXPECT_EQ(halt.exitCode, 0);
            }
        } else {
            EXPECT_NO_THROW(tui::CheckBreak());
        }
        // Holds for both outcomes: the prompt is closed even when ProgramHalt is thrown, and the
        // next case runs on the same windows.
        EXPECT_EQ(screen.Cells(), before) << c.keys[0];
        EXPECT_EQ(tui::CurrentWindowNumber(), 3);
        EXPECT_EQ(screen.PendingKeys(), 0u);
    }
}

// No key is scripted, so a prompt opened by mistake would also end the test with
// HeadlessOutOfKeys.
TEST_F(TuiTest, CheckBreakWithoutRequestDoesNothing) {
    OpenBaseWindows();
    const std::vector<std::uint8_t> before = screen.Cells();
    tui::CheckBreak();
    EXPECT_EQ(screen.Cells(), before);
}

TEST_F(TuiTest, Tones) {
    screen.ClearRecords();
    tui::Beep();
    tui::Tone(400, 30);
    EXPECT_EQ(screen.tones(), (std::vector<platform::HeadlessTone>{{440, 30}, {400, 30}}));
}

}  // namespace
