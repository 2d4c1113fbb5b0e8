// The harness itself, on a plain shell command.
#include "harness.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace {

TEST(Harness, ReadsGlyphsColoursTitleAndExit) {
    e2e::Terminal t;
    ASSERT_TRUE(
        t.Start("/bin/sh", {"-c",
                            "printf '\\033]2;hello\\007\\033[?1049h\\033[0;97;44mA\\033[0;1;33;41m\\342\\226\\272'; "
                            "sleep 0.3; printf '\\033[?1049l'; exit 3"}));
    // The shell sleeps after drawing, so this returns while the alternate screen is up. Nothing
    // more is read until WaitExit, so the checks in between see that same screen.
    ASSERT_TRUE(t.WaitForText("A\u25BA"));
    EXPECT_TRUE(t.AltScreen());
    EXPECT_EQ(t.Title(), "hello");
    e2e::ScreenCell a = t.Cell(0, 0);
    EXPECT_EQ(a.glyph, U'A');
    EXPECT_EQ(e2e::PcAttribute(a), 0x1F);
    e2e::ScreenCell b = t.Cell(1, 0);
    EXPECT_EQ(b.glyph, U'\u25BA');
    EXPECT_TRUE(b.bold);
    // Index 3 on index 1 is PC 6 on 4, so 6 + 16 * 4 = 0x46: bold is reported apart and does not
    // brighten the colour.
    EXPECT_EQ(e2e::PcAttribute(b), 0x46);
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.ExitCode(), 3);
    EXPECT_FALSE(t.AltScreen());
}

TEST(Harness, SendsBytesResizesAndSeesSignals) {
    e2e::Terminal t(80, 25);
    ASSERT_TRUE(t.Start("/bin/sh", {"-c",
                                    "stty raw -echo; trap 'echo; stty size' WINCH; "
                                    "head -c 3 | od -An -tx1; stty size; while :; do sleep 0.05; done"}));
    // Gives stty time to take effect; before that the terminal would echo the key and hold it back
    // until a line end.
    t.Settle(300);
    t.Send("\x1b[A");
    ASSERT_TRUE(t.WaitForText("1b 5b 41"));
    ASSERT_TRUE(t.WaitForText("25 80"));
    t.Resize(60, 20);
    EXPECT_EQ(t.Columns(), 60);
    // Printed by the WINCH trap, so it shows that the signal and the new size both arrived.
    ASSERT_TRUE(t.WaitForText("20 60"));
    t.Kill(SIGKILL);
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.TermSignal(), SIGKILL);
}

TEST(Harness, RunsWithoutATerminal) {
    // The message appears only if standard input is no terminal, and exit code 1 differs from
    // PlainRun's initial -1.
    e2e::PlainRun r = e2e::RunWithoutTerminal("/bin/sh", {"-c", "test -t 0 || echo no tty >&2; exit 1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "no tty\n");
}

}  // namespace
