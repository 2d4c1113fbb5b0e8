// The quillog program on the terminals users have: log texts holding markup
// bytes leave every frame in place, the keys of the Linux console, rxvt and
// xterm, terminals without UTF-8 or without cursor addressing, job control,
// the signals that end the process, and a terminal that is too small.
#include "harness.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string Program = QUILLOG_BINARY;
const std::string Examples = std::string(QUILLOG_SOURCE_DIR) + "/examples/";

// A log file in a directory of its own, removed with the object.
class TempLog {
public:
    TempLog(const std::string& name, const std::string& text) {
        dir_ = std::filesystem::temp_directory_path() /
               ("quillog-term-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / name).string();
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~TempLog() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    static inline int counter_ = 0;
    std::filesystem::path dir_;
    std::string path_;
};

// Log lines with CR LF ends.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// A log whose texts hold markup bytes where the viewer, the list, the detail
// boxes and the transfer and AKA windows show them; marks is what stands in
// those places (the bytes themselves, or a plain letter for a reference run).
std::string MarkupLog(char right, char centre, char lineFeed) {
    const std::string r(1, right), c(1, centre), lf(1, lineFeed);
    std::vector<std::string> lines = {
        "# 06 Jan 03:17:01 XEN  Begin, XEN mailer 1.21/OS2 line 2",
        "# 06 Jan 03:17:01 XEN  ab" + r + "RIGHT",
        "# 06 Jan 03:17:01 XEN  the line after it",
        "+ 06 Jan 03:17:02 XEN  Incoming call at 33600",
        ": 06 Jan 03:17:03 XEN  Emsi receive",
        ": 06 Jan 03:17:03 XEN  Address: 2:240/17@fidonet",
        ": 06 Jan 03:17:03 XEN  Aka: 2:240/100" + r + "7 39:100/1",
        ": 06 Jan 03:17:03 XEN  Sysop: Ingrid" + r + "X",
        ": 06 Jan 03:17:03 XEN  Name: Lake" + c + "side BBS",
        ": 06 Jan 03:17:03 XEN  City: Pots" + lf + "dam",
        ": 06 Jan 03:17:03 XEN  Mailer: Skylark" + r + " 1.21",
        ": 06 Jan 03:17:03 XEN  Flags: CM,XA" + lf,
        ": 06 Jan 03:17:04 XEN  ZedZap mailsession",
        ": 06 Jan 03:17:05 XEN  ZRecv/32 C:\\XEN\\IN\\55" + r + "03a2.we0 (7533 bytes)",
        "+ 06 Jan 03:17:06 XEN  Rcvd-Z 55" + r + "03A2.WE0, 3766 cps",
        ": 06 Jan 03:17:06 XEN  ZSend/32 C:\\XEN\\OUT\\a" + lf + "b.pkt (100 bytes)",
        "+ 06 Jan 03:17:06 XEN  Sent-Z a" + lf + "b.pkt, 100 cps",
        "+ 06 Jan 03:17:07 XEN  Calling external request processor",
        "+ 06 Jan 03:17:07 MFRQ Begin Srif P" + lf + "Q 1.0",
        ": 06 Jan 03:17:08 XEN  " + std::string(60, 'w') + " and more of this line",
        ": 06 Jan 03:17:08 XEN  x" + lf,
    };
    for (int i = 0; i < 30; ++i) {
        std::string text = "filler " + std::to_string(i);
        if (i % 4 == 1) text += lf + "after a line feed";
        if (i % 4 == 3) text = r + text;
        lines.push_back(": 06 Jan 03:17:08 XEN  " + text);
    }
    lines.push_back("+ 06 Jan 03:17:09 XEN  End of mail session");
    lines.push_back("+ 06 Jan 03:17:10 XEN  Connection for 0:07");
    lines.push_back("+ 06 Jan 04:00:00 XEN  Incoming call at 28800");
    lines.push_back(": 06 Jan 04:00:01 XEN  Emsi receive");
    lines.push_back(": 06 Jan 04:00:01 XEN  Sysop: Gunnar Stee");
    lines.push_back("+ 06 Jan 04:00:09 XEN  Connection for 0:08");
    return Lines(lines);
}

bool IsFrameGlyph(char32_t g) { return g >= 0x2500 && g <= 0x257F; }

// Every frame cell of the reference screen shows the same on t.
void ExpectSameFrames(const e2e::Terminal& reference, const e2e::Terminal& t, const std::string& where) {
    int frames = 0;
    for (int row = 0; row < reference.Rows(); ++row) {
        for (int column = 0; column < reference.Columns(); ++column) {
            const char32_t want = reference.Cell(column, row).glyph;
            if (!IsFrameGlyph(want)) continue;
            ++frames;
            ASSERT_EQ(t.Cell(column, row).glyph, want) << where << ": frame cell " << column << "," << row << " lost\n"
                                                       << t.ScreenText() << "\nreference:\n"
                                                       << reference.ScreenText();
        }
    }
    EXPECT_GT(frames, 100) << where;
}

void SendBoth(e2e::Terminal& a, e2e::Terminal& b, const char* keys) {
    a.Send(keys);
    b.Send(keys);
    a.Settle();
    b.Settle();
}

TEST(TerminalPort, MarkupBytesInLogTextsLeaveEveryFrame) {
    TempLog faulty("MARKUP.LOG", MarkupLog('\x12', '\x03', '\x0a'));
    TempLog clean("MARKUP.LOG", MarkupLog('R', 'C', 'L'));
    e2e::Terminal t, ref;
    ASSERT_TRUE(t.Start(Program, {faulty.Path()}));
    ASSERT_TRUE(ref.Start(Program, {clean.Path()}));
    ASSERT_TRUE(t.WaitForText("Dials"));
    ASSERT_TRUE(ref.WaitForText("Dials"));
    t.Settle();
    ref.Settle();

    ExpectSameFrames(ref, t, "session list");
    EXPECT_TRUE(t.ScreenContains("Length: 0 min, 7 sec")) << t.ScreenText();
    EXPECT_TRUE(t.ScreenContains("F'Req:  External (Srif P◙Q)")) << t.ScreenText();
    EXPECT_TRUE(t.ScreenContains("City:   Pots◙dam")) << t.ScreenText();
    // Away and back: the list and the boxes are drawn again the same way.
    const std::string first = t.ScreenText();
    SendBoth(t, ref, "\x1b[B");
    ExpectSameFrames(ref, t, "second session");
    SendBoth(t, ref, "\x1b[A");
    ExpectSameFrames(ref, t, "back on the first session");
    EXPECT_EQ(t.ScreenText(), first);

    // The pop-ups: frames intact while open, and the screen as before once closed.
    for (const char* popup : {"\x1bOR", "\x1bOS", "\x1b[15~"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(popup)));
        SendBoth(t, ref, popup);
        ExpectSameFrames(ref, t, "pop-up");
        SendBoth(t, ref, "\x1b");
        EXPECT_EQ(t.ScreenText(), first);
    }

    // The viewer on the session's lines, and further down them.
    SendBoth(t, ref, "\r");
    ExpectSameFrames(ref, t, "viewer");
    EXPECT_TRUE(t.ScreenContains("x◙")) << t.ScreenText();
    for (int i = 0; i < 25; ++i) t.Send("\x1b[B"), ref.Send("\x1b[B");
    t.Settle();
    ref.Settle();
    ExpectSameFrames(ref, t, "viewer further down");
    EXPECT_EQ(t.RowText(23), ref.RowText(23));  // the line number in the bottom border
    SendBoth(t, ref, "\x1b[F");
    ExpectSameFrames(ref, t, "viewer at the end");
    SendBoth(t, ref, "\x1b[H");
    ExpectSameFrames(ref, t, "viewer at the start");

    t.Send("\x1b");
    t.Settle();
    t.Send("\x1b");
    ref.Send("\x1b");
    ref.Settle();
    ref.Send("\x1b");
    ASSERT_TRUE(t.WaitExit());
    ASSERT_TRUE(ref.WaitExit());
    EXPECT_EQ(t.ExitCode(), 0);
}

// The list title names the file shown.
bool ShowsFile(e2e::Terminal& t, const char* name) {
    return t.WaitUntil([&] { return t.RowText(1).find(name) != std::string::npos; }, 5000);
}

TEST(TerminalPort, ShiftF6OfEveryTerminalMovesToThePreviousFile) {
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(Program, {Examples, "NODE.LOG", "HUB.LOG", "POINT.LOG"}));
    ASSERT_TRUE(t.WaitForText("Dials"));
    ASSERT_TRUE(ShowsFile(t, "NODE.LOG")) << t.ScreenText();
    const struct {
        const char* terminal;
        const char* shiftF6;
    } forms[] = {
        {"xterm", "\x1b[17;2~"},
        {"Linux console and rxvt", "\x1b[29~"},
        {"rxvt", "\x1b[17$"},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.terminal);
        t.Send("\x1b[17~");  // F6
        ASSERT_TRUE(ShowsFile(t, "HUB.LOG")) << t.ScreenText();
        t.Send(form.shiftF6);
        ASSERT_TRUE(ShowsFile(t, "NODE.LOG")) << t.ScreenText();
    }
    // The console's Shift-F8 (CSI 32~) is not Shift-F6.
    t.Send("\x1b[32~");
    t.Settle();
    EXPECT_NE(t.RowText(1).find("NODE.LOG"), std::string::npos);
    // The console's F1 to F5 and Alt-F7 as Esc before F7's sequence in the viewer.
    t.Send("\x1b[[A");
    ASSERT_TRUE(t.WaitForText("Help")) << t.ScreenText();
    t.Send("\r");
    ASSERT_TRUE(t.WaitUntil([&] { return !t.ScreenContains(" Help "); })) << t.ScreenText();
    t.Send("\r");
    ASSERT_TRUE(t.WaitForText("Search in section")) << t.ScreenText();  // the viewer's status line
    t.Send("\x1b\x1b[18~");
    ASSERT_TRUE(t.WaitForText("Start search")) << t.ScreenText();  // the find box's
    for (int i = 0; i < 6 && t.Running(); ++i) {
        t.Send("\x1b");
        t.Settle();
    }
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.ExitCode(), 0);
}

