/*
 * Maps a Unicode character to its byte: printable ASCII directly, others by the lowest matching
 * nonzero table index, else -1.
 */
#include "support/cp437.h"

namespace support {

int UnicodeToCp437(char32_t character) {
    if (character >= 0x20 && character < 0x7F) return static_cast<int>(character);
    if (character == 0) return -1;
    for (int byte = 1; byte < 256; ++byte) {
        if (Cp437Glyphs[static_cast<std::size_t>(byte)] == character) return byte;
    }
    return -1;
}

}  // namespace support
