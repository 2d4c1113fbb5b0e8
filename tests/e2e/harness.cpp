/*
 * Runs a program behind libvterm and turns what it writes into cells, colours and text that tests
 * can compare. Start forks the program on a pseudo-terminal, and every wait goes through ReadOnce,
 * which alone feeds output to the emulator, so the screen stands still between calls. The emulator
 * calls back during that feeding to record title, cursor and alternate screen, and to answer
 * queries. Reap alone records how the program ended, and the other process methods go by those two
 * fields. RunWithoutTerminal shares only the environment and exec steps and uses pipes instead.
 */
#include "harness.h"

#include "platform/cp437.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace e2e {
namespace {

// A steady clock, so that a change of the system time can neither stretch nor cut a timeout.
long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int ColourIndex(const VTermColor& c, bool foreground) {
    // The default flag is tested first because a default colour also carries an indexed or RGB
    // form, and would otherwise be reported as that.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return -2;
}

// The environment for the child: the parent's, with the harness's settings.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
    // Settings in extra win over the harness's own, which win over the parent's. With "TERM=dumb"
    // in extra, the xterm entry leaves overrides and the parent's TERM is not copied, so the child
    // finds one TERM.
    std::vector<std::string> env;
    auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> overrides = {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
    for (const std::string& e : extra) {
        std::erase_if(overrides, [&](const std::string& o) { return name(o) == name(e); });
        overrides.push_back(e);
    }
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string entry = *e;
        std::string n = name(entry);
        // Many terminal programs believe these two before the window size, which would hide the
        // size given to the pseudo-terminal and later resizes. A test can still set them through
        // extra.
        if (n == "COLUMNS" || n == "LINES") continue;
        bool replaced = false;
        for (const std::string& o : overrides) replaced = replaced || name(o) == n;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    return env;
}

// Runs in the forked child and never returns: if the exec fails, the child ends with 127, which
// the parent sees as an ordinary exit code.
[[noreturn]] void ExecChild(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& env) {
    // The arrays hold bare pointers into program, args and env, which must live until the exec;
    // each array needs its closing null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // Default signal handling for the program, whatever the test runner set.
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    // A blocked signal stays blocked across an exec, so the mask is emptied as well.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
}

}  // namespace

// The user pointer is the Terminal given at registration. These run inside vterm_input_write, so
// the fields they set are up to date as soon as ReadOnce returns.
struct TerminalCallbacks {
    static int SetTermProp(VTermProp prop, VTermValue* val, void* user) {
        auto* t = static_cast<Terminal*>(user);
        switch (prop) {
        case VTERM_PROP_ALTSCREEN: t->altScreen_ = val->boolean != 0; break;
        case VTERM_PROP_TITLE: t->title_ = val->string != nullptr ? val->string : ""; break;
        case VTERM_PROP_CURSORVISIBLE: t->cursorVisible_ = val->boolean != 0; break;
        case VTERM_PROP_CURSORSHAPE: t->cursorShape_ = val->number; break;
        default: break;
        }
        return 1;
    }
    static int Bell(void* user) {
        ++static_cast<Terminal*>(user)->bells_;
        return 1;
    }
    static void Output(const char* s, size_t len, void* user) {
        // The emulator's answers to the program's queries.
        auto* t = static_cast<Terminal*>(user);
        // Without a master there is no program to answer, as before Start or after CloseTerminal.
        if (t->master_ >= 0) {
            ssize_t ignored = ::write(t->master_, s, len);
            (void)ignored;
        }
    }
};

namespace {
VTermScreenCallbacks MakeScreenCallbacks() {
    VTermScreenCallbacks cbs;
    // Callbacks left null are skipped by libvterm.
    std::memset(&cbs, 0, sizeof cbs);
    cbs.settermprop = TerminalCallbacks::SetTermProp;
    cbs.bell = TerminalCallbacks::Bell;
    return cbs;
}
// libvterm keeps the pointer and not a copy, so the table has static storage and is shared by the
// Terminals.
const VTermScreenCallbacks ScreenCallbacks = MakeScreenCallbacks();
}  // namespace

int PcColour(int paletteIndex) {
    if (paletteIndex < 0 || paletteIndex > 15) return -1;
    // ANSI has red in bit 0 and blue in bit 2, the PC the other way round; bit 3, the bright one,
    // is the same in both. Index 12 gives AnsiToPc[4] + 8 = 9.
    static constexpr int AnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return AnsiToPc[paletteIndex & 7] + (paletteIndex & 8);
}