// Terminals without UTF-8 draw the frames with their line-drawing set, as
// their description gives it, and no padding reaches the screen.
TEST(TerminalPort, LineDrawingSetWithoutUtf8) {
    for (const char* term : {"vt220", "vt100", "linux", "rxvt"}) {
        SCOPED_TRACE(term);
        e2e::Terminal t;
        ASSERT_TRUE(t.Start(Program, {Examples + "NODE.LOG"}, {std::string("TERM=") + term, "LANG=C", "LC_ALL=C"}));
        ASSERT_TRUE(t.WaitForText("Dials"));
        t.Settle();
        EXPECT_EQ(t.Output().find("$<"), std::string::npos);
        const std::string screen = t.ScreenText();
        EXPECT_EQ(screen.find("lqq"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("qqk"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("$<"), std::string::npos) << screen;
        EXPECT_NE(screen.find("───"), std::string::npos) << screen;
        EXPECT_NE(screen.find("│"), std::string::npos) << screen;
        // The top row stays on top: nothing shifted the rows.
        EXPECT_NE(t.RowText(0).find("Quillog v0.95"), std::string::npos) << screen;
        t.Send("\x1b");
        ASSERT_TRUE(t.WaitExit());
        EXPECT_EQ(t.ExitCode(), 0);
        EXPECT_FALSE(t.AltScreen());
        EXPECT_EQ(t.Output().find("$<"), std::string::npos);
    }
}

TEST(TerminalPort, TerminalsThatCannotPlaceTheCursorAreRefused) {
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(Program, {Examples + "NODE.LOG"}, {"TERM=dumb"}));
    ASSERT_TRUE(t.WaitExit());
    EXPECT_EQ(t.ExitCode(), 1);
    EXPECT_EQ(t.Output(), "quillog: terminal type 'dumb' cannot place the cursor (TERM)\r\n");
    EXPECT_FALSE(t.AltScreen());

    // A type name with an escape sequence in it is shown, not obeyed.
    e2e::Terminal u;
    ASSERT_TRUE(u.Start(Program, {Examples + "NODE.LOG"}, {"TERM=x\x1b[2Jy\x07"}));
    ASSERT_TRUE(u.WaitExit());
    EXPECT_EQ(u.ExitCode(), 1);
    EXPECT_EQ(u.Output(), "quillog: unknown terminal type 'x\\x1B[2Jy\\x07' (TERM)\r\n");
    EXPECT_EQ(u.Bells(), 0);
}

// On the way out the cursor shape is put back (the description's Se) only
// when the line editor changed it.
TEST(TerminalPort, CursorShapeIsPutBackOnlyWhenTheEditorChangedIt) {
    {
        e2e::Terminal t;
        ASSERT_TRUE(t.Start(Program, {Examples + "NODE.LOG"}));
        ASSERT_TRUE(t.WaitForText("Dials"));
        t.Send("\x1b");
        ASSERT_TRUE(t.WaitExit());
        for (char shape = '0'; shape <= '6'; ++shape) {
            EXPECT_EQ(t.Output().find(std::string("\x1b[") + shape + " q"), std::string::npos) << shape;
        }
    }
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(Program, {Examples + "NODE.LOG"}));
    ASSERT_TRUE(t.WaitForText("Dials"));
    t.Send("\r");
    ASSERT_TRUE(t.WaitForText("Search in section"));
    t.Send("\x1b[18~");  // F7: the find box opens its editor at once
    ASSERT_TRUE(t.WaitUntil([&] { return t.CursorVisible(); })) << t.ScreenText();
    for (int i = 0; i < 6 && t.Running(); ++i) {
        t.Send("\x1b");
        t.Settle();
    }
    ASSERT_TRUE(t.WaitExit());
    const std::string& out = t.Output();
    const std::size_t underline = out.rfind("\x1b[4 q");
    ASSERT_NE(underline, std::string::npos);
    const std::size_t reset = out.rfind("\x1b[2 q");  // xterm's Se
    EXPECT_TRUE(reset != std::string::npos && reset > underline);
    EXPECT_LT(reset, out.rfind("\x1b[?1049l"));
}

