// Small text and number operations on the program's short strings:
// numbers and number pictures, words, paths, zero-terminated texts and the
// text pool. None of them keeps state, allocates memory or reports errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/short_string.h"

namespace support {

// --- numbers ---------------------------------------------------------------

// The number a whole text stands for (leading blanks, optional sign, decimal
// digits or "$" and hex digits, up to the end of the text); fallback when the
// text is not such a number or its magnitude exceeds 2147483647.
// (GeneralNumberOr reads every form; NumberOr itself reads a short plain
// decimal and hands anything else to it.)
std::int32_t GeneralNumberOr(std::string_view text, std::int32_t fallback);
inline std::int32_t NumberOr(std::string_view text, std::int32_t fallback) {
    // Up to nine digits and nothing else, the usual size, speed or count,
    // cannot overflow: read inline.
    if (text.empty() || text.size() > 9) return GeneralNumberOr(text, fallback);
    std::int32_t value = 0;
    for (const char c : text) {
        const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
        if (digit > 9) return GeneralNumberOr(text, fallback);
        value = value * 10 + static_cast<std::int32_t>(digit);
    }
    return value;
}

// Decimal digits without leading zeros, "-" in front of a negative value.
ShortString DecimalText(std::int32_t value);

enum class JustifySide : std::uint8_t { Left, Right };

// Pads text with fill up to width characters; Left keeps the text at the left
// (fill on the right), Right puts the fill in front. Longer texts stay as they are.
ShortString Justify(std::string_view text, char fill, std::uint16_t width, JustifySide side);

// Decimal text padded with "0" on the left to width characters.
ShortString ZeroPad(std::int32_t value, std::uint16_t width);

// Decimal digits laid into a picture from the right: every "#" takes a digit,
// other picture characters are copied while digits remain ("#.###": 1.000).
ShortString PictureText(std::int32_t value, std::string_view picture);

// The lowest `digits` nibbles of value in lower-case hex, leading zeros kept.
ShortString HexText(std::uint32_t value, int digits);

// --- words and letters -----------------------------------------------------

// Takes the first word (blank-separated, leading blanks and tabs skipped) off
// text and returns it; the word and the one blank after it leave the text.
ShortString TakeWord(ShortString& text);

// The program's one case fold: a-z as A-Z, every other byte as it is (case
// never depends on the locale, and bytes of 128 and up are left alone).
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }
constexpr unsigned char AsciiUpper(unsigned char b) {
    return b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - 0x20) : b;
}

// Copy with a-z turned into A-Z; every other byte unchanged.
ShortString UpperCase(std::string_view text);

// --- paths -----------------------------------------------------------------

// Directory part up to and including the last "\" (or the last ":" after it).
ShortString DirPart(std::string_view path);
// What follows the directory part.
ShortString NamePart(std::string_view path);

// --- zero-terminated texts -------------------------------------------------

std::int32_t ZLength(const char* address);
// The first min(ZLength, 255) bytes as a short string.
ShortString ZText(const char* address);
// Writes the text and a byte 0 at destination (room for length + 1 bytes).
char* ZCopy(char* destination, std::string_view text);

// --- text pool -------------------------------------------------------------

// Stores text with its length byte at destination (the pool's start plus pos),
// moves pos on by length + 1 and returns the old pos. The caller checks room.
std::uint16_t PoolText(void* destination, const ShortString& text, std::uint16_t& pos);
// The short string standing at address (length byte, then the characters).
ShortString PooledText(const void* address);

// Length of the well-formed UTF-8 sequence of two to four bytes at the
// start of bytes (no overlong forms, no surrogates, nothing past U+10FFFF);
// 0 when there is none (also for an empty text or a single ASCII byte).
std::size_t Utf8SequenceLength(std::string_view bytes);

}  // namespace support
