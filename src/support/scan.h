// Scanners over a byte block (address and signed 32-bit length, offsets from
// 0, -1 for "not found"). They never look at a byte outside the block given.
#pragma once

#include <cstdint>
#include <string_view>

namespace support {

// First offset where the whole pattern stands, letters a-z/A-Z compared
// without regard to case, other bytes exactly; -1 for none or an empty pattern.
std::int32_t FindText(const char* block, std::int32_t length, std::string_view pattern);

// First offset of byte, -1 for none.
std::int32_t FindByte(const char* block, std::int32_t length, char byte);

// Number of leading blanks and tabs (length when all are).
std::int32_t SkipBlanks(const char* block, std::int32_t length);

// Offset of the first CR directly followed by LF, -1 for none.
std::int32_t FindLineEnd(const char* block, std::int32_t length);

// Offset of the first CR in the block; else of its first LF; else length.
std::int32_t LineLength(const char* block, std::int32_t length);

// Length of the line break at offset (length = bytes from offset to the end):
// 2 for CR LF, 1 for a lone CR or an LF, 0 for any other byte or no bytes.
std::int32_t LineBreakLength(const char* block, std::int32_t offset, std::int32_t length);

// Column (from 0) of address in its line: the distance back to the nearest
// LF among address and the maxBack - 1 bytes before it, less one; -1 when
// there is none in reach or the byte at address is itself an LF.
std::int32_t LineColumn(const char* address, std::int32_t maxBack);

}  // namespace support
