#include "log/keywords.h"

#include <emmintrin.h>

#include <cstring>

namespace logmodel {

const std::array<const char*, KeywordCount> Keywords = {
    "Mailing",                              // 0
    "Incoming call at",                     // 1
    "Connected at",                         // 2
    "Assuming ID",                          // 3
    "Dialling",                             // 4
    "No connect",                           // 5
    "Carrier lost",                         // 6
    "Emsi receive",                         // 7
    "Calling application",                  // 8
    "Returned from application",            // 9
    "Transmitting from",                    // 10
    "End of",                               // 11
    "Bad ",                                 // 12
    "Address:",                             // 13
    "Aka:",                                 // 14
    "Mailer:",                              // 15
    "Name:",                                // 16
    "City:",                                // 17
    "Sysop:",                               // 18
    "Phone:",                               // 19
    "Calling external request processor",  // 20
    "Flags:",                               // 21
    "Remote time:",                         // 22
    "Password protected session",           // 23
    "Hydra mailsession",                    // 24
    "ZedZap mailsession",                   // 25
    "HSend:",                               // 26
    "ZSend/32",                             // 27
    "Sent-H",                               // 28
    "Sent-Z",                               // 29
    "HRecv:",                               // 30
    "ZRecv/32",                             // 31
    "Rcvd-H",                               // 32
    "Rcvd-Z",                               // 33
    "Error during mail session",            // 34
    "Incoming session for",                 // 35
    "Connection for",                       // 36
    "Mail failed",                          // 37
    "End of mail session",                  // 38
    "Password security violation",          // 39
    "DirectZap mailsession",                // 40
    "Remote proposes password",             // 41
    "Carrier lost",                         // 42
    " MFRQ ",                               // 43
    " MFR2 ",                               // 44
    " XEN  ",                               // 45
};

namespace {

// The search works on byte classes: every byte that occurs in a keyword
// (letters folded to capitals) has a class of its own, every other byte class
// 0. A table over the classes of two neighbouring bytes gives the keywords
// that can start there, so each byte of a line is looked at once and only
// real candidates are compared in full.
constexpr int MaxClasses = 40;
constexpr int MaxKeywordLength = 40;

struct SearchTables {
    std::uint8_t Fold[256];
    std::uint8_t Class[256];
    std::uint64_t Starts[MaxClasses][MaxClasses];
    std::uint8_t Text[KeywordCount][MaxKeywordLength];  // folded
    std::int32_t Length[KeywordCount];
};

constexpr std::uint8_t FoldByte(std::uint8_t b) { return (b >= 'a' && b <= 'z') ? static_cast<std::uint8_t>(b - 32) : b; }

SearchTables BuildTables() {
    SearchTables t{};
    for (int b = 0; b < 256; ++b) t.Fold[b] = FoldByte(static_cast<std::uint8_t>(b));
    std::uint8_t classOfFolded[256] = {};
    int classes = 1;
    for (int k = 0; k < KeywordCount; ++k) {
        const std::size_t n = std::strlen(Keywords[k]);
        t.Length[k] = static_cast<std::int32_t>(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t f = FoldByte(static_cast<std::uint8_t>(Keywords[k][i]));
            t.Text[k][i] = f;
            if (classOfFolded[f] == 0) classOfFolded[f] = static_cast<std::uint8_t>(classes++);
        }
    }
    for (int b = 0; b < 256; ++b) t.Class[b] = classOfFolded[t.Fold[b]];
    for (int k = 0; k < KeywordCount; ++k)
        t.Starts[classOfFolded[t.Text[k][0]]][classOfFolded[t.Text[k][1]]] |= std::uint64_t{1} << k;
    return t;
}

const SearchTables Tables = BuildTables();

inline bool MatchesAt(const std::uint8_t* p, int k) {
    const std::uint8_t* word = Tables.Text[k];
    const std::int32_t n = Tables.Length[k];
    for (std::int32_t i = 0; i < n; ++i)
        if (Tables.Fold[p[i]] != word[i]) return false;
    return true;
}

// Loads 16 bytes at p, or the bytes up to limit (the end of what may be read)
// padded with 0 when fewer are left. Callers ignore positions past their range.
inline __m128i Load16(const std::uint8_t* p, const std::uint8_t* limit) {
    if (limit - p >= 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    alignas(16) std::uint8_t tail[16] = {};
    if (limit > p) std::memcpy(tail, p, static_cast<std::size_t>(limit - p));
    return _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
}

// First start of the mailer's tag in [from, end), or -1.
std::int32_t FindTag(const std::uint8_t* text, std::int32_t from, std::int32_t end, std::int32_t limit) {
    const __m128i lowerX = _mm_set1_epi8('x');
    const __m128i caseBit = _mm_set1_epi8(0x20);
    for (std::int32_t block = from; block + 5 <= end; block += 16) {
        // Bytes that are X or x (setting bit 5 maps only those two onto 'x').
        unsigned bits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(Load16(text + block, text + limit), caseBit), lowerX)));
        while (bits != 0) {
            const std::int32_t p = block + __builtin_ctz(bits);
            bits &= bits - 1;
            if (p + 5 > end) return -1;
            if ((text[p + 1] & 0xDF) == 'E' && (text[p + 2] & 0xDF) == 'N' && text[p + 3] == ' ' && text[p + 4] == ' ')
                return p;
        }
    }
    return -1;
}

