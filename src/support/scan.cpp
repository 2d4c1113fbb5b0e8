/*
 * Finds text, single bytes, blanks and line breaks in a byte block and reports them as signed
 * 32-bit offsets or lengths. FindText and FindLineEnd test sixteen places at once where SSE2 is
 * there; a plain loop finishes the remainder, or does all the work elsewhere. A length of zero or
 * less is answered without reading a byte, and nothing is kept between calls.
 */
#include "support/scan.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/text.h"

namespace support {

namespace {

constexpr unsigned char Fold(unsigned char b) { return AsciiUpper(b); }

// A byte test that accepts exactly the bytes that fold to c: a letter matches
// in either case (b | 0x20 == lower), any other byte only itself.
struct ByteTest {
    // A byte b is accepted when (b | orMask) == value. For 'k' that is 0x20 and 0x6B: 'K' is 0x4B,
    // and 0x4B | 0x20 gives 0x6B too.
    unsigned char orMask;
    unsigned char value;
};

ByteTest TestFor(unsigned char c) {
    const unsigned char f = Fold(c);
    // Only letters may have the case bit masked away: with it, '1' (0x31) would also accept the
    // control byte 0x11.
    if (f >= 'A' && f <= 'Z') return {0x20, static_cast<unsigned char>(f | 0x20)};
    return {0, f};
}

// Only the bytes at the first address are folded here; the second run must be folded already,
// which FindText does once per search.
bool SameFolded(const unsigned char* at, const unsigned char* folded, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k)
        if (Fold(at[k]) != folded[k]) return false;
    return true;
}

}  // namespace

std::int32_t FindText(const char* block, std::int32_t length, std::string_view pattern) {
    // The pattern is a short string: at most 255 bytes take part.
    const std::size_t n = pattern.size() < 255 ? pattern.size() : 255;
    if (n == 0 || length <= 0 || static_cast<std::size_t>(length) < n) return -1;
    const auto* text = reinterpret_cast<const unsigned char*>(block);
    const std::size_t size = static_cast<std::size_t>(length);
    unsigned char folded[255];
    for (std::size_t k = 0; k < n; ++k) folded[k] = Fold(static_cast<unsigned char>(pattern[k]));
    const ByteTest head = TestFor(folded[0]);
    const ByteTest tail = TestFor(folded[n - 1]);
    const std::size_t lastStart = size - n;  // last offset at which a match fits
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen starting offsets at a time: candidates must match the pattern's
    // first and last byte; only those are compared in full.
    const __m128i headOr = _mm_set1_epi8(static_cast<char>(head.orMask));
    const __m128i headValue = _mm_set1_epi8(static_cast<char>(head.value));
    const __m128i tailOr = _mm_set1_epi8(static_cast<char>(tail.orMask));
    const __m128i tailValue = _mm_set1_epi8(static_cast<char>(tail.value));
    // The bound keeps both loads inside the block: the second ends at i + n + 14, which is at most
    // size - 1. With size 20 and n 3, lastStart is 17, so one round covers offsets 0 to 15 and the
    // loop below takes 16 and 17.
    while (i + 16 <= lastStart + 1) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + n - 1));
        const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, headOr), headValue),
                                          _mm_cmpeq_epi8(_mm_or_si128(b, tailOr), tailValue));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        while (mask != 0) {
            const unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
            // First and last byte already match, so only the n - 2 bytes between them are
            // compared. The n <= 2 test also keeps n - 2 from wrapping when n is 1. Taking the
            // lowest set bit first makes the result the earliest match.
            if (n <= 2 || SameFolded(text + i + k + 1, folded + 1, n - 2)) return static_cast<std::int32_t>(i + k);
            mask &= mask - 1;
        }
        i += 16;
    }
#endif
    for (; i <= lastStart; ++i) {
        if (static_cast<unsigned char>(text[i] | head.orMask) != head.value) continue;
        if (SameFolded(text + i, folded, n)) return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::int32_t FindByte(const char* block, std::int32_t length, char byte) {
    if (length <= 0) return -1;
    const void* hit = std::memchr(block, static_cast<unsigned char>(byte), static_cast<std::size_t>(length));
    return hit == nullptr ? -1 : static_cast<std::int32_t>(static_cast<const char*>(hit) - block);
}

std::int32_t SkipBlanks(const char* block, std::int32_t length) {
    std::int32_t i = 0;
    while (i < length && (block[i] == ' ' || block[i] == '\t')) ++i;
    return i < 0 ? 0 : i;
}

std::int32_t FindLineEnd(const char* block, std::int32_t length) {
    if (length <= 1) return -1;
    const std::size_t last = static_cast<std::size_t>(length) - 1;  // a CR here has no LF after it
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen places at a time: a CR at a place and an LF at the next one.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    auto pairs = [&](std::size_t at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + at + 1));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, cr), _mm_cmpeq_epi8(b, lf))));
    };
    // Each call of pairs reads one byte beyond its sixteen, so the furthest byte read is i + 32,
    // at most last. The second mask fills the upper half: a pair at i + 20 is bit 4 there and bit
    // 20 in the joined mask.
    while (i + 32 <= last) {
        const unsigned mask = pairs(i) | (pairs(i + 16) << 16);
        if (mask != 0) return static_cast<std::int32_t>(i + static_cast<unsigned>(__builtin_ctz(mask)));
        i += 32;
    }
    while (i + 16 <= last) {
        const unsigned mask = pairs(i);
        if (mask != 0) return static_cast<std::int32_t>(i + static_cast<unsigned>(__builtin_ctz(mask)));
        i += 16;
    }
#endif
    for (; i < last; ++i)
        if (block[i] == '\r' && block[i + 1] == '\n') return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t LineLength(const char* block, std::int32_t length) {
    if (length <= 0) return length < 0 ? 0 : length;
    // A CR wins even over an earlier LF: for the bytes a, LF, b, CR the result is 3, not 1.
    const std::int32_t cr = FindByte(block, length, '\r');
    if (cr >= 0) return cr;
    const std::int32_t lf = FindByte(block, length, '\n');
    return lf >= 0 ? lf : length;
}

std::int32_t LineBreakLength(const char* block, std::int32_t offset, std::int32_t length) {
    if (length <= 0) return 0;
    const char c = block[offset];
    // Since length counts from offset, length > 1 is what allows the read at offset + 1.
    if (c == '\r') return length > 1 && block[offset + 1] == '\n' ? 2 : 1;
    return c == '\n' ? 1 : 0;
}

std::int32_t LineColumn(const char* address, std::int32_t maxBack) {
    if (maxBack <= 0) return -1;
    // The window of maxBack bytes ends with address itself. An LF three bytes before it gives
    // column 2; an LF at address gives 0 - 1, the same -1 as none found.
    const char* from = address - (maxBack - 1);
    const void* lf = ::memrchr(from, '\n', static_cast<std::size_t>(maxBack));
    if (lf == nullptr) return -1;
    return static_cast<std::int32_t>(address - static_cast<const char*>(lf) - 1);
}

}  // namespace support
