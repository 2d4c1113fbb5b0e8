/*
 * Works out the escape codes that go around a clipboard text and encodes the text that goes
 * between them. The terminal's own capability string is tried first, and the terminal's name
 * decides only when that string is empty or cannot be cut into a prefix and a suffix.
 */
#include "platform/clipboard.h"

#include <curses.h>
#include <term.h>

#include <array>

namespace platform {

namespace {

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Ms filled in with the selection "c" and a one-byte mark for the payload,
// cut at the mark. False when the mark does not come through.
bool FromCapability(const std::string& ms, ClipboardCodes& codes) {
    constexpr char Mark[] = "\x01";
    char* expanded = tiparm(ms.c_str(), "c", Mark);
    if (expanded == nullptr) return false;
    // Copied at once, because the buffer belongs to the curses library and a later expansion may
    // reuse it.
    const std::string text(expanded);
    const std::size_t at = text.find(Mark[0]);
    // The mark must come out exactly once; with two there would be no single place for the
    // payload.
    if (at == std::string::npos || text.find(Mark[0], at + 1) != std::string::npos) return false;
    codes.prefix = text.substr(0, at);
    codes.suffix = text.substr(at + 1);
    codes.supported = true;
    return true;
}

}  // namespace

ClipboardCodes ClipboardCodesFor(const std::string& term, const std::string& ms) {
    ClipboardCodes codes;
    if (!ms.empty() && FromCapability(ms, codes)) return codes;
    // Only the start of the name is compared, so "xterm-256color" counts as xterm.
    for (std::string_view family : {"xterm", "tmux", "screen"}) {
        if (StartsWith(term, family)) {
            codes.supported = true;
            codes.prefix = "\x1b]52;c;";
            codes.suffix = "\x07";
            break;
        }
    }
    return codes;
}

std::string Base64(std::string_view bytes) {
    constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts keep a byte of 0x80 or more from being sign-extended over its neighbours.
        // "Man" gives 0x4D616E, cut into 19, 22, 5 and 46: "TWFu".
        const std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                                static_cast<unsigned char>(bytes[i + 2]);
        out += Alphabet[n >> 18 & 63];
        out += Alphabet[n >> 12 & 63];
        out += Alphabet[n >> 6 & 63];
        out += Alphabet[n & 63];
    }
    const std::size_t left = bytes.size() - i;
    // One or two bytes remain, and the missing ones count as zero bits: "M" becomes "TQ==" and
    // "Ma" becomes "TWE=".
    if (left > 0) {
        std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (left == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += Alphabet[n >> 18 & 63];
        out += Alphabet[n >> 12 & 63];
        out += left == 2 ? Alphabet[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace platform
