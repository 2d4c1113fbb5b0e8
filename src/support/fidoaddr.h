// FidoNet addresses zone:net/node.point, each number kept as packed decimal
// digits (one per nibble, last digit lowest; "*" is 0xA and "?" is 0xF).
#pragma once

#include <cstdint>
#include <string_view>

#include "support/short_string.h"

namespace support {

struct FidoAddr {
    std::uint32_t Zone = 0;
    std::uint32_t Net = 0;
    std::uint32_t Node = 0;
    std::uint32_t Point = 0;
    friend bool operator==(const FidoAddr&, const FidoAddr&) = default;
};

// The four numbers of an address, taken by their order alone; missing ones 0.
// Only the first 255 characters count, as in a short string; taking a view
// spares the walk building a short string per address line.
FidoAddr ParseAddr(std::string_view text);

// One packed number from text, starting at the 1-based pos and not beyond
// len; pos is left after the character that ended the number (len + 1 once
// a sixth digit has been met: the rest of the text is dropped).
std::uint32_t ParseAddrPart(const ShortString& text, std::uint16_t& pos, std::uint16_t len);

// "2:5020/1.3" (point left out when 0); the empty text for the all-zero address.
ShortString AddrText(const FidoAddr& addr);

// Appends separator (none when 0) and the digits of one packed number.
void AppendAddrPart(ShortString& buffer, std::uint32_t value, char separator);

}  // namespace support
