/*
 * Shows modal message boxes with an optional row of buttons. MessageBox measures the text, opens a
 * centred window and leaves the choice to RunButtons, which redraws the row before each key.
 * Results are button indexes, or -1 for Esc. NoHelp and BreakHandler are ready-made boxes that the
 * key routines can call in the middle of another wait, so boxes can nest.
 */
#include "tui/msgbox.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/run_error.h"
#include "tui/window.h"
#include "tui/writer.h"

namespace tui {

// The width counts visible characters without the "~" marks, here 7. The hot key is the upper-case
// letter, as RunButtons folds typed letters before comparing.
const Button ButtonYes{7, "  ~Y~es  ", 0x0059};
const Button ButtonNo{6, "  ~N~o  ", 0x004E};
const Button ButtonOk{6, "  ~O~K  ", 0x004F};
const ButtonSet ButtonsYesNo{{ButtonYes, ButtonNo, Button{}}};
const ButtonSet ButtonsOk{{ButtonOk, Button{}}};
const ButtonSet NoButtons{};

int ButtonCount(const ButtonSet& buttons) {
    // A button without a label ends the set; a full set needs no such end mark.
    int n = 0;
    while (n < MaxButtons && buttons[static_cast<std::size_t>(n)].label != nullptr) ++n;
    return n;
}

int MeasureButtons(const ButtonSet& buttons) {
    const int n = ButtonCount(buttons);
    int sum = 0;
    for (int i = 0; i < n; ++i) sum += buttons[static_cast<std::size_t>(i)].width;
    // Four cells for every button, the last one included: Yes and No need 13 + 8 = 21. RunButtons
    // centres the bare row, with gaps only between buttons, which is 17.
    return sum + 4 * n;
}

void DrawButton(int x, int y, const Button& button, bool isSelected) {
    const Window* w = CurrentWindow();
    if (w == nullptr || button.label == nullptr) return;
    const Palette& buttonPal = PaletteTable[PalButton];
    std::vector<Cell> cells;
    int hot = 0;
    for (const char* p = button.label; *p != '\0'; ++p) {
        if (*p == '~') {
            hot ^= 1;
            continue;
        }
        // Colour entries 1 and 2 are the plain and hot letters, 3 and 4 the same for the selected
        // button.
        cells.push_back(
            {static_cast<std::uint8_t>(*p), buttonPal[static_cast<std::size_t>(1 + 2 * (isSelected ? 1 : 0) + hot)]});
    }
    const auto shadow = static_cast<std::uint8_t>(PaletteTable[w->palette % PaletteCount][1] & 0xF0);
    cells.push_back({0xDC, shadow});
    platform::VioWrtCellStr(reinterpret_cast<const std::uint8_t*>(cells.data()),
                            static_cast<std::uint16_t>(cells.size() * 2), w->top + y, w->left + x);
    const std::uint8_t half[2] = {0xDF, shadow};
    // The lower shadow starts one cell to the right and so ends under the shadow cell beside the
    // button.
    platform::VioWrtNCell(half, button.width, w->top + y + 1, w->left + x + 1);
}

int RunButtons(int y, const ButtonSet& buttons, int selected) {
    const int n = ButtonCount(buttons);
    if (n == 0) return -1;
    int rowWidth = 0;
    for (int i = 0; i < n; ++i) rowWidth += buttons[static_cast<std::size_t>(i)].width;
    rowWidth += 4 * n - 4;
    for (;;) {
        // Fetched again for each key, because WaitKey may have opened and closed another box
        // through the help or break handler.
        const Window* w = CurrentWindow();
        int x = ((w != nullptr ? w->outerWidth : platform::ScreenColumns) - rowWidth) / 2;
        for (int i = 0; i < n; ++i) {
            const Button& b = buttons[static_cast<std::size_t>(i)];
            DrawButton(x, y, b, i == selected);
            x += b.width + 4;
        }
        const KeyCode key = WaitKey();
        if (key == KeyEnter) return selected;
        if (key == KeyEsc) return -1;
        if (key == KeyLeft) {
            selected = selected - 1 < 0 ? n - 1 : selected - 1;
        } else if (key == KeyRight || key == KeyTab) {
            selected = selected + 1 >= n ? 0 : selected + 1;
        } else {
            // Clears bit 0x20, so "y" (0x79) becomes 0x59 and matches like "Y". A hot key returns
            // at once, without Enter.
            const KeyCode upper = key & 0xFFDF;
            int match = -1;
            for (int i = 0; i < n; ++i) {
                if (buttons[static_cast<std::size_t>(i)].hotKey == upper) match = i;
            }
            if (match >= 0) return match;
        }
    }
}

int MessageBox(std::uint8_t palette, std::string_view title, std::string_view text, const ButtonSet& buttons,
               int selected) {
    const std::size_t end = text.find('\0');
    if (end != std::string_view::npos) text = text.substr(0, end);
    const bool withButtons = ButtonCount(buttons) > 0;

    int maxWidth = withButtons ? MeasureButtons(buttons) : 0;
    int lines = 1;
    int counter = 0;
    for (char c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        // Carriage return closes a line for the width and line feed counts a new one, so a line
        // break needs both. The last line has no return and is compared after the loop.
        if (b == 0x0D) {
            maxWidth = std::max(maxWidth, counter);
            counter = 0;
        } else if (b == 0x0A) {
            ++lines;
        } else if (b < 0x20 || b == 0x7E || b == 0x7F || b == 0xED) {
            // control codes take no cell
        } else {
            ++counter;
        }
    }
    maxWidth = std::max(maxWidth, counter);

    // The break question has 33 characters: width 38, height 1 + 6 = 7, placed at column 22 and
    // row 10.
    const int width = std::min(maxWidth + 5, 76);
    const int height = std::min(lines + (withButtons ? 6 : 3), 20);
    const Rect box{static_cast<std::int16_t>((82 - width) / 2), static_cast<std::int16_t>((27 - height) / 2),
                   static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)};
    OpenWindow(box, FrameShadow, palette);
    if (!title.empty()) {
        std::string heading("\x03\xED ");
        heading.append(title.substr(0, std::min<std::size_t>(title.size(), 255)));
        heading.push_back(' ');
        WriteAt(1, 0, heading);
    }
    SetWritePos(1, 1);
    WriteText(text);
    // Without buttons nothing is waited for and the window stays open; closing it is up to the
    // caller.
    if (!withButtons) return 0;
    const Window* w = CurrentWindow();
    const int result = RunButtons(w->height - 1, buttons, selected);
    CloseWindow();
    return result;
}

void NoHelp(KeyCode /*key*/) { MessageBox(PalInfo, "Help", "\x03~No help available", ButtonsOk, 0); }

void BreakHandler() {
    // Starts on No, so a hasty Enter goes on with the session, as does Esc with -1. The literal is
    // split after "\x03" because the "D" would otherwise be read as another hex digit.
    const int answer = MessageBox(PalDialog, "",
                                  "\x03"
                                  "Do you want abbort this session ?",
                                  ButtonsYesNo, 1);
    if (answer == 0) support::Halt(0);
}

}  // namespace tui
