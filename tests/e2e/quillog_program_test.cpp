// The quillog program on a terminal emulator: start-up and the usage box,
// the main screen's glyphs and colours on the example logs, every screen
// reached with the keys a terminal sends, the break prompt, the user's screen
// given back, a run that runs out of memory, and a run without a terminal.
#include "harness.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

#ifdef __SANITIZE_ADDRESS__
// GCC announces AddressSanitizer with this macro, Clang through __has_feature. Sanitized only
// decides whether the out-of-memory test runs.
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The __has_feature call stands in an #if of its own because a compiler without it could not parse
// the call, even after a defined() test on the same line.
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

const std::string Program = QUILLOG_BINARY;
// Ends with a slash, so it serves both as a directory argument followed by bare names and as a
// prefix for a full path.
const std::string Examples = std::string(QUILLOG_SOURCE_DIR) + "/examples/";

// Keys as an xterm sends them.
namespace key {
constexpr const char* Up = "\x1b[A";
constexpr const char* Down = "\x1b[B";
constexpr const char* Right = "\x1b[C";
constexpr const char* Left = "\x1b[D";
constexpr const char* Home = "\x1b[H";
constexpr const char* End = "\x1b[F";
constexpr const char* PgUp = "\x1b[5~";
constexpr const char* PgDn = "\x1b[6~";
constexpr const char* F1 = "\x1bOP";
constexpr const char* F2 = "\x1bOQ";
constexpr const char* F3 = "\x1bOR";
constexpr const char* F4 = "\x1bOS";
constexpr const char* F5 = "\x1b[15~";
constexpr const char* F6 = "\x1b[17~";
// The number after the semicolon is xterm's modifier: 2 for Shift, 3 for Alt.
constexpr const char* ShiftF6 = "\x1b[17;2~";
constexpr const char* F7 = "\x1b[18~";
constexpr const char* AltF7 = "\x1b[18;3~";
constexpr const char* Enter = "\r";
constexpr const char* CtrlJ = "\n";  // Ctrl-Enter on terminals that cannot send it
constexpr const char* Tab = "\t";
// Also the first byte of the arrow and function keys above. The tests wait for the screen or the
// exit after sending it, so that a following key cannot run together with it.
constexpr const char* Esc = "\x1b";
constexpr const char* CtrlC = "\x03";
}  // namespace key

// Rows and columns count from 0, so this is the 25th row.
constexpr int StatusRow = 24;

// Strips blanks on the right only, as RowText pads rows to the full width. A blank row becomes "".
std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Sends a key and waits until the screen shows text.
void Press(e2e::Terminal& t, const char* keys, std::string_view text) {
    // The text should be one that the key brings on: if it is on the screen already, the wait
    // proves nothing. A failed ASSERT leaves only this helper, and the calling test goes on with
    // its next step.
    t.Send(keys);
    ASSERT_TRUE(t.WaitForText(text)) << "waiting for \"" << text << "\" after "
                                     << testing::PrintToString(std::string(keys)) << "\n"
                                     << t.ScreenText();
}

// Sends a key and waits until the screen no longer shows text.
void PressUntilGone(e2e::Terminal& t, const char* keys, std::string_view text) {
    // For keys that close something and bring no new text. The text must be showing before the
    // call, or the condition holds without the key having done anything.
    t.Send(keys);
    ASSERT_TRUE(t.WaitUntil([&] { return !t.ScreenContains(text); }))
        << "\"" << text << "\" still shown after " << testing::PrintToString(std::string(keys)) << "\n"
        << t.ScreenText();
}

// Waits until the list highlight stands on a screen row.
void WaitHighlight(e2e::Terminal& t, const char* keys, int row) {
    // Column 3 holds the first digit of a session's date, and 0x79 is light blue on light grey,
    // the highlight's colours. The first session stands on row 2, so session n is on row n + 1.
    // With empty keys this only waits.
    t.Send(keys);
    ASSERT_TRUE(t.WaitUntil([&] { return e2e::PcAttribute(t.Cell(3, row)) == 0x79; }))
        << "no highlight on row " << row << " after " << testing::PrintToString(std::string(keys)) << "\n"
        << t.ScreenText();
}

