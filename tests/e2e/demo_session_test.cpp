// The demo's whole life on a terminal: the break prompt, resizing, the line
// editor's cursor, and every way of ending giving the terminal back.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <string>

#include "harness.h"

namespace {

const char* const BreakPrompt = "Do you want abbort this session ?";

void StartKeys(e2e::Terminal& t) {
    ASSERT_TRUE(t.Start(QUILLOG_DEMO_BINARY, {"keys"}));
    ASSERT_TRUE(t.WaitForText("Press keys")) << t.ScreenText();
}

// The terminal after the program: main screen, cursor shown, and the
// program's own modes switched off again.
void ExpectRestored(e2e::Terminal& t) {
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.CursorVisible());
    const std::string& out = t.Output();
    const std::size_t last = out.rfind("\x1b[?1049l");
    ASSERT_NE(last, std::string::npos);
    // Attributes end with the description's sgr0; kitty's key flags are
    // popped and modifyOtherKeys goes back to the terminal's own setting.
    for (const char* off : {"\x1b[?7h", "\x1b[<u", "\x1b[>4m", "\x1b[m"}) {
        const std::size_t at = out.rfind(off);
        EXPECT_TRUE(at != std::string::npos && at < last) << "missing before leaving: " << off + 1;
    }
    // The user's title, saved at the start, comes back from the title stack.
    EXPECT_LT(out.find("\x1b[22;0t"), out.find("\x1b[?1049h"));
    EXPECT_NE(out.find("\x1b[23;0t", last), std::string::npos);
}

TEST(DemoSession, ScreenFillsTheTerminalWithoutScrolling) {
    e2e::Terminal t;
    StartKeys(t);
    t.Settle();
    EXPECT_TRUE(t.AltScreen());
    EXPECT_FALSE(t.CursorVisible());
    EXPECT_NE(t.RowText(0).find("Key codes"), std::string::npos);  // the top row stayed on top
    EXPECT_EQ(t.Cell(79, 24).glyph, U'▓');                         // the bottom-right cell is drawn
    EXPECT_EQ(e2e::PcAttribute(t.Cell(79, 24)), 0x78);
    EXPECT_EQ(e2e::PcAttribute(t.Cell(0, 0)), 0x70);
}

TEST(DemoSession, CtrlCAndSignalsBringUpTheBreakPrompt) {
    e2e::Terminal t;
    StartKeys(t);
    struct Way {
        const char* name;
        int sig;  // 0: the byte 0x03
    };
    for (Way way : {Way{"Ctrl-C", 0}, Way{"SIGINT", SIGINT}, Way{"SIGTERM", SIGTERM}}) {
        if (way.sig == 0)
            t.Send("\x03");
        else
            t.Kill(way.sig);
        ASSERT_TRUE(t.WaitForText(BreakPrompt)) << way.name << "\n" << t.ScreenText();
        // No is selected: Enter goes on, and the screen under the box is back.
        t.Send("\r");
        ASSERT_TRUE(t.WaitUntil([&] { return !t.ScreenContains(BreakPrompt); })) << way.name;
        EXPECT_TRUE(t.ScreenContains("Press keys"));
        EXPECT_TRUE(t.Running());
    }
    t.Send("a");
    EXPECT_TRUE(t.WaitForText("#1 0061"));
    t.Send("\x03");
    ASSERT_TRUE(t.WaitForText(BreakPrompt));
    t.Send("y");
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.ExitCode(), 0);
    ExpectRestored(t);
}

TEST(DemoSession, ResizeShowsTheNoticeAndRedrawsEverything) {
    e2e::Terminal t;
    StartKeys(t);
    t.Send("q");
    ASSERT_TRUE(t.WaitForText("#1 0071"));
    t.Resize(60, 20);
    ASSERT_TRUE(t.WaitForText("Please enlarge the terminal to 80 x 25")) << t.ScreenText();
    EXPECT_TRUE(t.ScreenContains("(now 60 x 20)"));
    EXPECT_FALSE(t.ScreenContains("Press keys"));
    // Keys typed while it is too small are dropped (tested on their own);
    // back at full size they act again.
    t.Resize(80, 25);
    ASSERT_TRUE(t.WaitForText("Press keys")) << t.ScreenText();
    EXPECT_FALSE(t.ScreenContains("Please enlarge"));
    t.Send("w");
    ASSERT_TRUE(t.WaitForText("#2 0077")) << t.ScreenText();
    EXPECT_NE(t.RowText(0).find("Key codes"), std::string::npos);
    EXPECT_EQ(t.Cell(79, 24).glyph, U'▓');
    // A larger terminal shows the rest blank.
    const std::size_t before = t.Output().size();
    t.Resize(100, 30);
    ASSERT_TRUE(t.WaitUntil([&] { return t.Output().size() > before; }));  // repainted
    ASSERT_TRUE(t.Settle());
    EXPECT_EQ(t.Cell(0, 27).glyph, U' ');
    EXPECT_EQ(t.Cell(90, 5).glyph, U' ');
    EXPECT_EQ(t.Cell(90, 5).bg, -1);
    EXPECT_EQ(t.Cell(79, 24).glyph, U'▓');
    EXPECT_NE(t.RowText(0).find("Key codes"), std::string::npos);
    // Stopped and continued: everything is drawn again.
    const std::size_t beforeStop = t.Output().size();
    t.Kill(SIGSTOP);
    t.Kill(SIGCONT);
    EXPECT_TRUE(t.WaitUntil([&] { return t.Output().size() > beforeStop + 2000; }));
}

