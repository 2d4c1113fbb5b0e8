// Code page 437: the glyph of every cell byte as Unicode, the reverse lookup
// for typed characters, and plain stand-ins for terminals without Unicode.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The Unicode character of a code page 437 byte. 0x01-0x1F and 0x7F are
// their glyphs (0x10 is U+25BA, 0x18 U+2191, ...); 0x00 gives U+0000 and
// 0xFF the no-break space U+00A0.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The code page 437 byte of a Unicode character, or -1 when it has none.
// The glyphs of 0x01-0x1F and 0x7F map back to those bytes; U+0000 has none.
int UnicodeToCp437(char32_t character);

// What a cell byte shows as: its glyph, with 0x00 and 0xFF as a blank.
char32_t CellGlyph(std::uint8_t byte);

// A printable ASCII stand-in (0x20-0x7E) for a cell byte, for terminals that
// do not take UTF-8: box and shade characters become + - | # and the like,
// letters with accents their base letter.
char Cp437ToAscii(std::uint8_t byte);

// Appends the UTF-8 form of a character (U+0000-U+10FFFF, no surrogates).
void AppendUtf8(std::string& out, char32_t character);

}  // namespace platform