// The pid of the only child of process pid.
pid_t ChildOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child = -1;
    in >> child;
    return child;
}

// The terminal given back: main screen, cursor shown, autowrap on.
void ExpectGivenBack(const e2e::Terminal& t, std::size_t from) {
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.CursorVisible());
    const std::string out = t.Output().substr(from);
    const std::size_t left = out.rfind("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos);
    const std::size_t wrap = out.rfind("\x1b[?7h");
    EXPECT_TRUE(wrap != std::string::npos && wrap < left);
    EXPECT_NE(out.find("\x1b[23;0t", left), std::string::npos);  // the user's title back
}

TEST(TerminalPort, CtrlZAndSigtstpStopWithTheUserScreenAndFgGoesOnInRawMode) {
    e2e::Terminal t;
    ASSERT_TRUE(t.Start("/bin/bash", {"--norc", "--noprofile", "-i"}, {"PS1=user$ ", "HISTFILE=/dev/null"}));
    ASSERT_TRUE(t.WaitForText("user$"));
    t.Send(Program + " " + Examples + " NODE.LOG HUB.LOG\r");
    ASSERT_TRUE(t.WaitForText("Dials")) << t.ScreenText();
    t.Settle();
    ASSERT_TRUE(t.AltScreen());
    const pid_t program = ChildOf(t.Pid());
    ASSERT_GT(program, 0);

    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "Ctrl-Z" : "SIGTSTP");
        const std::size_t from = t.Output().size();
        if (way == 0)
            t.Send("\x1a");
        else
            ::kill(program, SIGTSTP);
        // The shell's screen, with its prompt and a visible cursor.
        ASSERT_TRUE(t.WaitUntil([&] { return !t.AltScreen() && t.ScreenContains("Stopped"); })) << t.ScreenText();
        t.Settle();
        ExpectGivenBack(t, from);
        EXPECT_FALSE(t.ScreenContains("Dials"));

        t.Send("fg\r");
        ASSERT_TRUE(t.WaitUntil([&] { return t.AltScreen() && t.ScreenContains("Dials"); })) << t.ScreenText();
        t.Settle();
        EXPECT_FALSE(t.CursorVisible());
        EXPECT_EQ(t.Title(), "Quillog v0.95");
        // Keys act at once, without Enter and without being echoed.
        t.Send("\x1b[17~");  // F6
        ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(1).find("HUB.LOG") != std::string::npos; }, 5000))
            << t.ScreenText();
        t.Send("\x1b[17;2~");
        ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(1).find("NODE.LOG") != std::string::npos; }, 5000))
            << t.ScreenText();
        EXPECT_FALSE(t.ScreenContains("^[")) << t.ScreenText();
    }
    // SIGSTOP cannot be caught, so the terminal is not given back; after fg
    // the program still takes keys at once, whatever the shell set meanwhile.
    ::kill(program, SIGSTOP);
    ASSERT_TRUE(t.WaitForText("Stopped")) << t.ScreenText();
    t.Send("fg\r");
    ASSERT_TRUE(t.WaitUntil([&] { return t.ScreenContains("Dials") && !t.ScreenContains("Stopped"); }))
        << t.ScreenText();
    t.Send("\x1b[17~");
    ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(1).find("HUB.LOG") != std::string::npos; }, 5000)) << t.ScreenText();
    t.Send("\x1b");
    // The restored screen shows earlier prompts already: wait until the
    // program has ended, or the exit below could reach it as keys (Esc and
    // "e" within the Esc wait make Alt-E).
    ASSERT_TRUE(t.WaitUntil([&] { return ChildOf(t.Pid()) != program; })) << t.ScreenText();
    ASSERT_TRUE(t.WaitForText("user$")) << t.ScreenText();
    EXPECT_FALSE(t.AltScreen());
    t.Send("exit\r");
    ASSERT_TRUE(t.WaitExit());
}

