// End-to-end harness: runs a program in a pseudo-terminal behind a terminal
// emulator (libvterm), sends it bytes as a terminal's keyboard would, and
// reads back what the screen shows, cell by cell.
//
// Every Terminal has its own pseudo-terminal, so tests may run in parallel.
// The program gets TERM=xterm-256color and the C.UTF-8 locale.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// One cell as the emulator shows it. Colours are palette indexes (0-255),
// -1 for the terminal's default colour, -2 for a direct RGB colour.
struct ScreenCell {
    char32_t glyph = U' ';
    int fg = -1;
    int bg = -1;
    bool bold = false;
    bool reverse = false;
    bool underline = false;
};

// The PC colour number (0-15) a palette index 0-15 stands for (the inverse
// of the program's PC -> ANSI mapping), -1 for anything else.
int PcColour(int paletteIndex);
// The PC attribute (foreground + 16 x background) of a cell showing only
// palette colours 0-15 (default colours count as 7 on 0), -1 otherwise.
int PcAttribute(const ScreenCell& cell);

// UTF-8 text of Unicode characters.
std::string Utf8(std::u32string_view text);

class Terminal {
public:
    explicit Terminal(int columns = 80, int rows = 25);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Starts program with args (argv[1]...) in a new pseudo-terminal; env
    // entries "NAME=value" are added to (or replace in) the environment.
    bool Start(const std::string& program, const std::vector<std::string>& args = {},
               const std::vector<std::string>& env = {});

    // Sends bytes to the program as typed.
    void Send(std::string_view bytes);

    // Reads the program's output until none came for quietMs, or until
    // timeoutMs passed (then false). Ends early when the program closed the
    // terminal.
    bool Settle(int quietMs = 150, int timeoutMs = 10000);
    // Reads output until done() holds (true) or timeoutMs passed (false).
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000);
    // Until the UTF-8 text shows on some row.
    bool WaitForText(std::string_view text, int timeoutMs = 10000);

    // The screen.
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    ScreenCell Cell(int column, int row) const;
    std::u32string RowGlyphs(int row) const;
    std::string RowText(int row) const;  // UTF-8, the whole row
    std::string ScreenText() const;      // every row, each ended by '\n'
    bool ScreenContains(std::string_view text) const;
    // Changes the terminal's size (the program gets SIGWINCH).
    void Resize(int columns, int rows);

    // Terminal state the program set.
    bool AltScreen() const { return altScreen_; }
    const std::string& Title() const { return title_; }
    bool CursorVisible() const { return cursorVisible_; }
    int CursorShape() const { return cursorShape_; }  // 1 block, 2 underline, 3 bar
    int CursorRow() const;
    int CursorColumn() const;
    int Bells() const { return bells_; }
    // Every byte the program wrote.
    const std::string& Output() const { return output_; }

    // The process.
    pid_t Pid() const { return pid_; }
    void Kill(int sig);
    // Closes the terminal's side of the pseudo-terminal, as when a terminal
    // window is closed; the program's output is no longer read.
    void CloseTerminal();
    bool Running();
    // Waits for the program to end, reading its output meanwhile.
    bool WaitExit(int timeoutMs = 10000);
    int ExitCode() const { return exitCode_; }  // -1 unless it exited
    int TermSignal() const { return signal_; }  // 0 unless a signal ended it

private:
    bool ReadOnce(int timeoutMs);
    void Reap(bool wait);

    int columns_;
    int rows_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int master_ = -1;
    pid_t pid_ = -1;
    bool closed_ = false;
    int exitCode_ = -1;
    int signal_ = 0;
    bool altScreen_ = false;
    std::string title_;
    bool cursorVisible_ = true;
    int cursorShape_ = 1;
    int bells_ = 0;
    std::string output_;

    friend struct TerminalCallbacks;
};

// A program run with standard input, output and error on pipes (no terminal).
struct PlainRun {
    int exitCode = -1;
    int signal = 0;
    std::string out;
    std::string err;
};
PlainRun RunWithoutTerminal(const std::string& program, const std::vector<std::string>& args = {},
                            const std::vector<std::string>& env = {}, int timeoutMs = 10000);

}  // namespace e2e
