// Key codes, key reading, beeps and the 10 ms key wait.
#pragma once

#include <cstdint>

namespace tui {

// A key as character (high byte 0) or scan code x 256 (low byte 0); 0 is no key.
using KeyCode = std::uint16_t;

constexpr KeyCode KeyNone = 0x0000;
constexpr KeyCode KeyBackspace = 0x0008;
constexpr KeyCode KeyTab = 0x0009;
constexpr KeyCode KeyCtrlEnter = 0x000A;
constexpr KeyCode KeyEnter = 0x000D;
constexpr KeyCode KeyCtrlT = 0x0014;
constexpr KeyCode KeyEsc = 0x001B;
constexpr KeyCode KeyF1 = 0x3B00;
constexpr KeyCode KeyF2 = 0x3C00;
constexpr KeyCode KeyF3 = 0x3D00;
constexpr KeyCode KeyF4 = 0x3E00;
constexpr KeyCode KeyF5 = 0x3F00;
constexpr KeyCode KeyF6 = 0x4000;
constexpr KeyCode KeyF7 = 0x4100;
constexpr KeyCode KeyHome = 0x4700;
constexpr KeyCode KeyUp = 0x4800;
constexpr KeyCode KeyPgUp = 0x4900;
constexpr KeyCode KeyLeft = 0x4B00;
constexpr KeyCode KeyRight = 0x4D00;
constexpr KeyCode KeyEnd = 0x4F00;
constexpr KeyCode KeyDown = 0x5000;
constexpr KeyCode KeyPgDn = 0x5100;
constexpr KeyCode KeyIns = 0x5200;
constexpr KeyCode KeyDel = 0x5300;
constexpr KeyCode KeyShiftF1 = 0x5400;
constexpr KeyCode KeyShiftF6 = 0x5900;
constexpr KeyCode KeyCtrlF1 = 0x5E00;
constexpr KeyCode KeyAltF1 = 0x6800;
constexpr KeyCode KeyAltF7 = 0x6E00;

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