// Call it after the key that ends the program. The exit code means something only once the exit
// has been seen, hence the ASSERT first; the last check is that the alternate screen was left.
void ExpectEnd(e2e::Terminal& t, int exitCode) {
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.ExitCode(), exitCode);
    EXPECT_FALSE(t.AltScreen());
}

TEST(QuillogProgram, UsageBoxWithoutArguments) {
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(Program));
    ASSERT_TRUE(t.WaitForText("Missing parameter."));
    // The text can show while the rest is still being drawn, so comparing whole rows needs a
    // screen that has come to rest.
    t.Settle();
    EXPECT_TRUE(t.AltScreen());
    EXPECT_EQ(t.Title(), "Quillog v0.95");
    EXPECT_EQ(t.RowText(0), " Quillog v0.95 OS/2 Logfile viewer                       Linux terminal edition ");
    EXPECT_TRUE(t.ScreenContains(" Quillog - Error "));
    EXPECT_TRUE(t.ScreenContains("Run with: QUILLOG d:\\path\\logfile1 d:\\path\\logfile2"));
    EXPECT_TRUE(t.ScreenContains("Note: You can view up to 20 files in one session!"));
    // An error box: yellow on red.
    int row = 0;
    for (; row < t.Rows(); ++row)
        if (t.RowText(row).find("Missing parameter.") != std::string::npos) break;
    // RowGlyphs has one element per cell, so the index found is a column. In RowText an index
    // counts UTF-8 bytes, and a frame glyph such as │ takes three, which would put the column two
    // too far right for each.
    const int column = static_cast<int>(t.RowGlyphs(row).find(U"Missing"));
    EXPECT_EQ(e2e::PcAttribute(t.Cell(column, row)), 0x4E);
    // Nothing but the three base windows and the box: the work area stays blank.
    std::string desktop;
    // One glyph for each of the 80 columns. Row 2 would hold the first session if the main screen
    // had been drawn.
    for (int i = 0; i < 80; ++i) desktop += "▓";
    EXPECT_EQ(t.RowText(2), desktop);
    EXPECT_EQ(Trimmed(t.RowText(StatusRow)), "");

    t.Send(key::Enter);
    ExpectEnd(t, 0);
}

TEST(QuillogProgram, WithoutATerminalSaysSoAndEndsWithOne) {
    const e2e::PlainRun run = e2e::RunWithoutTerminal(Program, {Examples + "NODE.LOG"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    // Must stop the test here: on an empty string size() - 1 wraps round to npos, which is also
    // what find returns, so the one-line check below would pass.
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1);  // one line
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
}

TEST(QuillogProgram, MainScreenGlyphsAndColours) {
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(Program, {Examples, "NODE.LOG"}));
    ASSERT_TRUE(t.WaitForText("Dials"));
    t.Settle();
    // The list box takes columns 0 to 31 and the detail boxes 32 to 79. A ► before the list's
    // right frame marks a name cut after 12 cells; "Beate Müller" has exactly 12 and gets none.
    const std::vector<std::string> expected = {
        " Quillog v0.95 OS/2 Logfile viewer                       Linux terminal edition ",
        "╒══════════ NODE.LOG ══════════╕╒═══════════════════ Status ═══════════════════╕",
        "│  06. Jan 03:19  Ingrid Halvo►││ Length: 0 min, 50 sec                        │",
        "│  06. Jan 03:36  Gunnar Stee  ││ Aka:    2:240/1          (Protected session) │",
        "│  06. Jan 03:52  Beate Müller ││ Protoc: Hydra                                │",
        "│  06. Jan 04:20  Carol Whitfi►││ Baud:   19200                                │",
        "│  06. Jan 04:27  Fjord Point  ││ F'Req:                                       │",
        "│  06. Jan 04:43  Piet de Vrie►│╘══════════════════════════════════════════════╛",
        "│  06. Jan 04:53  Beate Müller │╒════════════════════ Emsi ════════════════════╕",
        "│  06. Jan 05:09  Olav Brekke  ││ System: Sample System                        │",
    };
    for (std::size_t row = 0; row < expected.size(); ++row)
        EXPECT_EQ(t.RowText(static_cast<int>(row)), expected[row]) << "row " << row;
    EXPECT_EQ(t.RowText(22), "│                              ││ Total:  11              Failed: 3            │");
    EXPECT_NE(t.RowText(23).find(", 06. Jan]═"), std::string::npos);  // the highlighted session's date
    EXPECT_EQ(t.RowText(StatusRow), " ↓↑←→ Scroll  Enter View  F2 Show App  F3 In  F4 Out  F5 Aka  F6 Next  Esc Exit ");

    struct Colour {
        int column, row, attribute;
        const char* what;
    };
    // The high digit of an attribute is the background and the low one the foreground: 0x17 is
    // light grey on blue, 0x3E yellow on cyan. The columns follow from the rows above: in row 2
    // the label "Length:" starts at 34 and its value at 42.
    const Colour colours[] = {
        {0, 0, 0x70, "title line"},
        {1, 0, 0x71, "program name and version"},
        {20, 0, 0x70, "title text after the name"},
        {0, 1, 0x17, "list frame"},
        {3, 3, 0x17, "list row"},
        {3, 2, 0x79, "highlighted row"},
        {32, 1, 0x31, "detail box frame"},
        {34, 2, 0x30, "detail label"},
        {42, 2, 0x3E, "detail value"},
        {0, StatusRow, 0x70, "status line"},
        {1, StatusRow, 0x74, "status line key"},
    };
    for (const Colour& c : colours) EXPECT_EQ(e2e::PcAttribute(t.Cell(c.column, c.row)), c.attribute) << c.what;

    t.Send(key::Esc);
    ExpectEnd(t, 0);
}

