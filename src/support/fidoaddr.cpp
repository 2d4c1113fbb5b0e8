/*
 * Converts addresses between text and packed digits. ParseAddr runs ParsePart four times over one
 * shared position, so each call resumes after the character that ended the last; which separator
 * that was is not checked. AddrText puts the proper separators back through AppendAddrPart.
 */
#include "support/fidoaddr.h"

#include <algorithm>

namespace support {

namespace {

// One packed number from text[pos - 1 ..], reading up to position last; a
// sixth digit leaves pos at len + 1 (see ParseAddrPart).
std::uint32_t ParsePart(const char* text, std::uint16_t& pos, std::uint16_t last, std::uint16_t len) {
    std::uint32_t value = 0;
    int digits = 0;
    while (pos <= last) {
        const char c = text[pos - 1];
        ++pos;
        if ((c >= '0' && c <= '9') || c == '*' || c == '?') {
            // The value keeps its first five digits, and the position past the end makes the parts
            // that follow come out as 0.
            if (digits == 5) {
                pos = static_cast<std::uint16_t>(len + 1);
                break;
            }
            // The low nibble of the character code is the digit: '5' is 0x35, '*' is 0x2A and '?'
            // is 0x3F, so 5020 becomes 0x5020.
            value = value * 16 + (static_cast<unsigned char>(c) & 0x0F);
            ++digits;
        } else {
            break;
        }
    }
    return value;
}

}  // namespace

std::uint32_t ParseAddrPart(const ShortString& text, std::uint16_t& pos, std::uint16_t len) {
    // A short string holds at most 255 characters: never read past them.
    const std::uint16_t last = len < ShortString::MaxLength ? len : ShortString::MaxLength;
    return ParsePart(text.data(), pos, last, len);
}

FidoAddr ParseAddr(std::string_view text) {
    std::uint16_t pos = 1;
    const auto len = static_cast<std::uint16_t>(std::min(text.size(), ShortString::MaxLength));
    FidoAddr addr;
    addr.Zone = ParsePart(text.data(), pos, len, len);
    addr.Net = ParsePart(text.data(), pos, len, len);
    addr.Node = ParsePart(text.data(), pos, len, len);
    addr.Point = ParsePart(text.data(), pos, len, len);
    return addr;
}

void AppendAddrPart(ShortString& buffer, std::uint32_t value, char separator) {
    if (separator != 0) buffer.Append(separator);
    // Five digits at most, so the top nibble is number 4. Leading zeros are skipped, but the
    // lowest digit stays and 0 prints as "0".
    int top = 4;
    while (top > 0 && ((value >> (4 * top)) & 0xF) == 0) --top;
    for (int k = top; k >= 0; --k) {
        const unsigned nibble = (value >> (4 * k)) & 0xF;
        // 0xF needs no case of its own, as '0' + 0xF is '?'.
        buffer.Append(nibble == 0xA ? '*' : static_cast<char>('0' + nibble));
    }
}

ShortString AddrText(const FidoAddr& addr) {
    ShortString out;
    if (addr.Zone == 0 && addr.Net == 0 && addr.Node == 0 && addr.Point == 0) return out;
    AppendAddrPart(out, addr.Zone, 0);
    AppendAddrPart(out, addr.Net, ':');
    AppendAddrPart(out, addr.Node, '/');
    if (addr.Point != 0) AppendAddrPart(out, addr.Point, '.');
    return out;
}

}  // namespace support
