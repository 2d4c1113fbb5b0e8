// The markup text writer and the colour palettes.
//
// Control bytes of a markup text:
//   0x7E "~", 0x7F, 0xED  toggle bits 0, 1, 2 of the colour state (0-7);
//                         a drawn byte takes palette byte (state + 1)
//   0x03                  centre the following run between column and right edge
//   0x12                  right-align the following run
//   0x0C                  left-align the following run (the default)
//   0x0D                  column back to 1
//   0x0A                  next row (scrolls at the last row), column kept
// Each of the alignment codes and 0x0D/0x0A first writes the pending run. A
// written run resets the colour state to 0 and the alignment to left; a code
// that ends an empty run leaves them. Every other byte is drawn as its glyph.
//
// All operations work on the current window and its write position
// (column, row), counted from 1 inside the frame; row 0 of a framed window is
// its top frame line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tui {

// Byte 0: fill character; bytes 1-8: attributes of colour states 0-7.
using Palette = std::array<std::uint8_t, 9>;

enum PaletteRole : std::uint8_t {
    PalDesktop = 0,
    PalBar = 1,
    PalPanel = 2,
    PalDialog = 3,
    PalInfo = 4,
    PalButton = 5,
    PalField = 6,
    PalSpare = 7,
    PalError = 8,
};

constexpr int PaletteCount = 9;

// Global and writable; windows keep only the palette number, so a change
// shows in everything drawn afterwards.
extern std::array<Palette, PaletteCount> PaletteTable;

// Puts every palette back to its start-up value (for tests and restarts).
void ResetPalettes();

// Draws count bytes of markup text at the write position and leaves the
// write position after the last drawn cell.
void WriteText(const char* bytes, std::size_t count);
void WriteText(std::string_view text);

// SetWritePos(x, y) then WriteText of the text (a short string: cut to 255).
void WriteAt(int x, int y, std::string_view text);

// A coordinate that is not negative replaces the write column (x) or row (y).
void SetWritePos(int x, int y);

std::uint8_t WriteColumn();

// Writes text into a field of width text cells plus one marker cell:
// 0x10 after the text when it did not fit, else blanks up to the end of the
// field, in the window's background with the field marker colour.
// width 0 (or too large) reaches the last interior column. The field changes
// only its own cells on its own row: colour toggles act as in WriteText,
// alignment codes align against the field's end, and CR and LF are drawn as
// their glyphs. The write column ends after the last drawn text cell.
void WriteField(int x, int y, std::uint8_t width, std::string_view text);

// Clears the first row of window windowNumber, writes text there from (1, 1)
// and leaves the current window as it was.
void WriteStatus(int windowNumber, std::string_view text);

// Fills interior row y of the current window with the fill character in the
// normal attribute.
void ClearRow(int y);

// The highlight bar: keeps a copy of the cells at (x, y) and recolours length
// cells there (0: the interior width); returns the length used.
int ShowBar(int x, int y, int length);
// Writes the copied cells back where ShowBar took them.
void HideBar();

}  // namespace tui
