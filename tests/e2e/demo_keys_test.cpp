// Every key sequence terminals send, decoded end to end into its KeyCode.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// Sends raw key sequences to the demo's keys mode and reads back the line it prints for each key,
// a running number and the code in hex. The number ties each answer to its send, so repeated codes
// stay distinct and a lost or extra key shows up as a wrong number. The table supplies bytes and
// expected codes, Shown builds the expected line, and the tests wait for it on the screen.
struct KeyCase {
    const char* name;
    std::string bytes;
    unsigned code;
};

// Different sequences may share a code, as terminals differ in what they send. F10 and byte 0x03
// can't be listed: the first ends the demo and the second opens its break prompt, so later entries
// would get no answer.
const std::vector<KeyCase> Keys = {
    {"CSI A", "\x1b[A", 0x4800},
    {"CSI B", "\x1b[B", 0x5000},
    {"CSI C", "\x1b[C", 0x4D00},
    {"CSI D", "\x1b[D", 0x4B00},
    {"SS3 A", "\x1bOA", 0x4800},
    {"SS3 B", "\x1bOB", 0x5000},
    {"SS3 C", "\x1bOC", 0x4D00},
    {"SS3 D", "\x1bOD", 0x4B00},
    {"CSI H", "\x1b[H", 0x4700},
    {"CSI 1~", "\x1b[1~", 0x4700},
    {"CSI 7~", "\x1b[7~", 0x4700},
    {"SS3 H", "\x1bOH", 0x4700},
    {"CSI F", "\x1b[F", 0x4F00},
    {"CSI 4~", "\x1b[4~", 0x4F00},
    {"CSI 8~", "\x1b[8~", 0x4F00},
    {"SS3 F", "\x1bOF", 0x4F00},
    {"CSI 5~", "\x1b[5~", 0x4900},
    {"CSI 6~", "\x1b[6~", 0x5100},
    {"CSI 2~", "\x1b[2~", 0x5200},
    {"CSI 3~", "\x1b[3~", 0x5300},
    {"SS3 P", "\x1bOP", 0x3B00},
    {"SS3 Q", "\x1bOQ", 0x3C00},
    {"SS3 R", "\x1bOR", 0x3D00},
    {"SS3 S", "\x1bOS", 0x3E00},
    {"CSI 11~", "\x1b[11~", 0x3B00},
    {"CSI 12~", "\x1b[12~", 0x3C00},
    {"CSI 13~", "\x1b[13~", 0x3D00},
    {"CSI 14~", "\x1b[14~", 0x3E00},
    {"CSI [A", "\x1b[[A", 0x3B00},
    {"CSI [B", "\x1b[[B", 0x3C00},
    {"CSI [C", "\x1b[[C", 0x3D00},
    {"CSI [D", "\x1b[[D", 0x3E00},
    {"CSI 15~", "\x1b[15~", 0x3F00},
    {"CSI [E", "\x1b[[E", 0x3F00},
    {"CSI 17~", "\x1b[17~", 0x4000},
    {"CSI 18~", "\x1b[18~", 0x4100},
    {"CSI 17;2~", "\x1b[17;2~", 0x5900},
    {"CSI 29~", "\x1b[29~", 0x5900},
    {"CSI 18;3~", "\x1b[18;3~", 0x6E00},
    {"ESC CSI 18~", "\x1b\x1b[18~", 0x6E00},
    {"CSI 1;2P", "\x1b[1;2P", 0x5400},
    {"CSI 1;5P", "\x1b[1;5P", 0x5E00},
    {"CSI 1;3P", "\x1b[1;3P", 0x6800},
    {"CSI 11;2~", "\x1b[11;2~", 0x5400},
    {"CSI 11;5~", "\x1b[11;5~", 0x5E00},
    {"CSI 11;3~", "\x1b[11;3~", 0x6800},
    {"CR", "\r", 0x000D},
    {"LF", "\n", 0x000A},
    {"CSI 13;5u", "\x1b[13;5u", 0x000A},
    {"CSI 27;5;13~", "\x1b[27;5;13~", 0x000A},
    {"Tab", "\t", 0x0009},
    {"DEL", "\x7f", 0x0008},
    {"BS", "\x08", 0x0008},
    {"lone Esc", "\x1b", 0x001B},
    {"Ctrl-T", "\x14", 0x0014},
    {"typed a", "a", 0x0061},
    {"typed u-umlaut", "\xc3\xbc", 0x0081},
    {"typed box corner", "\xe2\x95\x94", 0x00C9},
    // The Linux console's and rxvt's shifted function keys and rxvt's modified forms.
    {"CSI 25~", "\x1b[25~", 0x5600},
    {"CSI 28~", "\x1b[28~", 0x5800},
    {"CSI 31~", "\x1b[31~", 0x5A00},
    {"CSI 32~", "\x1b[32~", 0x5B00},
    {"CSI 34~", "\x1b[34~", 0x5D00},
    {"CSI 23~", "\x1b[23~", 0x8500},
    {"CSI 17$", "\x1b[17$", 0x5900},
    {"CSI 18^", "\x1b[18^", 0x6400},
    {"CSI a", "\x1b[a", 0x4800},
    {"CSI 2$", "\x1b[2$", 0x5200},
    {"CSI 5^", "\x1b[5^", 0x8400},
    {"SS3 d", "\x1bOd", 0x7300},
};

