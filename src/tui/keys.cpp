/*
 * Turns raw keyboard data into key codes and serves breaks, idle work and screen output while
 * waiting. WaitKey goes through these in a fixed order on each wake-up and hands over to
 * ReadKeyCode once a key is there.
 */
#include "tui/keys.h"

#include "platform/platform.h"
#include "tui/msgbox.h"

namespace tui {

HelpHandlerProc HelpHandler = nullptr;
IdleWork Idle;

KeyCode ReadKeyCode() {
    const platform::KeyData key = platform::KbdCharIn();
    // 0xE0 marks an extended key only together with a scan code; with scan 0 it is a typed
    // character.
    const KeyCode code = (key.ch == 0 || (key.ch == 0xE0 && key.scan != 0)) ? static_cast<KeyCode>(key.scan << 8)
                                                                            : static_cast<KeyCode>(key.ch);
    if (code == KeyF1 || code == KeyShiftF1 || code == KeyCtrlF1 || code == KeyAltF1) {
        if (HelpHandler != nullptr) HelpHandler(code);
        return KeyNone;
    }
    return code;
}

bool KeyWaiting() { return platform::KbdPeek(); }

KeyCode WaitKey() {
    bool shown = false;
    while (!KeyWaiting()) {
        if (platform::TakeBreakRequest()) {
            BreakHandler();
            shown = false;  // the prompt changed the screen
            continue;
        }
        if (Idle.Work != nullptr) {
            const KeyCode news = Idle.Work();
            // Returned without reading the keyboard, so a key arriving meanwhile stays for the
            // next call.
            if (news != KeyNone) return news;
        }
        if (!shown) {
            // Once per wait is enough until a break prompt has drawn over the screen.
            platform::Flush();
            shown = true;
        }
        // A key, or a break to take above, or news for the idle work.
        if (Idle.Work != nullptr) {
            platform::KbdWait(Idle.TimeoutMs, Idle.Fd);
        } else {
            platform::KbdWait(-1);
        }
    }
    return ReadKeyCode();
}

void CheckBreak() {
    if (platform::TakeBreakRequest()) BreakHandler();
}

void Beep() { platform::DosBeep(440, 30); }

void Tone(std::uint16_t frequency, std::uint16_t milliseconds) { platform::DosBeep(frequency, milliseconds); }

}  // namespace tui
