#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <langinfo.h>
#include <thread>

#include "platform/cp437.h"
#include "platform/terminfo.h"
#include "support/run_error.h"

namespace platform {

// ---------------------------------------------------------------------------
// Process-wide state shared with the signal handlers. Only plain data here:
// the handlers may use nothing but write, tcsetattr, sigaction and raise.

namespace {

constexpr int InputFd = STDIN_FILENO;
constexpr int OutputFd = STDOUT_FILENO;

volatile sig_atomic_t gBreakSignal = 0;
volatile sig_atomic_t gHangup = 0;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gActive = 0;  // the terminal is taken over and needs giving back

struct termios gSavedTermios;
char gRestore[512];
std::size_t gRestoreLength = 0;

constexpr int CaughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCONT, SIGPIPE,
                                 SIGSEGV, SIGBUS, SIGFPE, SIGABRT};
struct sigaction gPreviousActions[sizeof(CaughtSignals) / sizeof(CaughtSignals[0])];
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

// Gives the terminal back; async-signal-safe and idempotent.
void EmergencyRestore() {
    if (!gActive) return;
    gActive = 0;
    const int saved = errno;
    WriteRaw(gRestore, gRestoreLength);
    ::tcsetattr(InputFd, TCSANOW, &gSavedTermios);
    errno = saved;
}

void OnBreakSignal(int) { gBreakSignal = 1; }
void OnHangup(int) { gHangup = 1; }
void OnResize(int) { gResized = 1; }

void OnFatalSignal(int sig) {
    EmergencyRestore();
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

void OnTerminate() {
    EmergencyRestore();
    if (gPreviousTerminate != nullptr) gPreviousTerminate();
    std::abort();
}

void OnExit() { EmergencyRestore(); }

void InstallHandlers() {
    for (std::size_t i = 0; i < std::size(CaughtSignals); ++i) {
        const int sig = CaughtSignals[i];
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        sigemptyset(&action.sa_mask);
        switch (sig) {
            case SIGINT: case SIGTERM: action.sa_handler = OnBreakSignal; break;
            case SIGHUP: action.sa_handler = OnHangup; break;
            // After a stop the screen may hold what others wrote: draw it all again.
            case SIGWINCH: case SIGCONT: action.sa_handler = OnResize; break;
            case SIGPIPE: action.sa_handler = SIG_IGN; break;
            default:
                action.sa_handler = OnFatalSignal;
                action.sa_flags = SA_NODEFER | SA_RESETHAND;
                break;
        }
        ::sigaction(sig, &action, &gPreviousActions[i]);
    }
    gPreviousTerminate = std::set_terminate(OnTerminate);
    if (!gAtExitRegistered) {
        gAtExitRegistered = std::atexit(OnExit) == 0;
    }
}

void RemoveHandlers() {
    for (std::size_t i = 0; i < std::size(CaughtSignals); ++i) {
        ::sigaction(CaughtSignals[i], &gPreviousActions[i], nullptr);
    }
    std::set_terminate(gPreviousTerminate);
    gPreviousTerminate = nullptr;
}

long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Terminal types known to take the xterm title and title-stack sequences and
// the requests for modified keys, when their description does not say so.
bool XtermLike(const std::string& term) {
    for (const char* prefix : {"xterm", "rxvt", "screen", "tmux", "vte", "gnome", "konsole", "alacritty",
                               "foot", "kitty", "wezterm", "st-", "contour", "ghostty", "iterm"}) {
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
};

std::unique_ptr<TerminalBackend> TerminalBackend::Open(std::string& error) {
    if (gActive) {
        error = "the terminal is already in use";
        return nullptr;
    }
    if (!::isatty(InputFd)) {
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
    return std::unique_ptr<TerminalBackend>(new TerminalBackend(setup));
}

namespace {
PaintOptions PaintOptionsFor(const TerminalInfo& info, bool utf8) {
    PaintOptions options;
    options.utf8 = utf8;
    options.colours = info.colours;
    if (!utf8) {
        options.lineDrawingPairs = info.lineDrawingPairs;
        options.lineDrawingStart = info.lineDrawingStart;
        options.lineDrawingEnd = info.lineDrawingEnd;
    }
    return options;
}
}  // namespace

TerminalBackend::TerminalBackend(const Setup& setup)
    : painter_(PaintOptionsFor(setup.info, setup.utf8)), decoder_(setup.info.keys) {
    const TerminalInfo& info = setup.info;
    utf8_ = setup.utf8;
    cursorShapes_ = info.cursorStyles;
    titles_ = info.titles || setup.xtermLike;
    bell_ = info.bellSequence.empty() ? std::string("\a") : info.bellSequence;

    const bool modifiedKeys = setup.xtermLike;
    const std::string enterAlt = info.enterAltScreen.empty() ? "\x1b[?1049h" : info.enterAltScreen;
    const std::string leaveAlt = info.leaveAltScreen.empty() ? "\x1b[?1049l" : info.leaveAltScreen;
    const std::string hideCursor = info.cursorInvisible.empty() ? "\x1b[?25l" : info.cursorInvisible;
    const std::string showCursor = info.cursorNormal.empty() ? "\x1b[?25h" : info.cursorNormal;

    // Everything that undoes the set-up below, in reverse order, ready for
    // the signal handlers.
    std::string restore = "\x1b[0m";
    if (!utf8_) restore += info.lineDrawingEnd;
    if (cursorShapes_) restore += info.cursorStyleReset.empty() ? std::string("\x1b[0 q") : info.cursorStyleReset;
    restore += showCursor;
    restore += "\x1b[?7h";
    if (modifiedKeys) restore += "\x1b[<u\x1b[>4;0m";
    // Cleared first, so a terminal without an alternate screen is left blank
    // rather than with the program's last picture.
    restore += "\x1b[H\x1b[2J";
    restore += leaveAlt;
    if (titles_) restore += "\x1b[23;0t";
    gRestoreLength = std::min(restore.size(), sizeof gRestore);
    std::memcpy(gRestore, restore.data(), gRestoreLength);

    struct termios raw = gSavedTermios;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | PARMRK);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    gBreakSignal = 0;
    gHangup = 0;
    gResized = 0;
    InstallHandlers();
    gActive = 1;
    ::tcsetattr(InputFd, TCSANOW, &raw);
    open_ = true;

    std::string start;
    if (titles_) start += "\x1b[22;0t";
    start += enterAlt;
    start += "\x1b[?7l";
    start += hideCursor;
    if (modifiedKeys) start += "\x1b[>4;1m\x1b[>1u";
    start += "\x1b[0m\x1b[2J";
    Write(start);
    lastInputMs_ = NowMs();
}

TerminalBackend::~TerminalBackend() { Close(); }

void TerminalBackend::Close() {
    if (!open_) return;
    open_ = false;
    if (gActive) {
        gActive = 0;
        WriteRaw(gRestore, gRestoreLength);
        ::tcflush(InputFd, TCIFLUSH);
        ::tcsetattr(InputFd, TCSADRAIN, &gSavedTermios);
    }
    RemoveHandlers();
}

void TerminalBackend::Write(const std::string& bytes) {
    if (!open_ || outputDead_ || bytes.empty()) return;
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
    cursorBlock_ = last - first > 4;
    dirty_ = true;
}

void TerminalBackend::Flush() {
    // No hangup check here: Flush may run on the way out, where a throw would not be welcome.
    if (!open_ || gHangup) return;
    int columns = ScreenColumns;
    int rows = ScreenRows;
    if (gResized) {
        gResized = 0;
        painter_.Invalidate();
        shownCursorRow_ = -1;
        dirty_ = true;
    }
    if (!dirty_) return;
    TerminalSize(columns, rows);
    std::string out = painter_.Paint(screen_.data(), columns, rows);
    const bool showCursor = cursorVisible_ && !painter_.TooSmall();
    if (showCursor) {
        const int shape = cursorBlock_ ? 1 : 0;
        if (cursorShapes_ && shape != shownCursorShape_) {
            out += shape == 1 ? "\x1b[2 q" : "\x1b[4 q";
            shownCursorShape_ = shape;
        }
        if (!out.empty() || cursorRow_ != shownCursorRow_ || cursorColumn_ != shownCursorColumn_) {
            out += "\x1b[" + std::to_string(cursorRow_ + 1) + ";" + std::to_string(cursorColumn_ + 1) + "H";
            shownCursorRow_ = cursorRow_;
            shownCursorColumn_ = cursorColumn_;
        }
        if (!shownCursorVisible_) out += "\x1b[?25h";
        // Hide the cursor while it moves over the screen.
        if (shownCursorVisible_ && out.size() > 16) out = "\x1b[?25l" + out + "\x1b[?25h";
        shownCursorVisible_ = true;
    } else if (shownCursorVisible_) {
        out += "\x1b[?25l";
        shownCursorVisible_ = false;
    }
    Write(out);
    dirty_ = false;
}

// ---- keyboard ------------------------------------------------------------

void TerminalBackend::CheckHangup() {
    if (!gHangup || !open_) return;
    if (!hangupReported_) {
        hangupReported_ = true;
        outputDead_ = true;
        throw support::ProgramHalt{0};
    }
}

void TerminalBackend::ReadInput(int timeoutMilliseconds) {
    if (!open_ || gHangup) return;
    struct pollfd pfd = {InputFd, POLLIN, 0};
    int ready = ::poll(&pfd, 1, timeoutMilliseconds);
    if (ready <= 0) return;
    if ((pfd.revents & POLLIN) == 0) {
        if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) gHangup = 1;
        return;
    }
    char buffer[1024];
    ssize_t n = ::read(InputFd, buffer, sizeof buffer);
    if (n > 0) {
        decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        lastInputMs_ = NowMs();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        gHangup = 1;  // end of input or an input error: the terminal is gone
    }
}

void TerminalBackend::ResolveEscapeWait() {
    if (decoder_.Incomplete() && NowMs() - lastInputMs_ >= KeyDecoder::EscapeWaitMilliseconds) {
        decoder_.TimeoutPassed();
    }
}

bool TerminalBackend::KbdPeek() {
    CheckHangup();
    if (hangupReported_) std::exit(0);
    Flush();
    ReadInput(0);
    ResolveEscapeWait();
    CheckHangup();
    return decoder_.HasKey();
}

KeyData TerminalBackend::KbdCharIn() {
    for (;;) {
        CheckHangup();
        if (hangupReported_) std::exit(0);
        if (decoder_.HasKey()) return decoder_.TakeKey();
        Flush();
        int wait = 100;
        if (decoder_.Incomplete()) {
            long long left = KeyDecoder::EscapeWaitMilliseconds - (NowMs() - lastInputMs_);
            wait = static_cast<int>(std::clamp<long long>(left, 0, KeyDecoder::EscapeWaitMilliseconds));
        }
        ReadInput(wait);
        ResolveEscapeWait();
    }
}

void TerminalBackend::KbdFlushBuffer() {
    if (open_) {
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
    bool requested = decoder_.TakeBreaks() > 0;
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
        if (utf8_) AppendUtf8(out, CellGlyph(b));
        else out += Cp437ToAscii(b);
    }
    out += "\x1b\\";
    Write(out);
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