TEST(QuillogProgram, WalkThroughEveryScreen) {
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(Program, {Examples, "NODE.LOG", "HUB.LOG", "POINT.LOG"}));
    ASSERT_TRUE(t.WaitForText("Dials"));

    // The list: movement keys, and the detail boxes follow the highlight.
    Press(t, key::Down, "System: Lakeside BBS");
    // Sends nothing: the detail box may be redrawn before the highlight is, so its text alone does
    // not prove that the highlight has moved.
    WaitHighlight(t, "", 3);
    EXPECT_NE(e2e::PcAttribute(t.Cell(3, 2)), 0x79);
    // The first session is on row 2, so the 14th is on row 2 + 13 = 15.
    WaitHighlight(t, key::End, 15);  // 14 sessions
    WaitHighlight(t, key::Home, 2);
    // The list has rows 2 to 22, more than 14 sessions fill, so one page reaches the last session.
    WaitHighlight(t, key::PgDn, 15);
    WaitHighlight(t, key::PgUp, 2);
    Press(t, key::Down, "System: Lakeside BBS");
    Press(t, key::Up, "Length: 0 min, 50 sec");

    // Names scroll sideways; Tab brings them back.
    Press(t, key::Right, "◄ngrid Halvor");
    Press(t, key::Left, "Ingrid Halvo►");
    // Scrolled once more, since Left has undone the first step and Tab needs something to bring
    // back.
    Press(t, key::Right, "◄ngrid Halvor");
    Press(t, key::Tab, "Ingrid Halvo►");

    // Application sessions.
    Press(t, key::F2, "F2 Hide App");
    EXPECT_TRUE(t.ScreenContains("[Application"));
    Press(t, key::F2, "F2 Show App");
    EXPECT_FALSE(t.ScreenContains("[Application"));

    // Received and sent files, AKAs; Esc closes each.
    Press(t, key::F3, " Receive ");
    EXPECT_TRUE(t.ScreenContains("550308A2.WE0      42.506"));
    Press(t, key::Down, "[2]");
    PressUntilGone(t, key::Esc, " Receive ");
    Press(t, key::F4, " Sent ");
    EXPECT_TRUE(t.ScreenContains("C:\\XEN\\OUT\\CD4D2FDD.PKT       4.109"));
    PressUntilGone(t, key::Esc, " Sent ");
    Press(t, key::F5, " Akalist ");
    EXPECT_TRUE(t.ScreenContains("39:100/1"));
    PressUntilGone(t, key::Esc, " Akalist ");
    // The main screen's status line is back after the last box has closed.
    EXPECT_TRUE(t.ScreenContains("F5 Aka  F6 Next"));

    // Help.
    Press(t, key::F1, "No help available");
    PressUntilGone(t, key::Enter, "No help available");

    // The log text viewer on the session, and its search.
    Press(t, key::Enter, "Search in section");
    EXPECT_TRUE(t.ScreenContains("XEN  Mailing Sample System (2:240/1)"));
    Press(t, key::PgDn, "End of mail session");
    Press(t, key::Tab, "XEN  Mailing Sample System (2:240/1)");
    Press(t, key::F7, "Find:");  // empty search text: the editor opens at once
    t.Send("rcvd-h");
    // The search box puts two blanks after "Find:", the viewer one, as checked after the search.
    // The blanks tell which of the two is showing.
    ASSERT_TRUE(t.WaitForText("Find:  rcvd-h"));
    Press(t, key::Enter, "Start search");
    Press(t, key::CtrlJ, "Ctrl-Enter Repeat");
    EXPECT_TRUE(t.ScreenContains("Find: rcvd-h"));
    // A repeated search brings no text of its own to wait for, so the next hit is recognised by
    // the screen differing from this one.
    const std::string firstHit = t.ScreenText();
    t.Send(key::CtrlJ);
    ASSERT_TRUE(t.WaitUntil([&] { return t.ScreenText() != firstHit; }));
    PressUntilGone(t, key::Esc, "Repeat");
    // Over the session only: a text from another session is not found there.
    Press(t, key::AltF7, "Find:  rcvd-h");
    // The box now holds a search text, so unlike the first time the editor has to be opened with
    // Enter.
    Press(t, key::Enter, "Find:  rcvd-h");
    // Six backspaces, one for each character of "rcvd-h".
    for (int i = 0; i < 6; ++i) t.Send("\x7f");
    // This name is in the second session of the list while the viewer is on the first, so it is in
    // the file but outside the section searched.
    t.Send("Gunnar");
    ASSERT_TRUE(t.WaitForText("Find:  Gunnar"));
    Press(t, key::Enter, "Start search");
    Press(t, key::CtrlJ, "Searched string not found");
    PressUntilGone(t, key::Enter, "Searched string not found");
    Press(t, key::Esc, "Enter View");

    // Other files and back; each keeps its place.
    Press(t, key::Down, "System: Lakeside BBS");
    Press(t, key::F6, " HUB.LOG ");
    Press(t, key::F6, " POINT.LOG ");
    // The third F6 goes from the last file round to the first.
    Press(t, key::F6, " NODE.LOG ");
    EXPECT_TRUE(t.ScreenContains("System: Lakeside BBS"));
    EXPECT_EQ(e2e::PcAttribute(t.Cell(3, 3)), 0x79);
    // Backwards from the first file goes round to the last.
    Press(t, key::ShiftF6, " POINT.LOG ");
    Press(t, key::ShiftF6, " HUB.LOG ");

    t.Send(key::Esc);
    ExpectEnd(t, 0);
}

