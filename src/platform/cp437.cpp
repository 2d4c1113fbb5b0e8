/*
 * Turns a cell byte into what the terminal prints: a Unicode glyph through the shared table, or an
 * ASCII character from the two arrays here.
 */
#include "platform/cp437.h"

namespace platform {
namespace {

// Stand-ins for 0x00-0x1F and 0x80-0xFF; 0x7F shows as '^'.
constexpr char LowAscii[] = " oo*****#o#**dd*><|!PS_|^v><L-^v";
constexpr char HighAscii[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFTOd8fen"
    "=+><()/~o..vn2# ";
// The sizes include the closing zero, so this holds the arrays to the 32 and 128 entries that
// Cp437ToAscii indexes.
static_assert(sizeof(LowAscii) == 33 && sizeof(HighAscii) == 129);

}  // namespace

char32_t CellGlyph(std::uint8_t byte) {
    if (byte == 0x00 || byte == 0xFF) return U' ';
    return Cp437ToUnicode(byte);
}

char Cp437ToAscii(std::uint8_t byte) {
    if (byte < 0x20) return LowAscii[byte];
    if (byte < 0x7F) return static_cast<char>(byte);
    if (byte == 0x7F) return '^';
    return HighAscii[byte - 0x80];
}

}  // namespace platform
