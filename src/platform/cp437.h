// Code page 437 on the terminal: what a cell byte shows as, and plain
// stand-ins for terminals without Unicode. The table itself and the UTF-8
// writer are support's (support/cp437.h).
#pragma once

#include <cstdint>
#include <string>

#include "support/cp437.h"

namespace platform {

using support::AppendUtf8;
using support::Cp437ToUnicode;
using support::UnicodeToCp437;

// What a cell byte shows as: its glyph, with 0x00 and 0xFF as a blank.
char32_t CellGlyph(std::uint8_t byte);

// A printable ASCII stand-in (0x20-0x7E) for a cell byte, for terminals that
// do not take UTF-8: box and shade characters become + - | # and the like,
// letters with accents their base letter.
char Cp437ToAscii(std::uint8_t byte);

}  // namespace platform