// Finds, sixteen positions at a time, where one of a set of keywords can
// start: a byte equal to a first byte of one of them (letters in either
// case: setting bit 5 maps exactly the two cases of a letter onto one byte).
// All keywords together start with 16 different bytes.
class StartFilter {
public:
    void Set(std::uint64_t mask) {
        mask_ = mask;
        count_ = 0;
        std::uint8_t seen[KeywordCount];
        while (mask != 0) {
            const int k = __builtin_ctzll(mask);
            mask &= mask - 1;
            const auto b = static_cast<std::uint8_t>(Tables.Text[k][0] | 0x20);
            int i = 0;
            while (i < count_ && seen[i] != b) ++i;
            if (i < count_) continue;
            seen[count_] = b;
            bytes_[count_++] = _mm_set1_epi8(static_cast<char>(b));
        }
    }
    std::uint64_t Mask() const { return mask_; }
    // Bit i: a keyword may start at p + i.
    unsigned At(const std::uint8_t* p, const std::uint8_t* limit) const {
        const __m128i bytes = _mm_or_si128(Load16(p, limit), _mm_set1_epi8(0x20));
        __m128i hits = _mm_cmpeq_epi8(bytes, bytes_[0]);
        for (int i = 1; i < count_; ++i) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, bytes_[i]));
        return static_cast<unsigned>(_mm_movemask_epi8(hits));
    }

private:
    std::uint64_t mask_ = 0;
    int count_ = 0;
    __m128i bytes_[KeywordCount];
};

// The filter for a non-empty mask, from a small two-way cache (the same few
// masks recur: a slice, a slice cut below a found keyword).
const StartFilter& FilterFor(std::uint64_t mask) {
    static StartFilter cache[128];
    const std::size_t at = ((mask * 0x9E3779B97F4A7C15ull) >> 57) & ~std::size_t{1};
    if (cache[at].Mask() == mask) return cache[at];
    if (cache[at + 1].Mask() == mask) return cache[at + 1];
    cache[at + 1] = cache[at];
    cache[at].Set(mask);
    return cache[at];
}

// Whether keyword k starts somewhere in [from, last] and lies within end.
bool StartsUpTo(const std::uint8_t* text, std::int32_t from, std::int32_t last, std::int32_t end, std::int32_t limit,
                int k) {
    const std::int32_t n = Tables.Length[k];
    const __m128i head = _mm_set1_epi8(static_cast<char>(Tables.Text[k][0] | 0x20));
    for (std::int32_t block = from; block <= last; block += 16) {
        unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_or_si128(Load16(text + block, text + limit), _mm_set1_epi8(0x20)), head)));
        while (bits != 0) {
            const std::int32_t s = block + __builtin_ctz(bits);
            bits &= bits - 1;
            if (s > last || s + n > end) return false;
            if (MatchesAt(text + s, k)) return true;
        }
    }
    return false;
}

// Offset of the first byte c in [from, end), or -1; sixteen bytes at a time.
std::int32_t FindByteIn(const char* text, std::int32_t from, std::int32_t end, char c) {
    const __m128i wanted = _mm_set1_epi8(c);
    std::int32_t p = from;
    for (; p + 16 <= end; p += 16) {
        const unsigned bits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p)), wanted)));
        if (bits != 0) return p + __builtin_ctz(bits);
    }
    for (; p < end; ++p)
        if (text[p] == c) return p;
    return -1;
}

}  // namespace

