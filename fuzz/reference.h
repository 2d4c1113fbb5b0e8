// What the fuzz target compares against: a library JSON parser and plain
// loops that say what each byte scanner should give. Built without the
// fuzzer's coverage (and optimised), so their branches do not count as
// progress of the run and they cost little per input.
#pragma once

#include <cstdint>
#include <string_view>

namespace reference {

// Whether each line of text is a JSON object with a string "type".
bool EveryLineIsAJsonRecord(std::string_view text);

// The scanners of support/scan.h over bytes, written as plain loops.
std::int32_t FindLineEnd(std::string_view bytes);
std::int32_t LineLength(std::string_view bytes);
std::int32_t SkipBlanks(std::string_view bytes);
std::int32_t FindByte(std::string_view bytes, char byte);
std::int32_t LineBreakLength(std::string_view bytes);
std::int32_t FindText(std::string_view bytes, std::string_view pattern);
// Column of bytes[at] with at most maxBack bytes looked at (at and before).
std::int32_t LineColumn(std::string_view bytes, std::size_t at, std::int32_t maxBack);
std::uint32_t CrLfPairs(std::string_view bytes);

}  // namespace reference
