// Message boxes with push buttons, the help box and the break prompt.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "tui/keys.h"

namespace tui {

struct Button {
    std::uint16_t width = 0;      // visible width of the label
    const char* label = nullptr;  // zero-terminated, "~" around the hot key
    std::uint16_t hotKey = 0;     // the upper-case letter
};

constexpr int MaxButtons = 6;

// Up to six buttons followed by an empty entry (label nullptr).
using ButtonSet = std::array<Button, MaxButtons + 1>;

extern const Button ButtonYes;
extern const Button ButtonNo;
extern const Button ButtonOk;
extern const ButtonSet ButtonsYesNo;
extern const ButtonSet ButtonsOk;
// No buttons: the box is a notice that stays open as the current window.
extern const ButtonSet NoButtons;

// Number of buttons in the set, and the width of its button row.
int ButtonCount(const ButtonSet& buttons);
int MeasureButtons(const ButtonSet& buttons);

// A framed, shadowed box centred on the screen. text is a markup text up to
// its first zero byte (or its end), lines separated by 0x0D 0x0A. With
// buttons, returns the chosen button's index or -1 for Esc and closes the box;
// without buttons the box stays open as the current window and 0 is returned.
int MessageBox(std::uint8_t palette, std::string_view title, std::string_view text, const ButtonSet& buttons,
               int selected);

// The box's own steps, public for tests.
int RunButtons(int y, const ButtonSet& buttons, int selected);
void DrawButton(int x, int y, const Button& button, bool isSelected);

// The F1 handler: the "Help" box.
void NoHelp(KeyCode key);

// The break prompt; Yes ends the program through support::Halt(0).
void BreakHandler();

}  // namespace tui