// The state letter of process pid (R, S, T, ...), '?' when it is gone.
char ProcessState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An interactive bash on the terminal, for job control. Commands run with
// Run wait for a marker that only their output shows.
class JobShell {
public:
    JobShell() : files_("before", "") {
        EXPECT_TRUE(t.Start("/bin/bash", {"--norc", "--noprofile", "-i"}, {"PS1=user$ ", "HISTFILE=/dev/null"}));
        EXPECT_TRUE(t.WaitForText("user$"));
        Run("stty -a > " + files_.Path());
    }
    // Runs command and waits until it is done.
    void Run(const std::string& command) {
        const int n = ++marks_;
        t.Send(command + "; echo mark$((" + std::to_string(n) + "+1000))\r");
        EXPECT_TRUE(t.WaitForText("mark" + std::to_string(n + 1000))) << t.ScreenText();
    }
    // The pid of the program the shell runs now.
    pid_t Program() {
        pid_t pid = -1;
        t.WaitUntil([&] { return (pid = ChildOf(t.Pid())) > 0; });
        return pid;
    }
    // The terminal as it was before the program: the same settings, the
    // main screen, a visible cursor.
    void ExpectAsBefore() {
        const std::string after = files_.Path() + ".after";
        Run("stty -a > " + after);
        EXPECT_EQ(FileText(after), FileText(files_.Path()));
        std::filesystem::remove(after);
        EXPECT_FALSE(t.AltScreen());
        EXPECT_TRUE(t.CursorVisible());
    }
    void Exit() {
        t.Send("exit\r");
        EXPECT_TRUE(t.WaitExit());
    }

