#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <langinfo.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

#include "platform/cp437.h"
#include "platform/terminfo.h"
#include "support/run_error.h"
#include "support/signals.h"

namespace platform {

// ---------------------------------------------------------------------------
// Process-wide state shared with the signal handlers. Only plain data here:
// the handlers may use nothing but write, tcgetattr, tcsetattr, tcgetpgrp,
// getpgrp and the registry's default action (support/signals.h). Each
// saves errno before its first call and puts it back.

namespace {

// Keys come from standard input, or from the controlling terminal when
// standard input is redirected (a log read from /dev/stdin) and standard
// output is that terminal. Set once when the terminal is opened.
int InputFd = STDIN_FILENO;
constexpr int OutputFd = STDOUT_FILENO;

volatile sig_atomic_t gBreakSignal = 0;
volatile sig_atomic_t gHangup = 0;
volatile sig_atomic_t gEndRequest = 0;  // SIGTERM while stopped or in the background
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gResumed = 0;       // the terminal was taken again: draw everything
volatile sig_atomic_t gOpen = 0;          // a backend is open and wants the terminal
volatile sig_atomic_t gActive = 0;        // the terminal is taken over and needs giving back
volatile sig_atomic_t gCursorShaped = 0;  // a cursor shape was sent since the terminal was taken
volatile sig_atomic_t gWriting = 0;       // the program is sending output
volatile sig_atomic_t gStopPending = 0;   // a stop came while it was

struct termios gSavedTermios;

// The handlers of the signals a key wait must see at once write a byte here;
// the wait polls its read end beside the terminal. Made once per process.
int gWakePipe[2] = {-1, -1};

void Wake() {
    if (gWakePipe[1] < 0) return;
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gWakePipe[1], &byte, 1);  // a full pipe wakes all the same
    errno = saved;
}

void DrainWake() {
    char buffer[64];
    while (gWakePipe[0] >= 0 && ::read(gWakePipe[0], buffer, sizeof buffer) > 0) {
    }
}

// A fixed byte sequence the handlers can send.
struct Bytes {
    char data[768];
    std::size_t length = 0;
    void Set(const std::string& text) {
        length = std::min(text.size(), sizeof data);
        std::memcpy(data, text.data(), length);
    }
};
Bytes gRestoreHead;  // up to the cursor shape
Bytes gCursorReset;  // the cursor shape back, only when it was changed
Bytes gRestoreTail;  // the rest, after the cursor
Bytes gTakeOver;     // what taking the terminal sends
Bytes gTitle;        // the program's title as last sent

// The signals whose default action ends the process, apart from the ones
// with a meaning of their own (SIGINT, SIGTERM: break; SIGHUP: hangup):
// they give the terminal back and then end the process as the signal does.
constexpr int FatalSignals[] = {SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGSEGV,
                                SIGUSR1,   SIGUSR2, SIGPIPE, SIGALRM, SIGSTKFLT, SIGXCPU, SIGXFSZ,
                                SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
constexpr int SignalSlots = 65;
bool gInstalled[SignalSlots] = {};
bool gJobControl = false;  // SIGTSTP was not ignored when the terminal was taken
std::terminate_handler gPreviousTerminate = nullptr;
bool gAtExitRegistered = false;

void WriteRaw(const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(OutputFd, bytes, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

void WriteRaw(const Bytes& bytes) { WriteRaw(bytes.data, bytes.length); }

// The terminal's settings for the program: bytes as they come, no echo, no
// signals from keys (Ctrl-C and Ctrl-Z are read as bytes).
struct termios RawFrom(const struct termios& cooked) {
    struct termios raw = cooked;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | PARMRK);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// Gives the terminal back; async-signal-safe and idempotent.
void EmergencyRestore() {
    const int saved = errno;
    if (!gActive) return;
    gActive = 0;
    WriteRaw(gRestoreHead);
    if (gCursorShaped) WriteRaw(gCursorReset);
    gCursorShaped = 0;
    WriteRaw(gRestoreTail);
    ::tcsetattr(InputFd, TCSANOW, &gSavedTermios);
    errno = saved;
}

bool InForeground() { return ::tcgetpgrp(InputFd) == ::getpgrp(); }

// Takes the terminal (again) while the program is in the foreground; the
// settings the user has now are the ones given back later. Async-signal-safe.
void TakeTerminal() {
    const int saved = errno;
    if (!gOpen || gActive || !InForeground()) {
        errno = saved;  // in the background: the key wait looks again
        return;
    }
    struct termios now;
    if (::tcgetattr(InputFd, &now) == 0) gSavedTermios = now;
    const struct termios raw = RawFrom(gSavedTermios);
    gActive = 1;
    ::tcsetattr(InputFd, TCSANOW, &raw);
    WriteRaw(gTakeOver);
    WriteRaw(gTitle);
    gResumed = 1;
    errno = saved;
}

using support::SignalAnswer;

SignalAnswer OnBreakSignal(int, siginfo_t*, void*) {
    gBreakSignal = 1;
    Wake();
    return SignalAnswer::Handled;
}

// SIGTERM opens the break prompt only where the user can answer it: while
// stopped (bash's kill %1 sends SIGTERM, then SIGCONT) or in the background
// it ends the program at once, as a confirmed break would.
SignalAnswer OnTerminateSignal(int, siginfo_t*, void*) {
    const int saved = errno;
    if (gActive && InForeground())
        gBreakSignal = 1;
    else
        gEndRequest = 1;
    Wake();
    errno = saved;
    return SignalAnswer::Handled;
}

SignalAnswer OnHangup(int, siginfo_t*, void*) {
    gHangup = 1;
    Wake();
    return SignalAnswer::Handled;
}

SignalAnswer OnResize(int, siginfo_t*, void*) {
    gResized = 1;
    Wake();
    return SignalAnswer::Handled;
}

SignalAnswer OnContinue(int, siginfo_t*, void*) {
    const int saved = errno;
    gResized = 1;
    Wake();
    if (gActive && InForeground()) {
        // Stopped by a signal that cannot be caught (SIGSTOP): the terminal
        // was not given back, but the shell may have changed its settings.
        const struct termios raw = RawFrom(gSavedTermios);
        ::tcsetattr(InputFd, TCSANOW, &raw);
    }
    TakeTerminal();
    errno = saved;
    return SignalAnswer::Handled;
}

// Ctrl-Z or SIGTSTP: the terminal goes back to the user, the process stops
// as the signal's default action does, and on SIGCONT it takes the terminal
// again (OnContinue; here too, in case SIGCONT's handler ran first).
SignalAnswer OnStop(int sig, siginfo_t*, void*) {
    const int saved = errno;
    if (gWriting) {
        // Not in the middle of an escape sequence: Write stops once it is done.
        gStopPending = 1;
        return SignalAnswer::Handled;
    }
    gStopPending = 0;
    EmergencyRestore();
    support::DefaultSignalAction(sig);
    TakeTerminal();
    errno = saved;
    return SignalAnswer::Handled;
}

// The terminal back first; then the signal goes on to what the process had
// before, or its default action ends the process.
SignalAnswer OnFatalSignal(int, siginfo_t*, void*) {
    EmergencyRestore();
    return SignalAnswer::Pass;
}

void OnTerminate() {
    EmergencyRestore();
    if (gPreviousTerminate != nullptr) gPreviousTerminate();
    std::abort();
}

void OnExit() { EmergencyRestore(); }

void Install(int sig, support::SignalHandler handler, int held = 0) {
    if (sig <= 0 || sig >= SignalSlots) return;
    gInstalled[sig] = support::AddSignalHandler(sig, support::SignalOwner::Terminal, handler, 0, held);
}

void InstallHandlers() {
    Install(SIGINT, OnBreakSignal);
    Install(SIGTERM, OnTerminateSignal);
    Install(SIGHUP, OnHangup);
    Install(SIGWINCH, OnResize);
    // A stop that the shell cannot use (SIGTSTP ignored from the start) stays ignored.
    struct sigaction tstp;
    gJobControl = ::sigaction(SIGTSTP, nullptr, &tstp) == 0 && tstp.sa_handler != SIG_IGN;
    // Stopping and taking the terminal again never interrupt each other.
    if (gJobControl) Install(SIGTSTP, OnStop, SIGCONT);
    Install(SIGCONT, OnContinue, SIGTSTP);
    for (int sig : FatalSignals) Install(sig, OnFatalSignal);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Install(sig, OnFatalSignal);
    gPreviousTerminate = std::set_terminate(OnTerminate);
    if (!gAtExitRegistered) {
        gAtExitRegistered = std::atexit(OnExit) == 0;
    }
}

void RemoveHandlers() {
    for (int sig = 1; sig < SignalSlots; ++sig) {
        if (!gInstalled[sig]) continue;
        support::RemoveSignalHandler(sig, support::SignalOwner::Terminal);
        gInstalled[sig] = false;
    }
    std::set_terminate(gPreviousTerminate);
    gPreviousTerminate = nullptr;
}

// Changes one of the handlers' byte sequences with the signals held back.
template <typename Change>
void WithSignalsHeld(Change change) {
    sigset_t all, previous;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &previous);
    change();
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Terminal types known to take the xterm title and title-stack sequences and
// the requests for modified keys, when their description does not say so.
bool XtermLike(const std::string& term) {
    for (const char* prefix : {"xterm", "rxvt", "screen", "tmux", "vte", "gnome", "konsole", "alacritty", "foot",
                               "kitty", "wezterm", "st-", "contour", "ghostty", "iterm"}) {
        if (StartsWith(term, prefix)) return true;
    }
    return false;
}

void TerminalSize(int& columns, int& rows) {
    struct winsize ws;
    std::memset(&ws, 0, sizeof ws);
    if (::ioctl(OutputFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        columns = ws.ws_col;
        rows = ws.ws_row;
    } else {
        columns = ScreenColumns;
        rows = ScreenRows;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

struct TerminalBackend::Setup {
    TerminalInfo info;
    bool utf8 = true;
    bool xtermLike = false;
    ClipboardCodes clipboard;
};

namespace {
// With standard input redirected, the keys are read from /dev/tty, but only
// when that is the very terminal standard output shows. The descriptor stays
// open for the rest of the run.
bool UseControllingTerminal() {
    // tcgetsid answers only for the calling session's controlling terminal.
    if (!::isatty(OutputFd) || ::tcgetsid(OutputFd) != ::getsid(0)) return false;
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    InputFd = fd;
    return true;
}
}  // namespace

std::unique_ptr<TerminalBackend> TerminalBackend::Open(std::string& error) {
    if (gOpen) {
        error = "the terminal is already in use";
        return nullptr;
    }
    InputFd = STDIN_FILENO;
    if (!::isatty(InputFd) && !UseControllingTerminal()) {
        error = "standard input is not a terminal";
        return nullptr;
    }
    if (!::isatty(OutputFd)) {
        error = "standard output is not a terminal";
        return nullptr;
    }
    const char* termEnv = std::getenv("TERM");
    if (termEnv == nullptr || *termEnv == '\0') {
        error = "the terminal type is not set (TERM)";
        return nullptr;
    }
    if (gWakePipe[0] < 0 && ::pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gWakePipe[0] = gWakePipe[1] = -1;
        error = "cannot make a pipe for the key wait";
        return nullptr;
    }
    Setup setup;
    const std::string term = termEnv;
    if (!ReadTerminalInfo(term, setup.info, error)) return nullptr;
    if (::tcgetattr(InputFd, &gSavedTermios) != 0) {
        error = "cannot read the terminal's settings";
        return nullptr;
    }
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    setup.utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    setup.xtermLike = XtermLike(term);
    setup.clipboard = ClipboardCodesFor(term, setup.info.clipboardSet);
    return std::unique_ptr<TerminalBackend>(new TerminalBackend(setup));
}

namespace {
std::string Or(const std::string& own, const char* standard) { return own.empty() ? std::string(standard) : own; }
}  // namespace

TerminalBackend::TerminalBackend(const Setup& setup)
    : painter_(PaintOptionsFor(setup.info, setup.utf8)), decoder_(setup.info.keys, TypedCharset::OfLocale()) {
    const TerminalInfo& info = setup.info;
    utf8_ = setup.utf8;
    cursorShapes_ = info.cursorStyles;
    titles_ = info.titles || setup.xtermLike;
    // Only what the description has: without civis the cursor stays, without
    // smcup the screen is cleared on leaving, and so on.
    bell_ = info.bellSequence;
    showCursor_ = info.cursorNormal;
    hideCursor_ = info.cursorInvisible;
    blockCursor_ = info.cursorBlock;
    underlineCursor_ = info.cursorUnderline;
    clipboard_ = setup.clipboard;

    const bool modifiedKeys = setup.xtermLike;
    const std::string& enterAlt = info.enterAltScreen;
    const std::string& leaveAlt = info.leaveAltScreen;
    const std::string& resetAttributes = info.exitAttributes;
    const std::string& clear = info.clearScreen;
    const bool lineDrawing = !utf8_ && !info.lineDrawingStart.empty() && !info.lineDrawingEnd.empty();

    // What taking the terminal sends, and what undoes it, in reverse order,
    // ready for the signal handlers.
    std::string take;
    if (titles_) take += "\x1b[22;0t";  // the user's title, kept on the terminal's stack
    take += enterAlt;
    if (lineDrawing) take += info.lineDrawingEnable;
    take += info.autoMarginsOff;
    take += hideCursor_;
    // xterm's modifyOtherKeys, and kitty's key flags pushed on its own stack.
    if (modifiedKeys) take += "\x1b[>4;1m\x1b[>1u";
    take += resetAttributes;
    take += clear;

    std::string head = resetAttributes;
    if (lineDrawing) head += info.lineDrawingEnd;
    std::string tail = showCursor_;
    tail += info.autoMarginsOn;
    // kitty's flags popped; modifyOtherKeys back to the terminal's own setting.
    if (modifiedKeys) tail += "\x1b[<u\x1b[>4m";
    // Cleared first, so a terminal without an alternate screen is left blank
    // rather than with the program's last picture.
    tail += clear;
    tail += leaveAlt;
    if (titles_) tail += "\x1b[23;0t";
    gRestoreHead.Set(head);
    gCursorReset.Set(cursorShapes_ ? Or(info.cursorStyleReset, "\x1b[0 q") : std::string());
    gRestoreTail.Set(tail);
    gTakeOver.Set(take);
    gTitle.Set({});
    gCursorShaped = 0;

    gBreakSignal = 0;
    gHangup = 0;
    gEndRequest = 0;
    gResized = 0;
    gResumed = 0;
    InstallHandlers();
    gOpen = 1;
    open_ = true;
    // Taken with the signals held, so that none finds it half taken; only
    // in the foreground (started with &, it is taken where keys are waited
    // for, once the program is brought to the foreground).
    WithSignalsHeld([] {
        if (!InForeground()) return;
        const struct termios raw = RawFrom(gSavedTermios);
        gActive = 1;
        ::tcsetattr(InputFd, TCSANOW, &raw);
        WriteRaw(gTakeOver);
    });
    lastInputMs_ = NowMs();
}

TerminalBackend::~TerminalBackend() { Close(); }

void TerminalBackend::Close() {
    if (!open_) return;
    open_ = false;
    WithSignalsHeld([] {
        gOpen = 0;
        if (gActive) {
            gActive = 0;
            WriteRaw(gRestoreHead);
            if (gCursorShaped) WriteRaw(gCursorReset);
            gCursorShaped = 0;
            WriteRaw(gRestoreTail);
            ::tcflush(InputFd, TCIFLUSH);
            ::tcsetattr(InputFd, TCSADRAIN, &gSavedTermios);
        }
    });
    RemoveHandlers();
}

void TerminalBackend::Suspend() {
    if (!gJobControl || !open_) return;
    ::raise(SIGTSTP);  // OnStop gives the terminal back and stops
}

void TerminalBackend::Write(const std::string& bytes) {
    if (!open_ || !gActive || outputDead_ || bytes.empty()) return;
    gWriting = 1;
    WriteBytes(bytes);
    gWriting = 0;
    if (gStopPending) ::raise(SIGTSTP);
}

void TerminalBackend::WriteBytes(const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    int stalls = 0;
    while (left > 0) {
        ssize_t n = ::write(OutputFd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && stalls++ < 20) {
                struct pollfd pfd = {OutputFd, POLLOUT, 0};
                ::poll(&pfd, 1, 100);
                continue;
            }
            outputDead_ = true;  // the terminal is gone: nothing more to show
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// ---- video -----------------------------------------------------------------

std::uint16_t TerminalBackend::VioGetBuf() { return static_cast<std::uint16_t>(screen_.size()); }

void TerminalBackend::VioReadCellStr(std::uint8_t* buffer, std::uint16_t& count, int row, int column) {
    screen_.Read(buffer, count, row, column);
}

void TerminalBackend::VioWrtCellStr(const std::uint8_t* buffer, std::uint16_t count, int row, int column) {
    screen_.Write(buffer, count, row, column);
    dirty_ = true;
}

void TerminalBackend::VioWrtNCell(const std::uint8_t cell[2], std::uint16_t times, int row, int column) {
    screen_.WriteRepeated(cell, times, row, column);
    dirty_ = true;
}

void TerminalBackend::VioScrollUp(int top, int left, int bottom, int right, int lines, const std::uint8_t cell[2]) {
    screen_.ScrollUp(top, left, bottom, right, lines, cell);
    dirty_ = true;
}

void TerminalBackend::VioGetCurPos(std::uint16_t& row, std::uint16_t& column) {
    row = static_cast<std::uint16_t>(cursorRow_);
    column = static_cast<std::uint16_t>(cursorColumn_);
}

void TerminalBackend::VioSetCurPos(std::uint16_t row, std::uint16_t column) {
    cursorRow_ = std::min<int>(row, ScreenRows - 1);
    cursorColumn_ = std::min<int>(column, ScreenColumns - 1);
    dirty_ = true;
}

void TerminalBackend::VioSetCurType(std::uint8_t first, std::uint8_t last, bool visible) {
    cursorVisible_ = visible && first < last;
    // A cursor over the lower few scan lines is an underline, a taller one a block.
    wantBlockCursor_ = last - first > 4;
    dirty_ = true;
}

void TerminalBackend::Flush() {
    // No hangup check here: Flush may run on the way out, where a throw would not be welcome.
    if (!open_ || gHangup || !gActive) return;
    int columns = 0;
    int rows = 0;
    if (gResumed) {
        // Taken again after a stop: the terminal shows the user's screen
        // state, with the cursor hidden and in its own shape.
        gResumed = 0;
        shownCursorVisible_ = false;
        shownCursorShape_ = -1;
        gResized = 1;
    }
    if (gResized) {
        gResized = 0;
        painter_.Invalidate();
        shownCursorRow_ = -1;
        dirty_ = true;
        columns_ = -1;
    }
    if (!dirty_) return;
    // The size only changes with SIGWINCH (or while stopped): asked once
    // after each, not on every update.
    if (columns_ < 0) TerminalSize(columns_, rows_);
    columns = columns_;
    rows = rows_;
    std::string out = painter_.Paint(screen_.data(), columns, rows);
    const bool showCursor = cursorVisible_ && !painter_.TooSmall();
    if (showCursor) {
        const int shape = wantBlockCursor_ ? 1 : 0;
        if (cursorShapes_ && shape != shownCursorShape_) {
            out += shape == 1 ? blockCursor_ : underlineCursor_;
            shownCursorShape_ = shape;
            gCursorShaped = 1;
        }
        if (!out.empty() || cursorRow_ != shownCursorRow_ || cursorColumn_ != shownCursorColumn_) {
            painter_.AppendMove(out, cursorRow_, cursorColumn_);
            shownCursorRow_ = cursorRow_;
            shownCursorColumn_ = cursorColumn_;
        }
        if (!shownCursorVisible_) out += showCursor_;
        // Hide the cursor while it moves over the screen.
        if (shownCursorVisible_ && out.size() > 16) out = hideCursor_ + out + showCursor_;
        shownCursorVisible_ = true;
    } else if (shownCursorVisible_) {
        out += hideCursor_;
        shownCursorVisible_ = false;
    }
    Write(out);
    dirty_ = false;
}

// ---- keyboard ------------------------------------------------------------

void TerminalBackend::CheckHangup() {
    if (gEndRequest && open_ && !hangupReported_) {
        hangupReported_ = true;
        throw support::ProgramHalt{0};
    }
    if (!gHangup || !open_) return;
    if (!hangupReported_) {
        hangupReported_ = true;
        outputDead_ = true;
        throw support::ProgramHalt{0};
    }
}

void TerminalBackend::ReadInput(int timeoutMilliseconds) {
    if (!open_ || gHangup) return;
    if (!gActive) {
        // Continued in the background: the terminal is not ours to read
        // until the program is brought back to the foreground.
        if (timeoutMilliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMilliseconds));
        return;
    }
    struct pollfd pfd = {InputFd, POLLIN, 0};
    int ready = ::poll(&pfd, 1, timeoutMilliseconds);
    if (ready <= 0) return;
    TakeInput(pfd.revents);
}

void TerminalBackend::TakeInput(short revents) {
    if (!open_ || gHangup || !gActive) return;
    if ((revents & POLLIN) == 0) {
        if (revents & (POLLHUP | POLLERR | POLLNVAL)) gHangup = 1;
        return;
    }
    char buffer[1024];
    ssize_t n = ::read(InputFd, buffer, sizeof buffer);
    if (n > 0) {
        if (NowMs() - lastInputMs_ > KeyDecoder::LateTailMilliseconds) decoder_.ForgetLateTail();
        decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        breaks_ += decoder_.TakeBreaks();
        lastInputMs_ = NowMs();
        if (decoder_.TakeSuspends() > 0) Suspend();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        gHangup = 1;  // end of input or an input error: the terminal is gone
    }
}

void TerminalBackend::ResolveEscapeWait() {
    if (decoder_.Incomplete() && NowMs() - lastInputMs_ >= KeyDecoder::EscapeWaitMilliseconds) {
        decoder_.TimeoutPassed();
        breaks_ += decoder_.TakeBreaks();
    }
}

int TerminalBackend::EscapeWaitLeft(int wait) const {
    if (!decoder_.Incomplete()) return wait;
    const long long left = std::clamp<long long>(KeyDecoder::EscapeWaitMilliseconds - (NowMs() - lastInputMs_), 0,
                                                 KeyDecoder::EscapeWaitMilliseconds);
    return wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left));
}

bool TerminalBackend::WaitForInput(int timeoutMilliseconds, int extraFd) {
    struct pollfd fds[3];
    nfds_t count = 0;
    fds[count++] = {gWakePipe[0], POLLIN, 0};
    const bool terminal = open_ && gActive && !gHangup;
    if (terminal) fds[count++] = {InputFd, POLLIN, 0};
    const nfds_t extra = count;
    if (extraFd >= 0) fds[count++] = {extraFd, POLLIN, 0};
    // Not ours to read: the foreground is looked at again now and then.
    if (!terminal) timeoutMilliseconds = timeoutMilliseconds < 0 ? 100 : std::min(timeoutMilliseconds, 100);
    const int ready = ::poll(fds, count, timeoutMilliseconds);
    if (ready < 0 || fds[0].revents != 0) DrainWake();  // poll ends on EINTR with the byte still there
    if (ready <= 0) return false;
    // What poll found is read at once, without asking again.
    if (terminal && fds[1].revents != 0) TakeInput(fds[1].revents);
    ResolveEscapeWait();
    return extraFd >= 0 && (fds[extra].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void TerminalBackend::ClaimTerminal() {
    if (!open_ || gActive || gHangup || gEndRequest) return;
    if (InForeground()) {
        WithSignalsHeld([] { TakeTerminal(); });
        return;
    }
    // In the background: stop until fg continues the program (OnContinue
    // then takes the terminal). tcdrain changes nothing, but from the
    // background the kernel answers it with SIGTTOU to the process group, as
    // for any change of the terminal, deciding atomically whether the
    // program is in the foreground. Where SIGTTOU is ignored it returns, and
    // the wait looks at the foreground again now and then.
    ::tcdrain(InputFd);
}

bool TerminalBackend::KbdWait(int timeoutMs, int extraFd) {
    const long long start = NowMs();
    for (;;) {
        CheckHangup();
        if (hangupReported_) std::exit(0);
        ClaimTerminal();
        Flush();
        // A key already decoded is answered first; what came after it is
        // read at the next wait.
        if (!decoder_.HasKey()) ReadInput(0);
        ResolveEscapeWait();
        CheckHangup();
        DropUnseenKeys();
        if (decoder_.HasKey()) return true;
        if (breaks_ > 0 || gBreakSignal) return false;
        int wait = -1;
        if (timeoutMs >= 0) {
            const long long left = timeoutMs - (NowMs() - start);
            if (left <= 0) return false;
            wait = static_cast<int>(left);
        }
        if (WaitForInput(EscapeWaitLeft(wait), extraFd)) {
            DropUnseenKeys();
            return decoder_.HasKey();
        }
    }
}

bool TerminalBackend::KbdPeek() {
    CheckHangup();
    if (hangupReported_) std::exit(0);
    Flush();
    if (!decoder_.HasKey()) ReadInput(0);
    ResolveEscapeWait();
    CheckHangup();
    DropUnseenKeys();
    return decoder_.HasKey();
}

KeyData TerminalBackend::KbdCharIn() {
    for (;;) {
        CheckHangup();
        if (hangupReported_) std::exit(0);
        ClaimTerminal();
        Flush();
        DropUnseenKeys();
        if (decoder_.HasKey()) return decoder_.TakeKey();
        WaitForInput(EscapeWaitLeft(-1), -1);
    }
}

void TerminalBackend::DropUnseenKeys() {
    // While the notice asks for a larger terminal, the program's screen is
    // not shown: keys typed then would act on something the user cannot see.
    // Only Esc and Ctrl-C count: they end the program at once, as the
    // notice says (the break prompt cannot be drawn there).
    if (!painter_.TooSmall()) return;
    bool end = breaks_ > 0;
    while (decoder_.HasKey()) {
        if (decoder_.TakeKey().ch == 0x1B) end = true;
    }
    if (end) {
        breaks_ = 0;
        throw support::ProgramHalt{0};
    }
}

void TerminalBackend::KbdFlushBuffer() {
    if (open_ && gActive) {
        ::tcflush(InputFd, TCIFLUSH);
        // What the terminal has sent already but the kernel did not hold any more.
        for (int i = 0; i < 64; ++i) {
            struct pollfd pfd = {InputFd, POLLIN, 0};
            if (::poll(&pfd, 1, 0) <= 0 || (pfd.revents & POLLIN) == 0) break;
            char buffer[1024];
            if (::read(InputFd, buffer, sizeof buffer) <= 0) break;
        }
    }
    decoder_.Clear();
}

bool TerminalBackend::TakeBreakRequest() {
    CheckHangup();
    // Ctrl-C typed during long work is only seen by reading what came in.
    if (open_) {
        ReadInput(0);
        ResolveEscapeWait();
    }
    CheckHangup();
    DropUnseenKeys();
    bool requested = breaks_ > 0;
    breaks_ = 0;
    if (gBreakSignal) {
        gBreakSignal = 0;
        requested = true;
    }
    return requested;
}

// ---- base services ---------------------------------------------------------

void TerminalBackend::DosSleep(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void TerminalBackend::DosBeep(std::uint16_t, std::uint16_t) { Write(bell_); }

void TerminalBackend::SetTitle(std::string_view title) {
    if (!titles_) return;
    std::string out = "\x1b]2;";
    for (char c : title.substr(0, 255)) {
        auto b = static_cast<std::uint8_t>(c);
        if (b < 0x20 || b == 0x7F) continue;  // no control byte reaches the terminal
        if (utf8_)
            AppendUtf8(out, CellGlyph(b));
        else
            out += Cp437ToAscii(b);
    }
    out += "\x1b\\";
    WithSignalsHeld([&out] { gTitle.Set(out); });
    Write(out);
}

bool TerminalBackend::SetClipboard(std::string_view text) {
    if (!clipboard_.supported) return false;
    Write(clipboard_.prefix + Base64(text) + clipboard_.suffix);
    return true;
}

// ---------------------------------------------------------------------------

ScopedTerminal::~ScopedTerminal() {
    if (backend_) {
        if (Current() == backend_.get()) Install(previous_);
        backend_->Close();
    }
}

bool ScopedTerminal::Open(std::string& error) {
    if (backend_) return true;
    backend_ = TerminalBackend::Open(error);
    if (!backend_) return false;
    previous_ = Current();
    Install(backend_.get());
    return true;
}

}  // namespace platform