int PcAttribute(const ScreenCell& cell) {
    // The default colours are replaced before PcColour sees them, as it would turn their -1 into a
    // failure. Index 15 on index 4 gives 15 + 16 * 1 = 0x1F.
    int fg = cell.fg == -1 ? 7 : PcColour(cell.fg);
    int bg = cell.bg == -1 ? 0 : PcColour(cell.bg);
    if (fg < 0 || bg < 0) return -1;
    return fg + 16 * bg;
}

std::string Utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) platform::AppendUtf8(out, c);
    return out;
}

Terminal::Terminal(int columns, int rows) : columns_(columns), rows_(rows) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    // The emulator holds this object's address from here on, which is why a Terminal cannot be
    // copied.
    vterm_output_set_callback(vt_, TerminalCallbacks::Output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &ScreenCallbacks, this);
    // Gives the emulator its second buffer; without it a switch to the alternate screen is neither
    // carried out nor reported to SetTermProp.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

Terminal::~Terminal() {
    // Killed before the blocking Reap, which could otherwise wait forever on a program that runs
    // on; reaping leaves no zombie behind.
    if (pid_ > 0 && exitCode_ < 0 && signal_ == 0) {
        ::kill(pid_, SIGKILL);
        Reap(true);
    }
    if (master_ >= 0) ::close(master_);
    vterm_free(vt_);
}

bool Terminal::Start(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env) {
    // One program per Terminal: pid_ keeps its value after the program ended, so a second Start
    // fails.
    if (pid_ > 0) return false;
    const std::vector<std::string> childEnv = ChildEnvironment(env);
    struct winsize ws;
    std::memset(&ws, 0, sizeof ws);
    ws.ws_col = static_cast<unsigned short>(columns_);
    ws.ws_row = static_cast<unsigned short>(rows_);
    int master = -1;
    // The size goes in with the fork, so the program finds it right at its first query.
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return false;
    if (pid == 0) ExecChild(program, args, childEnv);
    pid_ = pid;
    // Non-blocking mode lets Send notice a full input queue instead of hanging in it.
    // Close-on-exec keeps the master out of programs started later, whose copy would hold this
    // terminal open after CloseTerminal.
    master_ = master;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    return true;
}

void Terminal::Send(std::string_view bytes) {
    const long long deadline = NowMs() + 10000;  // a program that reads nothing
    // A write may take only part of the bytes, so the rest goes round again.
    while (!bytes.empty() && master_ >= 0 && !closed_) {
        ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN && NowMs() < deadline) {
                ReadOnce(10);  // let the program drain its input while we take its output
                continue;
            }
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Does at most one read. False means that nothing came in time or that the terminal closed;
// callers tell the two apart by closed_.
bool Terminal::ReadOnce(int timeoutMs) {
    if (master_ < 0 || closed_) return false;
    struct pollfd pfd = {master_, POLLIN, 0};
    int ready = ::poll(&pfd, 1, timeoutMs);
    if (ready <= 0) return false;
    char buffer[8192];
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
        // The raw bytes are kept beside the emulator's screen, so that tests can also look at
        // sequences that leave no trace in the cells.
        output_.append(buffer, static_cast<std::size_t>(n));
        vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
        vterm_screen_flush_damage(screen_);
        return true;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) closed_ = true;  // EIO: every slave end closed
    return false;
}

bool Terminal::Settle(int quietMs, int timeoutMs) {
    const long long deadline = NowMs() + timeoutMs;
    long long lastData = NowMs();
    while (!closed_) {
        const long long now = NowMs();
        // Each read restarts the quiet time: with quietMs 150 and the last output at 200 ms, this
        // returns at about 350 ms. A program that writes every 100 ms never gets there and runs
        // into the deadline.
        if (now - lastData >= quietMs) return true;
        if (now >= deadline) return false;
        const long long wait = std::min(lastData + quietMs - now, deadline - now);
        if (ReadOnce(static_cast<int>(std::max(1LL, wait)))) lastData = NowMs();
    }
    return true;
}

bool Terminal::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const long long deadline = NowMs() + timeoutMs;
    for (;;) {
        // Tested before the deadline, so done is asked at least once even with a timeout of 0.
        if (done()) return true;
        if (NowMs() >= deadline) return false;
        // No more output can change the screen, so done gets one last try, after Reap for
        // conditions that look at the exit code.
        if (closed_) {
            Reap(false);
            return done();
        }
        // Short waits, so that done is asked again even when no output comes.
        ReadOnce(20);
    }
}

bool Terminal::WaitForText(std::string_view text, int timeoutMs) {
    return WaitUntil([&] { return ScreenContains(text); }, timeoutMs);
}