TEST(QuillogProgram, FileThatCannotBeReadShowsAsEmptyInItsPlace) {
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(Program, {Examples, "NODE.LOG", "MISSING.LOG", "POINT.LOG"}));
    ASSERT_TRUE(t.WaitForText("Dials"));
    // The whole-file viewer on an empty text, between the two loaded files.
    Press(t, key::F6, "F7 Search");
    EXPECT_FALSE(t.ScreenContains("Dials"));
    EXPECT_FALSE(t.ScreenContains("MISSING"));
    Press(t, key::F6, " POINT.LOG ");
    // Back again, so the empty file is reached from both neighbours and keeps its place between
    // them.
    Press(t, key::ShiftF6, "F7 Search");
    Press(t, key::ShiftF6, " NODE.LOG ");
    Press(t, key::F6, "F7 Search");
    t.Send(key::Esc);  // Esc in that viewer ends the program
    ExpectEnd(t, 0);
}

TEST(QuillogProgram, BreakPrompt) {
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(Program, {Examples + "NODE.LOG"}));
    ASSERT_TRUE(t.WaitForText("Dials"));
    Press(t, key::CtrlC, "Do you want abbort this session ?");
    PressUntilGone(t, "n", "Do you want abbort this session ?");
    Press(t, key::Down, "System: Lakeside BBS");  // goes on where it was

    // A signal from outside must bring the same prompt as the key, here with the highlight already
    // moved.
    t.Kill(SIGINT);
    ASSERT_TRUE(t.WaitForText("Do you want abbort this session ?"));
    t.Send("y");
    ExpectEnd(t, 0);
}