// The demo shows these codes through its help handler, which adds " help" to the line; its main
// loop gets KeyNone for them and prints nothing more.
const unsigned HelpKeys[] = {0x3B00, 0x5400, 0x5E00, 0x6800};

bool IsHelpKey(unsigned code) {
    for (unsigned h : HelpKeys) {
        if (h == code) return true;
    }
    return false;
}

// Must match the demo's own format to the character: Shown(21, 0x3B00) gives "#21 3B00 help".
std::string Shown(int n, unsigned code) {
    char text[32];
    std::snprintf(text, sizeof text, "#%d %04X%s", n, code, IsHelpKey(code) ? " help" : "");
    return text;
}

TEST(DemoKeys, EveryListedSequenceGivesItsKeyCode) {
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(QUILLOG_DEMO_BINARY, {"keys"}));
    ASSERT_TRUE(t.WaitForText("Press keys"));
    EXPECT_EQ(t.Title(), "tuidemo keys");
    int n = 0;
    for (const KeyCase& k : Keys) {
        t.Send(k.bytes);
        ++n;
        // Waiting for the echo before the next send also keeps the lone Esc apart from the bytes
        // after it, since Esc directly before another sequence decodes as one modified key. n
        // counts sends, so one lost key makes the later entries fail as well.
        EXPECT_TRUE(t.WaitForText(Shown(n, k.code), 10000)) << k.name << ": expected " << Shown(n, k.code) << "\n"
                                                            << t.ScreenText();
    }
    // An unknown sequence is dropped whole; a character outside the code page
    // comes as the no-glyph key.
    t.Send("\x1b[99~\xe2\x82\xac");
    // Two sequences went out but n rises by one: had any part of the unknown one come through as a
    // key, the number would be too high.
    EXPECT_TRUE(t.WaitForText(Shown(++n, 0xFF00), 10000)) << t.ScreenText();
    t.Send("z");
    EXPECT_TRUE(t.WaitForText(Shown(++n, 'z'), 10000)) << t.ScreenText();
    t.Send("\x1b[21~");  // F10 ends
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.ExitCode(), 0);
    EXPECT_FALSE(t.AltScreen());
}

TEST(DemoKeys, KeysSplitAcrossWritesStillDecode) {
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(QUILLOG_DEMO_BINARY, {"keys"}));
    ASSERT_TRUE(t.WaitForText("Press keys"));
    t.Send("\x1b[1");
    // The pause lets the first half arrive by itself, so the decoder has to hold an unfinished
    // sequence.
    t.Settle(10, 100);
    t.Send("8;3~");
    // Number 1 shows that the halves made a single key, the same code the table lists for the
    // unsplit form.
    EXPECT_TRUE(t.WaitForText(Shown(1, 0x6E00), 10000)) << t.ScreenText();
    // Several keys in one write.
    t.Send("\x1bOA\x1b[6~x");
    // The three keys take numbers 2, 3 and 4. Only the last is awaited, because each key
    // overwrites the same row and the earlier lines may never be seen.
    EXPECT_TRUE(t.WaitForText(Shown(4, 'x'), 10000)) << t.ScreenText();
}

}  // namespace