KeywordHit FindKeywordInText(const char* textChars, std::int32_t from, std::int32_t end, std::int32_t limit, int first,
                             int count, bool tagRequired) {
    const KeywordHit none{count + 1, 0};
    if (count <= 0 || first < 0 || first + count > KeywordCount || end - from < 2) return none;
    const auto* text = reinterpret_cast<const std::uint8_t*>(textChars);

    std::int32_t scanFrom = from;
    std::int32_t tagPos = -1;
    if (tagRequired) {
        tagPos = FindTag(text, from, end, limit);
        if (tagPos < 0) return none;
        // A qualifying occurrence starts after the tag; none of the keywords
        // begins with "EN ", "N " or two blanks, so the tag's own last bytes
        // but one are passed over.
        scanFrom = tagPos + 4;
    }

    std::uint64_t active = ((std::uint64_t{1} << count) - 1) << first;
    int best = -1;
    std::int32_t bestColumn = 0;

    // Keywords that can start at p: the pair table gives them, each is
    // compared in full, and a match wins unless it also stands before the tag
    // (then its first occurrence is there); after a win only keywords earlier
    // in the table can still win.
    auto tryAt = [&](std::int32_t p) {
        std::uint64_t m = Tables.Starts[Tables.Class[text[p]]][Tables.Class[text[p + 1]]] & active;
        while (m != 0) {
            const int k = __builtin_ctzll(m);
            const std::uint64_t bit = std::uint64_t{1} << k;
            m &= ~bit;
            if (p + Tables.Length[k] > end || !MatchesAt(text + p, k)) continue;
            if (tagRequired && StartsUpTo(text, from, tagPos, end, limit, k)) {
                active &= ~bit;
                continue;
            }
            best = k;
            bestColumn = p + Tables.Length[k] - from;
            active &= bit - 1;
            m &= active;
        }
    };

    // The mailer's message usually begins with its keyword: look there first,
    // which mostly leaves only a few earlier keywords for the rest of the line.
    const std::int32_t message = tagPos + 5;
    if (tagRequired && message + 1 < end) tryAt(message);

    // The rest: positions where an active keyword's first two bytes stand are
    // found sixteen at a time.
    const StartFilter* filter = active != 0 ? &FilterFor(active) : nullptr;
    for (std::int32_t block = scanFrom; block + 1 < end && active != 0; block += 16) {
        unsigned bits = filter->At(text + block, text + limit);
        if (tagRequired && message >= block && message < block + 16) bits &= ~(1u << (message - block));
        while (bits != 0 && active != 0) {
            const std::int32_t p = block + __builtin_ctz(bits);
            bits &= bits - 1;
            if (p + 1 >= end) break;
            const std::uint64_t before = active;
            tryAt(p);
            if (active != before && active != 0) {
                filter = &FilterFor(active);
                bits &= filter->At(text + block, text + limit);
            }
        }
    }
    if (best < 0) return none;
    return {best - first + 1, bestColumn};
}

KeywordHit FindKeywordInRange(const char* text, std::int32_t from, std::int32_t end, int first, int count,
                              bool tagRequired) {
    return FindKeywordInText(text, from, end, end, first, count, tagRequired);
}

std::int32_t FindCrLf(const char* text, std::int32_t from, std::int32_t textLength) {
    // Lines are short: sixteen bytes at a time, inline, beat a library call.
    const __m128i cr = _mm_set1_epi8('\r');
    std::int32_t p = from < 0 ? 0 : from;
    while (p < textLength - 1) {
        if (textLength - p >= 16) {
            const unsigned bits = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p)), cr)));
            if (bits == 0) {
                p += 16;
                continue;
            }
            p += __builtin_ctz(bits);
        } else if (text[p] != '\r') {
            ++p;
            continue;
        }
        if (p + 1 < textLength && text[p + 1] == '\n') return p;
        ++p;
    }
    return -1;
}

KeywordHit FindKeyword(const char* text, std::int32_t lineStart, std::int32_t textLength, int first, int count,
                       bool tagRequired) {
    if (lineStart < 0 || lineStart >= textLength) return {count + 1, 0};
    const std::int32_t cr = FindCrLf(text, lineStart, textLength);
    if (cr < 0) return {count + 1, 0};
    return FindKeywordInText(text, lineStart, cr + 1, textLength, first, count, tagRequired);
}

std::string_view RestOfLineView(const char* text, std::int32_t position, std::int32_t textLength, bool skipBlanks) {
    if (position < 0) position = 0;
    if (skipBlanks)
        while (position < textLength && (text[position] == ' ' || text[position] == '\t')) ++position;
    if (position >= textLength) return {};
    std::int32_t end = FindByteIn(text, position, textLength, '\r');
    if (end < 0) end = FindByteIn(text, position, textLength, '\n');
    if (end < 0) end = textLength;
    const std::int32_t n = end - position;
    return {text + position, static_cast<std::size_t>(n < 255 ? n : 255)};
}

support::ShortString RestOfLine(const char* text, std::int32_t position, std::int32_t textLength, bool skipBlanks) {
    return support::ShortString(RestOfLineView(text, position, textLength, skipBlanks));
}

std::string_view ParenTextView(const char* text, std::int32_t position, std::int32_t textLength) {
    if (position < 0 || position >= textLength) return {};
    const std::int32_t cr = FindCrLf(text, position, textLength);
    if (cr < 0) return {};
    const std::int32_t open = FindByteIn(text, position, cr + 1, '(');
    if (open < 0) return {};
    const std::int32_t close = FindByteIn(text, open + 1, cr + 1, ')');
    if (close < 0) return {};
    const std::int32_t n = close - open - 1;
    return {text + open + 1, static_cast<std::size_t>(n < 255 ? n : 255)};
}

support::ShortString ParenText(const char* text, std::int32_t position, std::int32_t textLength) {
    return support::ShortString(ParenTextView(text, position, textLength));
}

std::string_view FirstWord(std::string_view text, std::string_view* rest) {
    std::size_t s = 0;
    while (s < text.size() && (text[s] == ' ' || text[s] == '\t')) ++s;
    const std::size_t e = text.find(' ', s);
    if (e == std::string_view::npos) {
        if (rest != nullptr) *rest = {};
        return text.substr(s);
    }
    if (rest != nullptr) *rest = text.substr(e + 1);
    return text.substr(s, e - s);
}

}  // namespace logmodel