TEST(QuillogProgram, EscGivesTheShellScreenBack) {
    e2e::Terminal t;
    // The shell takes the argument after its script as $0 and the rest as $@. It runs the program
    // as a child, without exec, so that it is still there to print the exit code on the screen
    // given back.
    ASSERT_TRUE(t.Start("/bin/sh", {"-c", "echo before the viewer; \"$0\" \"$@\"; echo exit code $?", Program,
                                    Examples + "POINT.LOG"}));
    ASSERT_TRUE(t.WaitForText("Dials"));
    EXPECT_TRUE(t.AltScreen());
    EXPECT_FALSE(t.ScreenContains("before the viewer"));
    t.Send(key::Esc);
    ASSERT_TRUE(t.WaitForText("exit code 0"));
    EXPECT_FALSE(t.AltScreen());
    // The two lines must be adjacent: the old text is back and the cursor stands where it was
    // before the program started.
    EXPECT_EQ(Trimmed(t.RowText(0)), "before the viewer");
    EXPECT_EQ(Trimmed(t.RowText(1)), "exit code 0");
    EXPECT_TRUE(t.CursorVisible());
    ASSERT_TRUE(t.WaitExit());
}

TEST(QuillogProgram, OutOfMemoryShowsTheRunTimeErrorBoxAndEndsWith216) {
    // AddressSanitizer reserves far more address space at start-up than the limit set below
    // allows.
    if (Sanitized) GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
    // A log of 1 GiB (sparse: it takes no disk) against an address space of 256 MiB.
    const std::filesystem::path big =
        std::filesystem::temp_directory_path() / ("quillog-big-" + std::to_string(::getpid()) + ".log");
    std::FILE* file = std::fopen(big.c_str(), "w");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(::ftruncate(::fileno(file), 1L << 30), 0);
    std::fclose(file);

    e2e::Terminal t;
    // ulimit -v counts in KiB: 262144 * 1024 bytes is 256 MiB. The && keeps the program from
    // running without the limit, and exec puts it in the shell's place, so the exit code seen at
    // the end is its own.
    ASSERT_TRUE(t.Start("/bin/sh", {"-c", "ulimit -v 262144 && exec \"$0\" \"$@\"", Program, big.string()}));
    // Kept in a variable so that the big file is removed before a failed ASSERT can leave the
    // test.
    const bool shown = t.WaitForText("Runtime error 216 at Addr ");
    std::filesystem::remove(big);
    ASSERT_TRUE(shown) << t.ScreenText();
    t.Settle();
    int row = 0;
    for (; row < t.Rows(); ++row)
        if (t.RowText(row).find("Runtime error") != std::string::npos) break;
    const std::string text = t.RowText(row);
    // "at Addr " is 8 characters long, so this is where the address starts.
    const std::size_t at = text.find("at Addr ") + 8;
    const std::string address = text.substr(at, 8);
    // Eight upper-case hex digits are expected; a shorter address would bring a blank or other
    // character into the substring and fail.
    EXPECT_EQ(address.find_first_not_of("0123456789ABCDEF"), std::string::npos) << address;
    EXPECT_TRUE(t.ScreenContains(" OK "));
    // The box is an error box, and the number and address stand out.
    const int column = static_cast<int>(t.RowGlyphs(row).find(U"Runtime"));
    EXPECT_EQ(e2e::PcAttribute(t.Cell(column, row)), 0x4E);
    // "Runtime error " has 14 characters, so this cell is the 2 of 216.
    EXPECT_NE(e2e::PcAttribute(t.Cell(column + 14, row)), 0x4E);
    t.Send(key::Enter);
    ExpectEnd(t, 216);
}

}  // namespace
