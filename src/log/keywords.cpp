#include "log/keywords.h"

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

// First start of the mailer's tag in [from, end), or -1.
std::int32_t FindTag(const std::uint8_t* text, std::int32_t from, std::int32_t end) {
    for (std::int32_t p = from; p + 5 <= end; ++p) {
        if ((text[p] & 0xDF) == 'X' && (text[p + 1] & 0xDF) == 'E' && (text[p + 2] & 0xDF) == 'N' && text[p + 3] == ' ' &&
            text[p + 4] == ' ')
            return p;
    }
    return -1;
}

// Whether keyword k starts somewhere in [from, last] and lies within end.
bool StartsUpTo(const std::uint8_t* text, std::int32_t from, std::int32_t last, std::int32_t end, int k) {
    const std::int32_t n = Tables.Length[k];
    for (std::int32_t s = from; s <= last && s + n <= end; ++s)
        if (MatchesAt(text + s, k)) return true;
    return false;
}

}  // namespace

KeywordHit FindKeywordInRange(const char* textChars, std::int32_t from, std::int32_t end, int first, int count,
                              bool tagRequired) {
    const KeywordHit none{count + 1, 0};
    if (count <= 0 || first < 0 || first + count > KeywordCount || end - from < 2) return none;
    const auto* text = reinterpret_cast<const std::uint8_t*>(textChars);

    std::int32_t scanFrom = from;
    std::int32_t tagPos = -1;
    if (tagRequired) {
        tagPos = FindTag(text, from, end);
        if (tagPos < 0) return none;
        scanFrom = tagPos + 1;  // a qualifying occurrence starts after the tag
    }

    const std::uint64_t slice = ((count == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << count) - 1))) << first;
    std::uint64_t active = slice;
    int best = -1;
    std::int32_t bestColumn = 0;

    if (scanFrom < end) {
        unsigned c0 = Tables.Class[text[scanFrom]];
        for (std::int32_t p = scanFrom; p + 1 < end && active != 0; ++p) {
            const unsigned c1 = Tables.Class[text[p + 1]];
            std::uint64_t m = Tables.Starts[c0][c1] & active;
            while (m != 0) {
                const int k = __builtin_ctzll(m);
                const std::uint64_t bit = std::uint64_t{1} << k;
                m &= ~bit;
                if (p + Tables.Length[k] > end || !MatchesAt(text + p, k)) continue;
                if (tagRequired && StartsUpTo(text, from, tagPos, end, k)) {
                    active &= ~bit;  // its first occurrence stands before the tag
                    continue;
                }
                best = k;
                bestColumn = p + Tables.Length[k] - from;
                active &= bit - 1;  // only keywords earlier in the table can still win
                m &= active;
            }
            c0 = c1;
        }
    }
    if (best < 0) return none;
    return {best - first + 1, bestColumn};
}

std::int32_t FindCrLf(const char* text, std::int32_t from, std::int32_t textLength) {
    std::int32_t p = from;
    while (p < textLength - 1) {
        const void* cr = std::memchr(text + p, '\r', static_cast<std::size_t>(textLength - 1 - p));
        if (cr == nullptr) return -1;
        p = static_cast<std::int32_t>(static_cast<const char*>(cr) - text);
        if (text[p + 1] == '\n') return p;
        ++p;
    }
    return -1;
}

KeywordHit FindKeyword(const char* text, std::int32_t lineStart, std::int32_t textLength, int first, int count,
                       bool tagRequired) {
    if (lineStart < 0 || lineStart >= textLength) return {count + 1, 0};
    const std::int32_t cr = FindCrLf(text, lineStart, textLength);
    if (cr < 0) return {count + 1, 0};
    return FindKeywordInRange(text, lineStart, cr + 1, first, count, tagRequired);
}

support::ShortString RestOfLine(const char* text, std::int32_t position, std::int32_t textLength, bool skipBlanks) {
    if (position < 0) position = 0;
    if (skipBlanks)
        while (position < textLength && (text[position] == ' ' || text[position] == '\t')) ++position;
    if (position >= textLength) return {};
    const std::size_t rest = static_cast<std::size_t>(textLength - position);
    const char* start = text + position;
    const void* end = std::memchr(start, '\r', rest);
    if (end == nullptr) end = std::memchr(start, '\n', rest);
    const std::size_t n = end == nullptr ? rest : static_cast<std::size_t>(static_cast<const char*>(end) - start);
    return support::ShortString(start, n);  // cut to 255
}

support::ShortString ParenText(const char* text, std::int32_t position, std::int32_t textLength) {
    if (position < 0 || position >= textLength) return {};
    const std::int32_t cr = FindCrLf(text, position, textLength);
    if (cr < 0) return {};
    const std::size_t range = static_cast<std::size_t>(cr + 1 - position);
    const char* start = text + position;
    const char* open = static_cast<const char*>(std::memchr(start, '(', range));
    if (open == nullptr) return {};
    const std::size_t after = range - static_cast<std::size_t>(open + 1 - start);
    const char* close = static_cast<const char*>(std::memchr(open + 1, ')', after));
    if (close == nullptr) return {};
    return support::ShortString(open + 1, static_cast<std::size_t>(close - open - 1));
}

}  // namespace logmodel