ScreenCell Terminal::Cell(int column, int row) const {
    ScreenCell out;
    VTermScreenCell cell;
    std::memset(&cell, 0, sizeof cell);
    VTermPos pos{row, column};
    // A position outside the screen gives the blank default cell.
    if (!vterm_screen_get_cell(screen_, pos, &cell)) return out;
    // An erased cell has no character and counts as a space; of a glyph with combining marks only
    // the base character is kept.
    out.glyph = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    out.fg = ColourIndex(cell.fg, true);
    out.bg = ColourIndex(cell.bg, false);
    out.bold = cell.attrs.bold != 0;
    out.reverse = cell.attrs.reverse != 0;
    out.underline = cell.attrs.underline != 0;
    return out;
}

std::u32string Terminal::RowGlyphs(int row) const {
    std::u32string text;
    for (int column = 0; column < columns_; ++column) text += Cell(column, row).glyph;
    return text;
}

std::string Terminal::RowText(int row) const { return Utf8(RowGlyphs(row)); }

std::string Terminal::ScreenText() const {
    std::string text;
    for (int row = 0; row < rows_; ++row) text += RowText(row) + "\n";
    return text;
}

bool Terminal::ScreenContains(std::string_view text) const {
    // Rows are searched one at a time, so text that wraps onto the next row is not found.
    for (int row = 0; row < rows_; ++row) {
        if (RowText(row).find(text) != std::string::npos) return true;
    }
    return false;
}

void Terminal::Resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    // The emulator takes the new size before any of the program's redraw is read into it.
    vterm_set_size(vt_, rows, columns);
    vterm_screen_flush_damage(screen_);
    if (master_ >= 0) {
        struct winsize ws;
        std::memset(&ws, 0, sizeof ws);
        ws.ws_col = static_cast<unsigned short>(columns);
        ws.ws_row = static_cast<unsigned short>(rows);
        ::ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH
    }
}

int Terminal::CursorRow() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row;
}

int Terminal::CursorColumn() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col;
}

void Terminal::Kill(int sig) {
    // Once reaped, the pid may belong to another process, so no signal is sent then.
    if (pid_ > 0 && exitCode_ < 0 && signal_ == 0) ::kill(pid_, sig);
}

void Terminal::Reap(bool wait) {
    // exitCode_ -1 with signal_ 0 means not yet reaped. A child can be waited for only once, so
    // later calls keep the recorded result.
    if (pid_ <= 0 || exitCode_ >= 0 || signal_ != 0) return;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, wait ? 0 : WNOHANG);
    // With WNOHANG, waitpid gives 0 while the program still runs.
    if (r != pid_) return;
    if (WIFEXITED(status))
        exitCode_ = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        signal_ = WTERMSIG(status);
}

void Terminal::CloseTerminal() {
    if (master_ >= 0) ::close(master_);
    // Cleared so that the destructor does not close the descriptor again; closed_ makes the waits
    // return without reading.
    master_ = -1;
    closed_ = true;
}

bool Terminal::Running() {
    Reap(false);
    return pid_ > 0 && exitCode_ < 0 && signal_ == 0;
}

bool Terminal::WaitExit(int timeoutMs) {
    const long long deadline = NowMs() + timeoutMs;
    while (Running()) {
        if (NowMs() >= deadline) return false;
        // Reading goes on because a program blocked on a full terminal would never exit. Once
        // closed, ReadOnce returns at once, and the sleep keeps the loop from spinning.
        if (!ReadOnce(10) && closed_) ::usleep(5000);
    }
    // Take what is still buffered.
    while (ReadOnce(0)) {
    }
    return true;
}

PlainRun RunWithoutTerminal(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, int timeoutMs) {
    PlainRun result;
    int outPipe[2];
    int errPipe[2];
    int inPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0 || ::pipe(inPipe) != 0) return result;
    const std::vector<std::string> childEnv = ChildEnvironment(env);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();  // no controlling terminal either
        ::dup2(inPipe[0], 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        // The child's own copy of inPipe's write end must go too, or its standard input would
        // never reach its end.
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
        ExecChild(program, args, childEnv);
    }
    ::close(inPipe[0]);
    ::close(inPipe[1]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    const long long deadline = NowMs() + timeoutMs;
    // Both pipes are watched together: reading one to its end first could leave the program stuck
    // on the other, full one.
    struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && NowMs() < deadline) {
        if (::poll(fds, 2, 50) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // A hang-up also sets revents; the read then gives 0 and the pipe is closed below.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll skips negative descriptors.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds) {
        if (f.fd >= 0) ::close(f.fd);
    }
    int status = 0;
    // A pipe still open here means the deadline passed, so the program is killed before the wait.
    if (open > 0) ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

}  // namespace e2e
