// The one-line editor of input fields.
#pragma once

#include <cstdint>

#include "support/short_string.h"
#include "tui/keys.h"

namespace tui {

// Toggled by Ins and kept between edits; true at program start.
extern bool InsertMode;

// Edits a line in a field whose left marker cell is at window position
// (x, y) (negative keeps that write coordinate). displayWidth 0 means
// maxLength. Returns the text on Enter, the initial text after Esc; endKey,
// when given, receives the key that ended the edit (KeyEnter or KeyEsc).
support::ShortString EditLine(int x, int y, const support::ShortString& initial, std::uint8_t maxLength,
                              std::uint8_t displayWidth, KeyCode* endKey = nullptr);

}  // namespace tui
