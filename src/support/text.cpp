/*
 * Converts between numbers, short strings and raw bytes. At, Copy and Delete of ShortString count
 * positions from 1 while operator[] counts from 0, so index arithmetic differs between
 * neighbouring routines. ZeroPad chains DecimalText into Justify, and DirPart and NamePart cut a
 * path at the same DirectoryEnd.
 */
#include "support/text.h"

#include <cstring>

namespace support {

namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::int32_t GeneralNumberOr(std::string_view text, std::int32_t fallback) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == text.size()) return fallback;  // nothing, or a sign or "$" without digits
    std::int64_t value = 0;
    if (base == 10) {
        // The usual case (sizes, speeds, counts) in a loop of its own.
        for (; i < text.size(); ++i) {
            // The unsigned subtraction wraps for bytes below "0", so "/" gives 4294967295 and one
            // test rejects both sides of the digit range.
            const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
            if (digit > 9) return fallback;
            value = value * 10 + digit;
            // Testing after every digit keeps the next multiplication within 64 bits, however long
            // the text is. The limit is on the magnitude, so "-2147483648" gives fallback as well.
            if (value > 2147483647) return fallback;
        }
        return static_cast<std::int32_t>(negative ? -value : value);
    }
    for (; i < text.size(); ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0) return fallback;
        value = value * base + digit;
        if (value > 2147483647) return fallback;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

ShortString DecimalText(std::int32_t value) {
    char digits[12];
    int n = 0;
    // Work on the magnitude in 64 bits so that the most negative value is fine.
    std::int64_t v = value < 0 ? -static_cast<std::int64_t>(value) : value;
    // Runs at least once, so that 0 gives "0". Digits come lowest first: 507 is stored as 7, 0, 5
    // and read backwards below.
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    ShortString out;
    if (value < 0) out.Append('-');
    while (n > 0) out.Append(digits[--n]);
    return out;
}

ShortString Justify(std::string_view text, char fill, std::uint16_t width, JustifySide side) {
    ShortString out(text);
    if (width > ShortString::MaxLength) width = ShortString::MaxLength;
    if (out.size() >= width) return out;
    const std::string fills(width - out.size(), fill);
    if (side == JustifySide::Left) {
        out.Append(fills);
        return out;
    }
    ShortString right(fills);
    right.Append(out.View());
    return right;
}

ShortString ZeroPad(std::int32_t value, std::uint16_t width) {
    return Justify(DecimalText(value), '0', width, JustifySide::Right);
}

ShortString PictureText(std::int32_t value, std::string_view picture) {
    const ShortString digits = DecimalText(value);
    const ShortString pic(picture);
    std::size_t i = pic.size();
    std::size_t j = digits.size();
    char out[ShortString::MaxLength];
    std::size_t start = sizeof out;  // out is built from the back
    // Stops when either side runs out. With "#.###", 1234 gives "1.234"; 123 uses up its digits
    // before the point and gives "123"; 12345 uses up the picture, and the leftover "1" goes in
    // front of "2.345".
    while (i > 0 && j > 0) {
        if (pic.At(i) == '#')
            out[--start] = digits.At(j--);
        else
            out[--start] = pic.At(i);
        --i;
    }
    ShortString result(digits.data(), j);
    result.Append(std::string_view(out + start, sizeof out - start));
    return result;
}

ShortString HexText(std::uint32_t value, int digits) {
    static constexpr char HexDigits[] = "0123456789abcdef";
    if (digits < 0) digits = 0;
    // More than 8 digits would shift a 32-bit value by 32 or more, which is undefined.
    if (digits > 8) digits = 8;
    ShortString out;
    for (int k = digits - 1; k >= 0; --k) out.Append(HexDigits[(value >> (4 * k)) & 0xF]);
    return out;
}

ShortString TakeWord(ShortString& text) {
    const std::size_t length = text.size();
    std::size_t s = 1;
    while (s <= length && (text.At(s) == ' ' || text.At(s) == '\t')) ++s;
    // Only a blank ends the word; a tab after its first character stays part of it.
    std::size_t e = s;
    while (e <= length && text.At(e) != ' ') ++e;
    if (e <= length) {
        ShortString word = text.Copy(s, e - s);
        // Everything up to and including the blank at e goes: "  ab cd" has s = 3 and e = 5,
        // returns "ab" and leaves "cd".
        text.Delete(1, e);
        return word;
    }
    // No blank follows, so the rest is the word. For an empty or all-blank text the count is 0 and
    // the word is empty.
    ShortString word = text.Copy(s, length + 1 - s);
    text = ShortString();
    return word;
}

ShortString UpperCase(std::string_view text) {
    ShortString out(text);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = AsciiUpper(out[i]);
    return out;
}

namespace {

// Number of characters up to and including the directory end (0 for none).
std::size_t DirectoryEnd(std::string_view path) {
    const std::size_t backslash = path.rfind('\\');
    const std::size_t colon = path.rfind(':');
    // The later separator wins: "C:\a\b" is cut after the second backslash, "C:b" after the colon.
    // npos is the largest size_t, so it has to be tested before the positions are compared.
    if (backslash != std::string_view::npos && (colon == std::string_view::npos || colon < backslash))
        return backslash + 1;
    return colon == std::string_view::npos ? 0 : colon + 1;
}

}  // namespace

ShortString DirPart(std::string_view path) {
    const ShortString p(path);
    return ShortString(p.View().substr(0, DirectoryEnd(p.View())));
}

ShortString NamePart(std::string_view path) {
    const ShortString p(path);
    return ShortString(p.View().substr(DirectoryEnd(p.View())));
}

std::int32_t ZLength(const char* address) { return static_cast<std::int32_t>(std::strlen(address)); }

ShortString ZText(const char* address) {
    const std::size_t n = ::strnlen(address, ShortString::MaxLength);
    return ShortString(address, n);
}

char* ZCopy(char* destination, std::string_view text) {
    // An empty view may hold a null pointer, which memcpy must not get even for 0 bytes.
    if (!text.empty()) std::memcpy(destination, text.data(), text.size());
    destination[text.size()] = '\0';
    return destination;
}

std::uint16_t PoolText(void* destination, const ShortString& text, std::uint16_t& pos) {
    auto* out = static_cast<unsigned char*>(destination);
    out[0] = static_cast<unsigned char>(text.size());
    if (!text.empty()) std::memcpy(out + 1, text.data(), text.size());
    const std::uint16_t before = pos;
    // With pos 10 and a text of 3 characters, pos becomes 14 and 10 is returned.
    pos = static_cast<std::uint16_t>(pos + text.size() + 1);
    return before;
}

ShortString PooledText(const void* address) {
    const auto* in = static_cast<const unsigned char*>(address);
    return ShortString(reinterpret_cast<const char*>(in + 1), in[0]);
}

std::size_t Utf8SequenceLength(std::string_view bytes) {
    auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    if (bytes.empty()) return 0;
    const std::uint8_t lead = at(0);
    std::size_t length = 0;
    // The narrowed ranges do the checks that the lead byte alone cannot: 0xA0 and 0x90 shut out
    // overlong forms, 0x9F the surrogates and 0x8F values past U+10FFFF. Leads 0xC0 and 0xC1 could
    // only start overlong forms and fall to the last branch.
    std::uint8_t low = 0x80;  // allowed range of the second byte
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The size test comes first, so that no byte past the end is read.
    if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (at(i) < 0x80 || at(i) > 0xBF) return 0;
    return length;
}

}  // namespace support
