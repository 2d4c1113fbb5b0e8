// tuidemo: the toolkit on the real terminal backend, for the end-to-end tests
// and for trying the toolkit by hand.
//
//   tuidemo [window]  a desktop, a message box, then the line editor in a box;
//                     Esc at the end quits
//   tuidemo keys      shows the KeyCode of every key in hex ("#n XXXX"),
//                     F1 keys too; F10 quits
//   tuidemo glyphs    all 256 glyphs, the colours, hostile texts; b beeps,
//                     Esc quits
//   tuidemo exit N    draws, then ends with exit code N through the exit path
//   tuidemo throw     draws, then throws an exception nobody catches
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/platform.h"
#include "platform/terminal.h"
#include "support/run_error.h"
#include "support/short_string.h"
#include "tui/editor.h"
#include "tui/keys.h"
#include "tui/msgbox.h"
#include "tui/screen.h"
#include "tui/window.h"
#include "tui/writer.h"

namespace {

// The toolkit's life on an open terminal: TuiInit at the start, TuiDone
// (every window closed, the user's screen back) at the end.
class TuiSession {
public:
    TuiSession() { tui::TuiInit(); }
    ~TuiSession() { tui::TuiDone(); }
    TuiSession(const TuiSession&) = delete;
    TuiSession& operator=(const TuiSession&) = delete;
};

const char* Hex4(unsigned code) {
    static char text[8];
    std::snprintf(text, sizeof text, "%04X", code & 0xFFFF);
    return text;
}

void OpenDesktop(const char* heading) {
    tui::OpenWindow(tui::Rect{1, 1, 80, 25}, tui::FrameNone, tui::PalDesktop);
    tui::OpenWindow(tui::Rect{1, 1, 80, 1}, tui::FrameNone, tui::PalBar);
    tui::WriteAt(1, 1, std::string("\x03") + heading);
}

// ---- keys ----------------------------------------------------------------

int keysSeen = 0;

void ShowKey(const char* what, unsigned code) {
    ++keysSeen;
    tui::SelectWindow(3);
    tui::ClearRow(1);
    tui::WriteAt(1, 1, "#" + std::to_string(keysSeen) + " " + Hex4(code) + what);
    platform::Flush();
}

void EchoHelpKey(tui::KeyCode key) { ShowKey(" help", key); }

void RunKeys() {
    OpenDesktop("Key codes");
    tui::OpenWindow(tui::Rect{10, 8, 60, 5}, tui::FrameShadow, tui::PalPanel);
    tui::WriteAt(1, 2, "Press keys; F10 ends.");
    platform::SetTitle("tuidemo keys");
    tui::HelpHandler = EchoHelpKey;
    for (;;) {
        tui::KeyCode key = tui::WaitKey();
        if (key == tui::KeyNone) continue;  // an F1 key, shown by the handler
        if (key == 0x4400) break;
        ShowKey("", key);
    }
}

// ---- glyphs --------------------------------------------------------------

void RunGlyphs() {
    // Raw cells: row r, column c shows byte 16 r + c in light grey on black.
    for (int byte = 0; byte < 256; ++byte) {
        const std::uint8_t cell[2] = {static_cast<std::uint8_t>(byte), 0x07};
        platform::VioWrtCellStr(cell, 2, byte / 16, byte % 16);
    }
    // Row 17: foreground n on black; row 18: background n (bit 7 bright) under white.
    for (int n = 0; n < 16; ++n) {
        const std::uint8_t fg[2] = {'X', static_cast<std::uint8_t>(n)};
        const std::uint8_t bg[2] = {'Y', static_cast<std::uint8_t>((n << 4) | 0x0F)};
        platform::VioWrtCellStr(fg, 2, 17, n);
        platform::VioWrtCellStr(bg, 2, 18, n);
    }
    const std::uint8_t pinned[] = {'a', 0x1F, 'b', 0x71, 'c', 0x4E};
    platform::VioWrtCellStr(pinned, sizeof pinned, 19, 0);
    // Hostile texts through the writer: every byte shows as its glyph.
    tui::OpenWindow(tui::Rect{1, 21, 80, 5}, tui::FrameNone, tui::PalBar);
    tui::WriteAt(1, 1,
                 "\x1b[2J\x1b]2;pwned\x07\x1b[31mRED\x9b"
                 "5n\x1b"
                 "c|");
    tui::WriteAt(1, 2, std::string("NUL\0|", 5));
    platform::SetTitle("Glyphs \x1b]2;evil\x07 t\xe9st");
    for (;;) {
        const tui::KeyCode key = tui::WaitKey();
        if (key == tui::KeyEsc) break;
        if (key == 'b') tui::Beep();
    }
}

// ---- window --------------------------------------------------------------

void RunWindow() {
    OpenDesktop("Toolkit demo");
    platform::SetTitle("tuidemo");
    tui::MessageBox(tui::PalDialog, "Hello", "\x03The toolkit on a terminal", tui::ButtonsOk, 0);
    tui::OpenWindow(tui::Rect{15, 10, 50, 5}, tui::FrameShadow, tui::PalDialog);
    tui::WriteAt(1, 1, "Find:");
    support::ShortString text = tui::EditLine(8, 1, support::ShortString("abc"), 240, 240);
    tui::ClearRow(2);
    tui::WriteAt(1, 2, "Result: [" + std::string(text.View()) + "]");
    for (;;) {
        if (tui::WaitKey() == tui::KeyEsc) break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "window";
    platform::ScopedTerminal terminal;
    std::string error;
    if (!terminal.Open(error)) {
        std::fprintf(stderr, "tuidemo: %s\n", error.c_str());
        return 1;
    }
    int exitCode = 0;
    try {
        TuiSession session;
        if (mode == "keys") {
            RunKeys();
        } else if (mode == "glyphs") {
            RunGlyphs();
        } else if (mode == "exit") {
            OpenDesktop("Leaving");
            platform::Flush();
            support::Halt(argc > 2 ? std::atoi(argv[2]) : 0);
        } else if (mode == "throw") {
            OpenDesktop("Throwing");
            platform::Flush();
            throw std::runtime_error("nobody catches this");
        } else {
            RunWindow();
        }
    } catch (const support::ProgramHalt& halt) {
        exitCode = halt.exitCode;
    }
    return exitCode;
}