    e2e::Terminal t;

private:
    TempLog files_;
    int marks_ = 0;
};

const std::string OneLog = Program + " " + Examples + "NODE.LOG";

TEST(TerminalPort, BgThenFgBringsTheProgramBack) {
    JobShell shell;
    e2e::Terminal& t = shell.t;
    t.Send(OneLog + "\r");
    ASSERT_TRUE(t.WaitForText("Dials")) << t.ScreenText();
    const pid_t program = shell.Program();
    t.Send("\x1a");
    ASSERT_TRUE(t.WaitUntil([&] { return !t.AltScreen() && t.ScreenContains("Stopped"); })) << t.ScreenText();
    // Going on in the background, it leaves the shell's screen alone and
    // stops again where it would read the terminal.
    t.Send("bg\r");
    ASSERT_TRUE(t.WaitUntil([&] { return ProcessState(program) == 'T'; })) << ProcessState(program);
    t.Settle();
    EXPECT_FALSE(t.AltScreen());
    t.Send("fg\r");
    ASSERT_TRUE(t.WaitUntil([&] { return t.AltScreen() && t.ScreenContains("Dials"); })) << t.ScreenText();
    t.Send("\r");  // keys act at once again: Enter opens the viewer
    ASSERT_TRUE(t.WaitForText("Search in section")) << t.ScreenText();
    t.Send("\x1b");
    t.Settle();
    t.Send("\x1b");
    ASSERT_TRUE(t.WaitUntil([&] { return ChildOf(t.Pid()) != program; })) << t.ScreenText();
    shell.Run("echo status=$?");
    EXPECT_TRUE(t.ScreenContains("status=0")) << t.ScreenText();
    shell.ExpectAsBefore();
    shell.Exit();
}