TEST(DemoSession, LineEditorShowsTheCursorInItsShapes) {
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(QUILLOG_DEMO_BINARY, {"window"}));
    ASSERT_TRUE(t.WaitForText("The toolkit on a terminal")) << t.ScreenText();
    EXPECT_FALSE(t.CursorVisible());
    t.Send("\r");
    ASSERT_TRUE(t.WaitForText("Find:"));
    ASSERT_TRUE(t.WaitUntil([&] { return t.CursorVisible(); }));
    EXPECT_EQ(t.CursorShape(), 2);  // underline: insert mode
    t.Send("x");                    // replaces the marked text
    ASSERT_TRUE(t.WaitUntil([&] { return t.CursorColumn() == 24; })) << t.CursorColumn();
    t.Send("\x1b[2~");                                               // Ins
    ASSERT_TRUE(t.WaitUntil([&] { return t.CursorShape() == 1; }));  // block: overwrite
    t.Send("\xc3\xa9\r");
    ASSERT_TRUE(t.WaitForText("Result: [xé]")) << t.ScreenText();
    EXPECT_FALSE(t.CursorVisible());
    t.Send("\x1b");
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.ExitCode(), 0);
    ExpectRestored(t);
}

TEST(DemoSession, EveryEndGivesTheTerminalBack) {
    struct End {
        const char* name;
        const char* mode;
        int sig;       // sent once the screen shows
        int exitCode;  // -1: ended by signal endSignal
        int endSignal;
    };
    const End ends[] = {
        {"exit code", "exit", 0, 7, 0},
        {"uncaught exception", "throw", 0, -1, SIGABRT},
        {"SIGSEGV", "keys", SIGSEGV, -1, SIGSEGV},
        {"SIGBUS", "keys", SIGBUS, -1, SIGBUS},
        {"SIGFPE", "keys", SIGFPE, -1, SIGFPE},
        {"SIGABRT", "keys", SIGABRT, -1, SIGABRT},
        {"SIGHUP", "keys", SIGHUP, 0, 0},
    };
    // AddressSanitizer's fault handlers are in place before the program's,
    // which chain to them: they would report a sent signal as a crash.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::vector<std::string> env = {std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                                          ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0"};
    for (const End& end : ends) {
        SCOPED_TRACE(end.name);
        e2e::Terminal t;
        std::vector<std::string> args = {end.mode};
        if (std::string(end.mode) == "exit") args.push_back("7");
        ASSERT_TRUE(t.Start(QUILLOG_DEMO_BINARY, args, env));
        if (end.sig != 0) {
            ASSERT_TRUE(t.WaitForText("Press keys"));
            t.Kill(end.sig);
        }
        ASSERT_TRUE(t.WaitExit());
        if (end.exitCode >= 0)
            EXPECT_EQ(t.ExitCode(), end.exitCode);
        else
            EXPECT_EQ(t.TermSignal(), end.endSignal);
        ExpectRestored(t);
    }
}

TEST(DemoSession, UserScreenAndCursorAreBackAfterwards) {
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(
        "/bin/sh", {"-c", std::string("printf 'user screen\\r\\nline 2'; exec ") + QUILLOG_DEMO_BINARY + " keys"}));
    ASSERT_TRUE(t.WaitForText("Press keys"));
    t.Send("\x1b[21~");
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.RowText(0).substr(0, 11), "user screen");
    EXPECT_EQ(t.RowText(1).substr(0, 7), "line 2 ");
    EXPECT_EQ(t.CursorRow(), 1);
    EXPECT_EQ(t.CursorColumn(), 6);
    ExpectRestored(t);
}

TEST(DemoSession, ClosedTerminalEndsTheProgram) {
    e2e::Terminal t;
    StartKeys(t);
    t.CloseTerminal();
    ASSERT_TRUE(t.WaitExit(5000));
    EXPECT_TRUE(t.ExitCode() == 0 || t.TermSignal() == SIGHUP) << t.ExitCode() << "/" << t.TermSignal();
}

TEST(DemoSession, WithoutATerminalOneLineAndExitCodeOne) {
    e2e::PlainRun r = e2e::RunWithoutTerminal(QUILLOG_DEMO_BINARY, {"keys"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tuidemo: standard input is not a terminal\n");
    EXPECT_EQ(r.out, "");

    e2e::Terminal t;
    ASSERT_TRUE(t.Start(QUILLOG_DEMO_BINARY, {"keys"}, {"TERM=no-such-terminal"}));
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.ExitCode(), 1);
    EXPECT_EQ(t.Output(), "tuidemo: unknown terminal type 'no-such-terminal' (TERM)\r\n");
    EXPECT_FALSE(t.AltScreen());
}

}  // namespace
