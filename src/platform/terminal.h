// The platform on a real terminal: the 80 x 25 cell buffer shown through
// the terminal description's own sequences on the alternate screen, keys
// read raw and decoded, tones as the bell, the break request from Ctrl-C,
// SIGINT and SIGTERM (in the foreground).
//
// Only one terminal backend can be open at a time. Every way the program
// ends gives the terminal back as it was: Close or the destructor, exit(),
// an uncaught exception (terminate), and every signal whose default action
// ends the process (restored with plain writes, then the signal's default
// action). Ctrl-Z and SIGTSTP give the terminal back the same way and stop
// the process. The terminal is taken (again) only while the program is in
// the foreground: on SIGCONT, and wherever keys are waited for, so that fg
// brings it back after bg too; in the background the key wait stops the
// program with SIGTTIN until fg. SIGHUP, the end of input (the terminal is
// gone), or SIGTERM while stopped or in the background makes the next
// KbdPeek, KbdCharIn, KbdWait or TakeBreakRequest throw support::ProgramHalt
// with exit code 0, once; after a hangup output is dropped from then on, and
// a key wanted after that ends the process at once, as no key can come any
// more.
#pragma once

#include <memory>
#include <string>

#include "platform/cellbuffer.h"
#include "platform/clipboard.h"
#include "platform/keydecode.h"
#include "platform/platform.h"
#include "platform/render.h"

namespace platform {

class TerminalBackend : public Backend {
public:
    // Takes over the terminal on standard input and output. Returns nothing
    // and sets error to a one-line reason, touching nothing, when either is
    // not a terminal, TERM is unset or unknown, its description cannot place
    // the cursor, or a terminal is already open.
    static std::unique_ptr<TerminalBackend> Open(std::string& error);

    ~TerminalBackend() override;
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    // Gives the terminal back (screen, modes, title, signal handlers); the
    // backend then only keeps its cell buffer. Safe to call twice.
    void Close();

    // Backend.
    std::uint16_t VioGetBuf() override;
    void VioReadCellStr(std::uint8_t* buffer, std::uint16_t& count, int row, int column) override;
    void VioWrtCellStr(const std::uint8_t* buffer, std::uint16_t count, int row, int column) override;
    void VioWrtNCell(const std::uint8_t cell[2], std::uint16_t times, int row, int column) override;
    void VioScrollUp(int top, int left, int bottom, int right, int lines, const std::uint8_t cell[2]) override;
    void VioGetCurPos(std::uint16_t& row, std::uint16_t& column) override;
    void VioSetCurPos(std::uint16_t row, std::uint16_t column) override;
    void VioSetCurType(std::uint8_t first, std::uint8_t last, bool visible) override;
    bool KbdPeek() override;
    KeyData KbdCharIn() override;
    void KbdFlushBuffer() override;
    bool KbdWait(int timeoutMs, int extraFd) override;
    void DosSleep(std::uint32_t milliseconds) override;
    void DosBeep(std::uint16_t frequency, std::uint16_t milliseconds) override;
    void SetTitle(std::string_view title) override;
    bool SetClipboard(std::string_view text) override;
    void Flush() override;
    bool TakeBreakRequest() override;

private:
    struct Setup;
    explicit TerminalBackend(const Setup& setup);

    void CheckHangup();
    void ClaimTerminal();
    void ReadInput(int timeoutMilliseconds);
    void TakeInput(short revents);
    void ResolveEscapeWait();
    int EscapeWaitLeft(int wait) const;
    bool WaitForInput(int timeoutMilliseconds, int extraFd);
    void DropUnseenKeys();
    void Suspend();
    void Write(const std::string& bytes);
    void WriteBytes(const std::string& bytes);

    CellBuffer screen_{ScreenColumns, ScreenRows, 0x20, 0x07};
    ScreenPainter painter_;
    KeyDecoder decoder_;
    bool open_ = false;
    bool dirty_ = true;
    bool hangupReported_ = false;
    bool outputDead_ = false;
    bool cursorShapes_ = false;
    bool titles_ = false;
    bool utf8_ = true;
    int columns_ = -1;  // the terminal's size as last asked, -1 to ask
    int rows_ = -1;
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    bool cursorVisible_ = false;
    bool wantBlockCursor_ = false;
    // What the terminal was last told about the cursor.
    bool shownCursorVisible_ = false;
    int shownCursorShape_ = -1;  // 0 underline, 1 block, -1 not set
    int shownCursorRow_ = -1;
    int shownCursorColumn_ = -1;
    long long lastInputMs_ = 0;
    int breaks_ = 0;  // Ctrl-C keys read and not yet taken
    std::string bell_;
    std::string showCursor_;
    std::string hideCursor_;
    std::string blockCursor_;
    std::string underlineCursor_;
    ClipboardCodes clipboard_;
};

// Opens the terminal and installs it as the platform backend for the life of
// the object; at its end the backend is uninstalled and the terminal given back.
class ScopedTerminal {
public:
    ScopedTerminal() = default;
    ~ScopedTerminal();
    ScopedTerminal(const ScopedTerminal&) = delete;
    ScopedTerminal& operator=(const ScopedTerminal&) = delete;

    // False, with a one-line reason in error, when there is no usable terminal.
    bool Open(std::string& error);
    TerminalBackend* backend() const { return backend_.get(); }

private:
    std::unique_ptr<TerminalBackend> backend_;
    Backend* previous_ = nullptr;
};

}  // namespace platform
