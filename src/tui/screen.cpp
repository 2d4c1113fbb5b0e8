/*
 * Copies the user's cells and cursor once the length of the screen buffer is known, and writes
 * them back after the last window has closed. Between those points the window and writer code
 * draws with the cursor and recolouring routines here. The copy, the cursor position and a saved
 * flag are shared state; restoring frees the copy and drops the flag, so a second restore does
 * nothing.
 */
#include "tui/screen.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/platform.h"
#include "tui/block.h"
#include "tui/keys.h"
#include "tui/msgbox.h"
#include "tui/window.h"

namespace tui {
namespace {

std::uint16_t screenLength = 0;
std::vector<std::uint8_t> userScreen;
bool userScreenSaved = false;
std::uint16_t userRow = 0;
std::uint16_t userColumn = 0;

}  // namespace

void TuiInit() {
    platform::KbdFlushBuffer();
    screenLength = platform::VioGetBuf();
    SaveUserScreen();
    SetCursorShape(255, 255);
    HelpHandler = NoHelp;
    // The break signal is raised by the platform layer and taken at the toolkit's
    // safe points (CheckBreak, WaitKey), never in the middle of a window change.
}

// The windows go first because closing one writes cells to the screen, which would otherwise land
// on top of the user's restored text.
void TuiDone() {
    while (CurrentWindow() != nullptr) CloseWindow();
    RestoreUserScreen();
}

std::uint16_t ScreenLength() { return screenLength; }

void SaveUserScreen() {
    // Covers a save made before TuiInit has learnt the length.
    if (screenLength == 0) screenLength = platform::VioGetBuf();
    detail::TakeBlock(userScreen, screenLength);
    std::uint16_t count = screenLength;
    platform::VioReadCellStr(userScreen.data(), count, 0, 0);
    platform::VioGetCurPos(userRow, userColumn);
    userScreenSaved = true;
}

void RestoreUserScreen() {
    if (!userScreenSaved) return;
    platform::VioWrtCellStr(userScreen.data(), static_cast<std::uint16_t>(userScreen.size()), 0, 0);
    platform::VioSetCurPos(userRow, userColumn);
    userScreen.clear();
    userScreen.shrink_to_fit();
    userScreenSaved = false;
}

void SetCursorShape(std::uint8_t first, std::uint8_t last) {
    if (first < last) {
        platform::VioSetCurType(first, last, true);
    } else {
        platform::VioSetCurType(0, 0, false);
    }
}

void PlaceCursor() {
    const Window* w = CurrentWindow();
    if (w == nullptr) return;
    platform::VioSetCurPos(static_cast<std::uint16_t>(w->top + w->row),
                           static_cast<std::uint16_t>(w->left + w->column));
}

void RecolourCells(int count, int column, int row, std::uint8_t shadowAttribute, std::uint8_t orMask) {
    constexpr int MaxRun = platform::ScreenColumns * 2;
    count = std::clamp(count, 0, MaxRun);
    if (count == 0) return;
    std::array<std::uint8_t, MaxRun> run{};
    std::uint16_t got = static_cast<std::uint16_t>(count);
    platform::VioReadCellStr(run.data(), got, row, column);
    const int n = std::min<int>(got, count);
    for (int i = 0; i < n; i += 2) {
        if (shadowAttribute != 0) {
            if (run[i] == 0xB2) run[i] = 0xB0;
            if (i + 1 < n) run[i + 1] = shadowAttribute;
        } else if (i + 1 < n) {
            // The foreground bits are inverted, the background bits dropped, and orMask added:
            // 0x1E with orMask 0x70 becomes 0x01 | 0x70 = 0x71.
            run[i + 1] = static_cast<std::uint8_t>((~run[i + 1] & 0x0F) | orMask);
        }
    }
    platform::VioWrtCellStr(run.data(), static_cast<std::uint16_t>(n), row, column);
}

}  // namespace tui