TEST(TerminalPort, KillAfterCtrlZEndsAtOnceWithStatusZero) {
    JobShell shell;
    e2e::Terminal& t = shell.t;
    t.Send(OneLog + "\r");
    ASSERT_TRUE(t.WaitForText("Dials")) << t.ScreenText();
    const pid_t program = shell.Program();
    t.Send("\x1a");
    ASSERT_TRUE(t.WaitUntil([&] { return !t.AltScreen() && t.ScreenContains("Stopped"); })) << t.ScreenText();
    t.Send("kill %1\r");
    ASSERT_TRUE(t.WaitUntil([&] { return ChildOf(t.Pid()) != program; })) << t.ScreenText();
    // bash says "Done" for a job that ended with status 0, at its next prompt.
    shell.Run("true");
    EXPECT_TRUE(t.WaitForText("Done")) << t.ScreenText();
    EXPECT_FALSE(t.ScreenContains("Terminated")) << t.ScreenText();
    EXPECT_FALSE(t.ScreenContains("abbort")) << t.ScreenText();
    shell.ExpectAsBefore();
    shell.Exit();
}

TEST(TerminalPort, StartedInTheBackgroundWaitsStoppedUntilFg) {
    JobShell shell;
    e2e::Terminal& t = shell.t;
    t.Send(OneLog + " &\r");
    const pid_t program = shell.Program();
    ASSERT_TRUE(t.WaitUntil([&] { return ProcessState(program) == 'T'; })) << ProcessState(program);
    t.Settle();
    // The shell's screen as it was: prompt, cursor, no alternate screen.
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.CursorVisible());
    EXPECT_TRUE(t.ScreenContains("user$")) << t.ScreenText();
    t.Send("fg\r");
    ASSERT_TRUE(t.WaitUntil([&] { return t.AltScreen() && t.ScreenContains("Dials"); })) << t.ScreenText();
    t.Settle();
    EXPECT_FALSE(t.CursorVisible());
    t.Send("\x1b");
    ASSERT_TRUE(t.WaitUntil([&] { return ChildOf(t.Pid()) != program; })) << t.ScreenText();
    shell.Run("echo status=$?");
    EXPECT_TRUE(t.ScreenContains("status=0")) << t.ScreenText();
    shell.ExpectAsBefore();
    shell.Exit();
}

TEST(TerminalPort, SignalsThatEndTheProcessGiveTheTerminalBackFirst) {
    for (int sig : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGPROF}) {
        SCOPED_TRACE(sig);
        e2e::Terminal t;
        // No core file from SIGQUIT or SIGXCPU.
        ASSERT_TRUE(t.Start("/bin/sh", {"-c", "ulimit -c 0; exec \"$0\" \"$@\"", Program, Examples + "NODE.LOG"}));
        ASSERT_TRUE(t.WaitForText("Dials"));
        t.Settle();
        t.Kill(sig);
        ASSERT_TRUE(t.WaitExit());
        EXPECT_EQ(t.TermSignal(), sig);
        ExpectGivenBack(t, 0);
    }
}

TEST(TerminalPort, OnlyEscAndCtrlCActWhileTheTerminalIsTooSmall) {
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(Program, {Examples + "NODE.LOG"}));
    ASSERT_TRUE(t.WaitForText("Dials"));
    t.Settle();
    const std::string before = t.ScreenText();
    t.Resize(60, 20);
    ASSERT_TRUE(t.WaitForText("Please enlarge the terminal to 80 x 25")) << t.ScreenText();
    EXPECT_EQ(t.RowText(1).rfind("or press Esc to end the program", 0), 0u) << t.ScreenText();
    // Enter would open the viewer, q and Down do nothing either.
    t.Send("\x1b[B\rq");
    t.Settle(300);
    EXPECT_TRUE(t.Running());
    t.Resize(80, 25);
    ASSERT_TRUE(t.WaitForText("Dials")) << t.ScreenText();
    t.Settle();
    EXPECT_EQ(t.ScreenText(), before);

    // At 80 x 24 (the usual default size) Esc and Ctrl-C end it at once,
    // with the user's screen back.
    for (const char* key : {"\x1b", "\x03"}) {
        SCOPED_TRACE(key[0] == '\x1b' ? "Esc" : "Ctrl-C");
        e2e::Terminal u(80, 24);
        ASSERT_TRUE(u.Start(Program, {Examples + "NODE.LOG"}));
        ASSERT_TRUE(u.WaitForText("or press Esc to end the program")) << u.ScreenText();
        u.Send(key);
        ASSERT_TRUE(u.WaitExit());
        EXPECT_EQ(u.ExitCode(), 0);
        ExpectGivenBack(u, 0);
        EXPECT_FALSE(u.ScreenContains("enlarge")) << u.ScreenText();
    }
}

}  // namespace
