// The screen as a grid of character cells and the toolkit's start and end:
// the user's screen is saved at start-up and given back at the end.
// Video positions here count rows and columns from 0.
#pragma once

#include <cstdint>

namespace tui {

// One screen cell: a code page 437 glyph and a PC text attribute
// (bits 0-3 foreground, 4-6 background, 7 bright background).
struct Cell {
    std::uint8_t ch = 0x20;
    std::uint8_t attr = 0x07;
};
static_assert(sizeof(Cell) == 2);

// The shadow attribute every window shadow uses: dark grey on black.
constexpr std::uint8_t ShadowAttribute = 0x08;

// Flushes typed-ahead keys, saves the user's screen and cursor, hides the
// cursor and installs the F1 help handler. Breaks are taken at safe points
// (see CheckBreak in keys.h).
void TuiInit();
// Closes every window (current first) and gives the user's screen back.
// Safe to call when TuiInit has not run or TuiDone already ran.
void TuiDone();

// Length in bytes of the whole screen buffer, as learnt by TuiInit.
std::uint16_t ScreenLength();

void SaveUserScreen();
void RestoreUserScreen();

// first < last shows the cursor over those scan lines; anything else hides it.
// 255/255 hidden, 12/15 insert mode, 1/15 overwrite mode.
void SetCursorShape(std::uint8_t first, std::uint8_t last);

// Puts the cursor at the current window's write position.
void PlaceCursor();

// Rewrites the attributes of a run of count bytes (two per cell, at most one
// screen row) at (column, row): with shadowAttribute != 0 every attribute
// becomes it and 0xB2 turns into 0xB0; with 0 every attribute a becomes
// (~a & 0x0F) | orMask.
void RecolourCells(int count, int column, int row, std::uint8_t shadowAttribute, std::uint8_t orMask);

}  // namespace tui
