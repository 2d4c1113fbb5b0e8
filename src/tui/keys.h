// Key codes, key reading, beeps and the 10 ms key wait.
#pragma once

#include <cstdint>

#include "platform/scancodes.h"

namespace tui {

// A key as character (high byte 0) or scan code x 256 (low byte 0); 0 is no key.
using KeyCode = std::uint16_t;

// An extended key's code: its scan code x 256.
constexpr KeyCode ScanKey(std::uint8_t scan) { return static_cast<KeyCode>(scan << 8); }

constexpr KeyCode KeyNone = 0x0000;
constexpr KeyCode KeyBackspace = 0x0008;
constexpr KeyCode KeyTab = 0x0009;
constexpr KeyCode KeyCtrlEnter = 0x000A;
constexpr KeyCode KeyEnter = 0x000D;
constexpr KeyCode KeyCtrlT = 0x0014;
constexpr KeyCode KeyEsc = 0x001B;
constexpr KeyCode KeyF1 = ScanKey(platform::scan::Of(platform::scan::F1).plain);
constexpr KeyCode KeyF2 = ScanKey(platform::scan::Of(platform::scan::F2).plain);
constexpr KeyCode KeyF3 = ScanKey(platform::scan::Of(platform::scan::F3).plain);
constexpr KeyCode KeyF4 = ScanKey(platform::scan::Of(platform::scan::F4).plain);
constexpr KeyCode KeyF5 = ScanKey(platform::scan::Of(platform::scan::F5).plain);
constexpr KeyCode KeyF6 = ScanKey(platform::scan::Of(platform::scan::F6).plain);
constexpr KeyCode KeyF7 = ScanKey(platform::scan::Of(platform::scan::F7).plain);
constexpr KeyCode KeyHome = ScanKey(platform::scan::Of(platform::scan::Home).plain);
constexpr KeyCode KeyUp = ScanKey(platform::scan::Of(platform::scan::Up).plain);
constexpr KeyCode KeyPgUp = ScanKey(platform::scan::Of(platform::scan::PgUp).plain);
constexpr KeyCode KeyLeft = ScanKey(platform::scan::Of(platform::scan::Left).plain);
constexpr KeyCode KeyRight = ScanKey(platform::scan::Of(platform::scan::Right).plain);
constexpr KeyCode KeyEnd = ScanKey(platform::scan::Of(platform::scan::End).plain);
constexpr KeyCode KeyDown = ScanKey(platform::scan::Of(platform::scan::Down).plain);
constexpr KeyCode KeyPgDn = ScanKey(platform::scan::Of(platform::scan::PgDn).plain);
constexpr KeyCode KeyIns = ScanKey(platform::scan::Of(platform::scan::Ins).plain);
constexpr KeyCode KeyDel = ScanKey(platform::scan::Of(platform::scan::Del).plain);
constexpr KeyCode KeyShiftF1 = ScanKey(platform::scan::Of(platform::scan::F1).shift);
constexpr KeyCode KeyShiftF6 = ScanKey(platform::scan::Of(platform::scan::F6).shift);
constexpr KeyCode KeyCtrlF1 = ScanKey(platform::scan::Of(platform::scan::F1).ctrl);
constexpr KeyCode KeyAltF1 = ScanKey(platform::scan::Of(platform::scan::F1).alt);
constexpr KeyCode KeyAltF7 = ScanKey(platform::scan::Of(platform::scan::F7).alt);
// A typed character that code page 437 lacks (the line editor's tone).
constexpr KeyCode KeyNoGlyph = ScanKey(platform::scan::NoGlyph);
static_assert(KeyF1 == 0x3B00 && KeyShiftF6 == 0x5900 && KeyAltF7 == 0x6E00 && KeyDel == 0x5300);

// The routine that F1 keys go to (NoHelp of msgbox.h after TuiInit).
using HelpHandlerProc = void (*)(KeyCode key);
extern HelpHandlerProc HelpHandler;

// Waits for the next key and turns it into a KeyCode; the F1 keys go to
// HelpHandler and give 0.
KeyCode ReadKeyCode();
// True when a key is waiting; takes nothing out of the buffer.
bool KeyWaiting();
// Blocks until a key is waiting (bringing the terminal up to date first and
// taking a pending break on the way), then ReadKeyCode().
KeyCode WaitKey();

// Work that a waiting screen takes while WaitKey waits (the lines a followed
// log gained). While Work is set, the wait also ends when Fd (when not -1) is
// readable or after TimeoutMs (when not -1), and Work is called before each
// wait: a code other than KeyNone that it returns is given back as if typed,
// so only a screen that knows that code sets it, and only for its own waits.
struct IdleWork {
    KeyCode (*Work)() = nullptr;
    int Fd = -1;
    int TimeoutMs = -1;
};
extern IdleWork Idle;

// A safe point for the break prompt: if a break was requested, runs
// BreakHandler. The program calls it between long pieces of work.
void CheckBreak();

// 440 Hz for 30 ms: a key that cannot be taken.
void Beep();
void Tone(std::uint16_t frequency, std::uint16_t milliseconds);

}  // namespace tui
