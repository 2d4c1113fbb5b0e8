/*
 * Walks the bytes once, copying printable ASCII and whole UTF-8 sequences and escaping the rest
 * one byte at a time, so decoding resumes at the very next byte.
 */
#include "support/printable.h"

#include "support/text.h"

namespace support {

std::string PrintableText(std::string_view bytes) {
    std::string out;
    const auto escape = [&out](unsigned char byte) {
        static constexpr char Hex[] = "0123456789ABCDEF";
        out += "\\x";
        out += Hex[byte >> 4];
        out += Hex[byte & 15];
    };
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += bytes[i++];
            continue;
        }
        // A UTF-8 sequence passes unless it encodes a C1 control (U+0080..U+009F).
        const std::size_t length = Utf8SequenceLength(bytes.substr(i));
        // Testing length == 2 first makes reading bytes[i + 1] safe. U+0085 is C2 85 and gets
        // escaped; U+00A0 is C2 A0 and passes.
        const bool c1 = byte == 0xC2 && length == 2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0;
        if (length != 0 && !c1) {
            out.append(bytes.substr(i, length));
            i += length;
            continue;
        }
        escape(byte);
        ++i;
    }
    return out;
}

}  // namespace support
