#include "log/keywords.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <cstring>

namespace logmodel {

const std::array<const char*, KeywordCount> Keywords = {
    "Mailing",                             // 0
    "Incoming call at",                    // 1
    "Connected at",                        // 2
    "Assuming ID",                         // 3
    "Dialling",                            // 4
    "No connect",                          // 5
    "Carrier lost",                        // 6
    "Emsi receive",                        // 7
    "Calling application",                 // 8
    "Returned from application",           // 9
    "Transmitting from",                   // 10
    "End of",                              // 11
    "Bad ",                                // 12
    "Address:",                            // 13
    "Aka:",                                // 14
    "Mailer:",                             // 15
    "Name:",                               // 16
    "City:",                               // 17
    "Sysop:",                              // 18
    "Phone:",                              // 19
    "Calling external request processor",  // 20
    "Flags:",                              // 21
    "Remote time:",                        // 22
    "Password protected session",          // 23
    "Hydra mailsession",                   // 24
    "ZedZap mailsession",                  // 25
    "HSend:",                              // 26
    "ZSend/32",                            // 27
    "Sent-H",                              // 28
    "Sent-Z",                              // 29
    "HRecv:",                              // 30
    "ZRecv/32",                            // 31
    "Rcvd-H",                              // 32
    "Rcvd-Z",                              // 33
    "Error during mail session",           // 34
    "Incoming session for",                // 35
    "Connection for",                      // 36
    "Mail failed",                         // 37
    "End of mail session",                 // 38
    "Password security violation",         // 39
    "DirectZap mailsession",               // 40
    "Remote proposes password",            // 41
    "Carrier lost",                        // 42
    " MFRQ ",                              // 43
    " MFR2 ",                              // 44
    " XEN  ",                              // 45
};

namespace {

// The search first tells which keywords of the slice can occur after the tag
// at all: with a shuffle of table bytes sixteen positions at a time where the
// processor has AVX2 (below), else looking at each byte of a line once,
// without branches: the first four bytes at every position (with bit 5 set,
// which maps the two cases of a letter onto one byte) are hashed into a table
// of the keywords that can begin with them. Only keywords found so are then
// looked for exactly, in table order, and the first that qualifies wins.
constexpr int MaxKeywordLength = 40;
constexpr int MinKeywordLength = 4;  // no keyword is shorter ("Aka:", "Bad ")
constexpr int GramBits = 11;
constexpr int DirectSearchCount = 2;  // slices up to this size skip the table

struct SearchTables {
    std::uint8_t Fold[256];
    std::uint8_t Text[KeywordCount][MaxKeywordLength];  // folded
    std::int32_t Length[KeywordCount];
    // The keyword in eight-byte words: bit 5 at its letters, the bytes it
    // covers, and its bytes with letters small.
    std::int32_t Words[KeywordCount];
    std::uint64_t CaseBits[KeywordCount][MaxKeywordLength / 8];
    std::uint64_t Used[KeywordCount][MaxKeywordLength / 8];
    std::uint64_t Small[KeywordCount][MaxKeywordLength / 8];
    std::uint64_t Grams[1 << GramBits];  // keywords whose first four bytes hash here
};

constexpr std::uint8_t FoldByte(std::uint8_t b) {
    return (b >= 'a' && b <= 'z') ? static_cast<std::uint8_t>(b - 32) : b;
}

inline std::uint32_t FoldedGramHash(std::uint32_t fourBytes) { return (fourBytes * 0x9E3779B1u) >> (32 - GramBits); }
inline std::uint32_t GramHash(std::uint32_t fourBytes) { return FoldedGramHash(fourBytes | 0x20202020u); }

inline std::uint32_t FourBytes(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

SearchTables BuildTables() {
    SearchTables t{};
    for (int b = 0; b < 256; ++b) t.Fold[b] = FoldByte(static_cast<std::uint8_t>(b));
    for (int k = 0; k < KeywordCount; ++k) {
        const std::size_t n = std::strlen(Keywords[k]);
        t.Length[k] = static_cast<std::int32_t>(n);
        t.Words[k] = static_cast<std::int32_t>((n + 7) / 8);
        for (std::size_t i = 0; i < n; ++i) {
            const auto b = static_cast<std::uint8_t>(Keywords[k][i]);
            t.Text[k][i] = FoldByte(b);
            const bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
            const std::uint8_t small = letter ? static_cast<std::uint8_t>(b | 0x20) : b;
            const int shift = static_cast<int>(8 * (i % 8));
            if (letter) t.CaseBits[k][i / 8] |= std::uint64_t{0x20} << shift;
            t.Used[k][i / 8] |= std::uint64_t{0xFF} << shift;
            t.Small[k][i / 8] |= std::uint64_t{small} << shift;
        }
        t.Grams[GramHash(FourBytes(reinterpret_cast<const std::uint8_t*>(Keywords[k])))] |= std::uint64_t{1} << k;
    }
    return t;
}

const SearchTables Tables = BuildTables();

// Each keyword's first thirty-two bytes for a compare of a whole register:
// bit 5 at its letters, its bytes with letters small, and the bytes it
// covers, a bit each.
struct KeywordVectors {
    alignas(32) std::uint8_t CaseBits[KeywordCount][32];
    alignas(32) std::uint8_t Small[KeywordCount][32];
    std::uint32_t Covers[KeywordCount];
};

const KeywordVectors Vectors = [] {
    KeywordVectors v{};
    for (int k = 0; k < KeywordCount; ++k)
        for (int i = 0; i < Tables.Length[k] && i < 32; ++i) {
            v.CaseBits[k][i] = static_cast<std::uint8_t>(Tables.CaseBits[k][i / 8] >> (8 * (i % 8)));
            v.Small[k][i] = static_cast<std::uint8_t>(Tables.Small[k][i / 8] >> (8 * (i % 8)));
            v.Covers[k] |= 1u << i;
        }
    return v;
}();

// Loads 16 bytes at p, or the bytes up to limit (the end of what may be read)
// padded with 0 when fewer are left. Callers ignore positions past their range.
inline __m128i Load16(const std::uint8_t* p, const std::uint8_t* limit) {
    if (limit - p >= 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    alignas(16) std::uint8_t tail[16] = {};
    if (limit > p) std::memcpy(tail, p, static_cast<std::size_t>(limit - p));
    return _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
}

// Whether keyword k stands at p (its bytes may be read), byte by byte.
inline bool MatchesBytesAt(const std::uint8_t* p, int k) {
    const std::uint8_t* word = Tables.Text[k];
    const std::int32_t n = Tables.Length[k];
    for (std::int32_t i = 0; i < n; ++i)
        if (Tables.Fold[p[i]] != word[i]) return false;
    return true;
}

// The same, eight bytes at a time where they may be read (up to limit): at
// the keyword's letters bit 5 is set, which maps exactly the two cases of a
// letter onto its small one; its other bytes compare exactly.
// The first two words are compared without a branch between them (a
// shorter keyword covers no byte of its second word), so that how long the
// keyword is costs no guess for the many that are at most sixteen bytes.
inline bool MatchesAt(const std::uint8_t* p, const std::uint8_t* limit, int k) {
    const std::int32_t words = Tables.Words[k];
    if (limit - p < (words < 2 ? 2 : words) * 8) return MatchesBytesAt(p, k);
    std::uint64_t first;
    std::uint64_t second;
    std::memcpy(&first, p, sizeof first);
    std::memcpy(&second, p + 8, sizeof second);
    const std::uint64_t differ = (((first | Tables.CaseBits[k][0]) & Tables.Used[k][0]) ^ Tables.Small[k][0]) |
                                 (((second | Tables.CaseBits[k][1]) & Tables.Used[k][1]) ^ Tables.Small[k][1]);
    if (differ != 0) return false;
    for (std::int32_t i = 2; i < words; ++i) {
        std::uint64_t eight;
        std::memcpy(&eight, p + 8 * i, sizeof eight);
        if (((eight | Tables.CaseBits[k][i]) & Tables.Used[k][i]) != Tables.Small[k][i]) return false;
    }
    return true;
}

// First start of the mailer's tag in [from, end), or -1.
std::int32_t FindTag(const std::uint8_t* text, std::int32_t from, std::int32_t end, std::int32_t limit) {
    const __m128i lowerX = _mm_set1_epi8('x');
    const __m128i caseBit = _mm_set1_epi8(0x20);
    // Offsets in 64 bits: a step of sixteen past a range that ends near the
    // 32-bit limit must not wrap.
    for (std::int64_t block = from; block + 5 <= end; block += 16) {
        // Bytes that are X or x (setting bit 5 maps only those two onto 'x').
        unsigned bits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(Load16(text + block, text + limit), caseBit), lowerX)));
        while (bits != 0) {
            const std::int64_t p = block + __builtin_ctz(bits);
            bits &= bits - 1;
            if (p + 5 > end) return -1;
            if ((text[p + 1] & 0xDF) == 'E' && (text[p + 2] & 0xDF) == 'N' && text[p + 3] == ' ' && text[p + 4] == ' ')
                return static_cast<std::int32_t>(p);
        }
    }
    return -1;
}

// The keywords that may start somewhere in [from, end): a superset of those
// that do, from the four-byte table.
inline std::uint64_t KeywordsStartingIn(const std::uint8_t* text, std::int32_t from, std::int32_t end,
                                        std::int32_t limit) {
    std::uint64_t seen = 0;
    std::int64_t p = from;
    // Four positions from one eight-byte load while eight bytes may be read.
    const std::int64_t last = std::int64_t{end} - MinKeywordLength;  // last position a keyword can start at
    // Two sums, so that the lookups do not wait on each other.
    std::uint64_t other = 0;
    // Windows past the last position only add candidates, which the exact
    // search then drops; so the last step may run over it while the eight
    // bytes may be read.
    const std::int64_t wide = std::int64_t{limit} - 8 < last ? std::int64_t{limit} - 8 : last;
    for (; p <= wide; p += 4) {
        std::uint64_t eight;
        std::memcpy(&eight, text + p, sizeof eight);
        eight |= 0x2020202020202020ull;
        seen |= Tables.Grams[FoldedGramHash(static_cast<std::uint32_t>(eight))];
        other |= Tables.Grams[FoldedGramHash(static_cast<std::uint32_t>(eight >> 8))];
        seen |= Tables.Grams[FoldedGramHash(static_cast<std::uint32_t>(eight >> 16))];
        other |= Tables.Grams[FoldedGramHash(static_cast<std::uint32_t>(eight >> 24))];
    }
    for (; p <= last; ++p) seen |= Tables.Grams[GramHash(FourBytes(text + p))];
    return seen | other;
}

// The faster filter, where the processor has AVX2: each keyword of a slice
// belongs to one of sixteen buckets, and for each of its first three bytes
// (small where a letter) its bucket's bit is set in one table at the byte's
// low four bits and in another at its high four bits. A position whose three
// bytes find a bucket's bit in all six tables may start one of that bucket's
// keywords. Sixteen positions are looked up at once, buckets 0 to 7 in the
// low half of a register and 8 to 15 in the high half; the buckets that hit
// anywhere give the candidates. Keywords that begin alike share a bucket,
// and a keyword common in logs shares one only with keywords that seldom
// share its lines or come after it in the table, so that its lines rarely
// make others candidates that are looked for in vain.
constexpr int FilterBytes = 3;
constexpr int BucketCount = 16;

struct ShuffleFilter {
    int First = 0;
    int Count = 0;
    // For each byte, the tables at the low and the high four bits: buckets 0
    // to 7 in the first sixteen bytes, 8 to 15 in the next.
    alignas(32) std::uint8_t Tables[FilterBytes][2][32] = {};
    std::uint64_t Members[BucketCount] = {};  // keywords of each bucket
};

// Buckets of the session body keywords ("Address:" .. "Carrier lost"), eight,
// so that one register holds a bucket's bits for thirty-two places.
constexpr std::array<std::uint8_t, SliceBody.Count> BodyBuckets = {
    2,  // Address:
    2,  // Aka:
    2,  // Mailer:
    2,  // Name:
    5,  // City:
    5,  // Sysop:
    1,  // Phone:
    6,  // Calling external request processor
    6,  // Flags:
    3,  // Remote time:
    1,  // Password protected session
    7,  // Hydra mailsession
    3,  // ZedZap mailsession
    7,  // HSend:
    1,  // ZSend/32
    0,  // Sent-H
    0,  // Sent-Z
    7,  // HRecv:
    0,  // ZRecv/32
    1,  // Rcvd-H
    1,  // Rcvd-Z
    4,  // Error during mail session
    7,  // Incoming session for
    4,  // Connection for
    2,  // Mail failed
    4,  // End of mail session
    1,  // Password security violation
    5,  // DirectZap mailsession
    3,  // Remote proposes password
    6,  // Carrier lost
};

// A filter for a slice; without buckets given, each keyword has its own.
ShuffleFilter BuildFilter(KeywordSlice slice, const std::uint8_t* buckets) {
    ShuffleFilter f;
    f.First = slice.First;
    f.Count = slice.Count;
    for (int i = 0; i < slice.Count; ++i) {
        const int k = slice.First + i;
        const int bucket = buckets != nullptr ? buckets[i] : i;
        const int half = 16 * (bucket / 8);
        const auto bit = static_cast<std::uint8_t>(1u << (bucket % 8));
        for (int j = 0; j < FilterBytes; ++j) {
            const auto b = static_cast<std::uint8_t>(Tables.Text[k][j] | 0x20);
            f.Tables[j][0][half + (b & 15)] |= bit;
            f.Tables[j][1][half + (b >> 4)] |= bit;
        }
        f.Members[bucket] |= std::uint64_t{1} << k;
    }
    return f;
}

// The slices searched with more keywords than are looked for directly.
const std::array<ShuffleFilter, 4> Filters = {
    BuildFilter(SliceOutcome, nullptr),
    BuildFilter(SliceStatus, nullptr),
    BuildFilter(SliceBody, BodyBuckets.data()),
    BuildFilter(SliceWriter, nullptr),
};

const bool HasAvx2 = [] {
    __builtin_cpu_init();  // may run before the library's own constructors
    return __builtin_cpu_supports("avx2") != 0;
}();
// Whether the AVX2 paths are taken (tests turn them off to check the others).
bool CanShuffle = HasAvx2;

// Each lane's bits gathered into one byte.
inline unsigned GatherLanes(__m128i v) {
    v = _mm_or_si128(v, _mm_srli_si128(v, 8));
    v = _mm_or_si128(v, _mm_srli_si128(v, 4));
    v = _mm_or_si128(v, _mm_srli_si128(v, 2));
    v = _mm_or_si128(v, _mm_srli_si128(v, 1));
    return static_cast<unsigned>(_mm_cvtsi128_si32(v)) & 0xFFu;
}

// The keywords of the filter's slice that may start in [from, end): a
// superset of those that do. With Tail, the bytes near limit are read with
// care.
template <bool Tail>
__attribute__((target("avx2"))) std::uint64_t ShuffleCandidates(const ShuffleFilter& f, const std::uint8_t* text,
                                                                std::int32_t from, std::int32_t end,
                                                                std::int32_t limit) {
    const __m256i caseBit = _mm256_set1_epi8(0x20);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m256i tables[FilterBytes][2];
    for (int j = 0; j < FilterBytes; ++j)
        for (int n = 0; n < 2; ++n) tables[j][n] = _mm256_load_si256(reinterpret_cast<const __m256i*>(f.Tables[j][n]));
    const std::int64_t last = std::int64_t{end} - MinKeywordLength;  // last position a keyword can start at
    __m256i seen = _mm256_setzero_si256();
    for (std::int64_t p = from; p <= last; p += 16) {
        __m256i bits = _mm256_set1_epi8(-1);
        for (int j = 0; j < FilterBytes; ++j) {
            const __m128i sixteen = Tail ? Load16(text + p + j, text + limit)
                                         : _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p + j));
            const __m256i b = _mm256_or_si256(_mm256_broadcastsi128_si256(sixteen), caseBit);
            const __m256i low = _mm256_shuffle_epi8(tables[j][0], _mm256_and_si256(b, nibble));
            const __m256i high = _mm256_shuffle_epi8(tables[j][1], _mm256_and_si256(_mm256_srli_epi16(b, 4), nibble));
            bits = _mm256_and_si256(bits, _mm256_and_si256(low, high));
        }
        // Lanes past the last position are dropped.
        const std::int64_t left = last - p;
        const __m128i keep = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(left < 15 ? left + 1 : 16)), lane);
        seen = _mm256_or_si256(seen, _mm256_and_si256(bits, _mm256_broadcastsi128_si256(keep)));
    }
    // The bucket bits that hit anywhere.
    unsigned hit = GatherLanes(_mm256_castsi256_si128(seen)) | GatherLanes(_mm256_extracti128_si256(seen, 1)) << 8;
    std::uint64_t candidates = 0;
    while (hit != 0) {
        candidates |= f.Members[__builtin_ctz(hit)];
        hit &= hit - 1;
    }
    return candidates;
}

// The keywords of [first, first + count) that may start in [from, end): all
// of a small slice, else those the filter of the slice or the table lets by.
inline std::uint64_t Candidates(const std::uint8_t* text, std::int32_t from, std::int32_t end, std::int32_t limit,
                                int first, int count) {
    const std::uint64_t slice = ((std::uint64_t{1} << count) - 1) << first;
    if (count <= DirectSearchCount) return slice;
    if (CanShuffle)
        for (const ShuffleFilter& f : Filters)
            if (f.First == first && f.Count == count) {
                // Whole blocks may be read for every position unless the
                // range ends near the end of what may be read.
                if (std::int64_t{limit} - end >= 16) return ShuffleCandidates<false>(f, text, from, end, limit);
                return ShuffleCandidates<true>(f, text, from, end, limit);
            }
    return slice & KeywordsStartingIn(text, from, end, limit);
}

// Start of the first occurrence of keyword k in [from, end), or -1. Places
// where its first two bytes stand are found sixteen at a time (every keyword
// has at least four).
std::int32_t FirstOccurrence(const std::uint8_t* text, std::int32_t from, std::int32_t end, std::int32_t limit, int k) {
    const std::int64_t n = Tables.Length[k];
    const __m128i first = _mm_set1_epi8(static_cast<char>(Tables.Text[k][0] | 0x20));
    const __m128i second = _mm_set1_epi8(static_cast<char>(Tables.Text[k][1] | 0x20));
    const __m128i caseBit = _mm_set1_epi8(0x20);
    for (std::int64_t block = from; block + n <= end; block += 16) {
        const __m128i a = _mm_cmpeq_epi8(_mm_or_si128(Load16(text + block, text + limit), caseBit), first);
        const __m128i b = _mm_cmpeq_epi8(_mm_or_si128(Load16(text + block + 1, text + limit), caseBit), second);
        unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(a, b)));
        while (bits != 0) {
            const std::int64_t s = block + __builtin_ctz(bits);
            bits &= bits - 1;
            if (s + n > end) return -1;
            if (MatchesAt(text + s, text + limit, k)) return static_cast<std::int32_t>(s);
        }
    }
    return -1;
}

// Offset of the first byte c in [from, end), or -1; sixteen bytes at a time.
std::int32_t FindByteIn(const char* text, std::int32_t from, std::int32_t end, char c) {
    const __m128i wanted = _mm_set1_epi8(c);
    std::int32_t p = from;
    for (; end - p >= 16; p += 16) {
        const unsigned bits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p)), wanted)));
        if (bits != 0) return p + __builtin_ctz(bits);
    }
    for (; p < end; ++p)
        if (text[p] == c) return p;
    return -1;
}

// The one-pass line search, where the processor has AVX2: thirty-two
// positions a step, the line end (a CR before an LF), the tag's start and
// the positions where a keyword of the slice may start (the bucket filter
// above with eight buckets, one register for thirty-two positions) are
// found together, and each candidate is checked where it stands. A keyword
// matched before the tag can no longer qualify (its first occurrence is
// there); one matched after it qualifies unless it was seen before, and from
// then on only keywords earlier in the table are looked at.
struct LineFilter {
    int First = 0;
    int Count = 0;
    // Per filter byte, the tables at a byte's low and high four bits, each
    // twice (one for each 128-bit lane): both cases of a letter are set, so
    // that the bytes may be looked up as they stand or with bit 5 set.
    alignas(32) std::uint8_t Low[FilterBytes][32] = {};
    alignas(32) std::uint8_t High[FilterBytes][32] = {};
    // The keywords of any set of buckets.
    std::uint64_t Members[256] = {};
    // Whether no keyword of the slice can start in the usual head and the
    // tag after it (below), so that a line with them is searched from just
    // after the tag.
    bool HeadClear = false;
    std::uint64_t SliceMask = 0;  // the slice's keywords, a bit each
    // The bytes each position is masked with and compared to, kept here so
    // that a line's search reads them where it uses them rather than
    // building each in a register before its first step.
    alignas(32) std::uint8_t CaseBit[32] = {};
    alignas(32) std::uint8_t Nibble[32] = {};
    alignas(32) std::uint8_t Cr[32] = {};
    alignas(32) std::uint8_t Lf[32] = {};
    // Per keyword of the slice the buckets of the keywords before it, which
    // alone can still win once it is found after the tag.
    std::uint8_t BucketsBefore[KeywordCount] = {};
    std::uint8_t AllBuckets = 0;
};

// The usual head of a line: a flag byte, a blank, "DD Mon hh:mm:ss ", then
// the tag exactly. Each place is a byte, or a class: any byte (0), a digit
// (1), a letter (2).
constexpr int HeadBytes = 23;
constexpr int HeadTagAt = 18;
constexpr char HeadShape[HeadBytes + 1] = "\0 11 222 11:11:11 XEN  ";

constexpr bool FitsPlace(std::uint8_t b, char place) {
    switch (place) {
    case '\0': return true;
    case '1': return b >= '0' && b <= '9';
    case '2': return (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
    default: return FoldByte(b) == FoldByte(static_cast<std::uint8_t>(place));
    }
}

// Whether word (n bytes) may stand at offset at of a usual head, the bytes
// after the head being anything.
constexpr bool FitsHead(const char* word, int n, int at) {
    for (int i = 0; i < n && at + i < HeadBytes; ++i)
        if (!FitsPlace(static_cast<std::uint8_t>(word[i]), HeadShape[at + i])) return false;
    return true;
}

// Whether a line at p (of which 32 bytes may be read) starts with the usual
// head: each byte, its letters small, within the bounds of its place (one
// byte for a fixed place, a range for a class, anything for the rest).
__attribute__((target("avx2"))) inline bool UsualHead(const std::uint8_t* p) {
    struct Bounds {
        alignas(32) std::uint8_t Case[32] = {};
        alignas(32) std::uint8_t Low[32] = {};
        alignas(32) std::uint8_t High[32] = {};
    };
    static constexpr Bounds HeadBounds = [] {
        Bounds t;
        for (int i = 0; i < 32; ++i) {
            const char place = i < HeadBytes ? HeadShape[i] : '\0';
            t.High[i] = 0xFF;
            if (place == '1') {
                t.Low[i] = '0';
                t.High[i] = '9';
            } else if (place == '2') {
                t.Case[i] = 0x20;
                t.Low[i] = 'a';
                t.High[i] = 'z';
            } else if (place != '\0') {
                t.Low[i] = t.High[i] = static_cast<std::uint8_t>(place);
            }
        }
        return t;
    }();
    const __m256i b = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                                      _mm256_load_si256(reinterpret_cast<const __m256i*>(HeadBounds.Case)));
    const __m256i above =
        _mm256_cmpeq_epi8(_mm256_max_epu8(b, _mm256_load_si256(reinterpret_cast<const __m256i*>(HeadBounds.Low))), b);
    const __m256i below =
        _mm256_cmpeq_epi8(_mm256_min_epu8(b, _mm256_load_si256(reinterpret_cast<const __m256i*>(HeadBounds.High))), b);
    return _mm256_movemask_epi8(_mm256_and_si256(above, below)) == -1;
}

LineFilter BuildLineFilter(KeywordSlice slice, const std::uint8_t* buckets) {
    LineFilter l;
    l.First = slice.First;
    l.Count = slice.Count;
    l.SliceMask = ((std::uint64_t{1} << slice.Count) - 1) << slice.First;
    // The head holds no tag before its own (the first is the one that
    // counts), no line end (its letters and digits are none), and none of the
    // slice's keywords where it could start before the bytes searched.
    l.HeadClear = true;
    for (int at = 0; at < HeadBytes; ++at) {
        if (at < HeadTagAt && FitsHead(MailerTag.data(), static_cast<int>(MailerTag.size()), at)) l.HeadClear = false;
        for (int k = slice.First; k < slice.First + slice.Count; ++k)
            if (FitsHead(Keywords[k], Tables.Length[k], at)) l.HeadClear = false;
    }
    std::uint64_t members[8] = {};
    for (int i = 0; i < slice.Count; ++i) {
        const int k = slice.First + i;
        const int bucket = buckets != nullptr ? buckets[i] : i;
        const auto bit = static_cast<std::uint8_t>(1u << bucket);
        for (int j = 0; j < FilterBytes; ++j) {
            const auto b = static_cast<std::uint8_t>(Keywords[k][j]);
            const bool letter = (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
            for (const std::uint8_t c : {b, static_cast<std::uint8_t>(letter ? b ^ 0x20 : b | 0x20)})
                for (int n = 0; n < 2; ++n) {
                    l.Low[j][16 * n + (c & 15)] |= bit;
                    l.High[j][16 * n + (c >> 4)] |= bit;
                }
        }
        for (int later = i + 1; later < slice.Count; ++later) l.BucketsBefore[k + later - i] |= bit;
        l.AllBuckets |= bit;
        members[bucket] |= std::uint64_t{1} << k;
    }
    for (unsigned set = 0; set < 256; ++set)
        for (int b = 0; b < 8; ++b)
            if ((set >> b & 1u) != 0) l.Members[set] |= members[b];
    for (int i = 0; i < 32; ++i) {
        l.CaseBit[i] = 0x20;
        l.Nibble[i] = 0x0F;
        l.Cr[i] = '\r';
        l.Lf[i] = '\n';
    }
    return l;
}

// Every slice the session assembly searches line by line.
const std::array<LineFilter, 8> LineFilters = {
    BuildLineFilter(SliceCall, nullptr),
    BuildLineFilter(SliceOutcome, nullptr),
    BuildLineFilter(SliceDropped, nullptr),
    BuildLineFilter(SliceMailStart, nullptr),
    BuildLineFilter(SliceAppReturn, nullptr),
    BuildLineFilter(SliceStatus, nullptr),
    BuildLineFilter(SliceBody, BodyBuckets.data()),
    BuildLineFilter(SliceWriter, nullptr),
};

// The body slice's filter, named for its own entry.
const LineFilter& BodyLineFilter = LineFilters[6];

// A step covers sixty-four positions, two registers of thirty-two; it reads
// the four bytes after the last as well (the tag is five bytes long).
constexpr std::int64_t StepPositions = 64;
constexpr std::int64_t StepBytes = StepPositions + 4;

// How far ahead of the line in hand the line search asks for the text
// (about ten lines; 256 to 1024 bytes measured alike).
constexpr std::int64_t PrefetchAhead = 512;

__attribute__((target("avx2"))) inline __m256i Load32(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Per place of thirty-two, whose bytes and the next two's are b0, b1, b2,
// the buckets of the keywords that may start there, a byte each. A byte's
// low four bits index the tables as they stand (bit 7 set gives 0: no
// keyword has such a byte); the high four are shifted down.
__attribute__((target("avx2"))) inline __m256i BucketsAt(const LineFilter& f, __m256i b0, __m256i b1, __m256i b2) {
    const __m256i nibble = Load32(f.Nibble);
    const __m256i low = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(Load32(f.Low[0]), b0), _mm256_shuffle_epi8(Load32(f.Low[1]), b1)),
        _mm256_shuffle_epi8(Load32(f.Low[2]), b2));
    const __m256i high = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(Load32(f.High[0]), _mm256_and_si256(_mm256_srli_epi16(b0, 4), nibble)),
                         _mm256_shuffle_epi8(Load32(f.High[1]), _mm256_and_si256(_mm256_srli_epi16(b1, 4), nibble))),
        _mm256_shuffle_epi8(Load32(f.High[2]), _mm256_and_si256(_mm256_srli_epi16(b2, 4), nibble)));
    return _mm256_and_si256(low, high);
}

// The places of thirty-two, whose bytes and the next ones are b0 and b1,
// where a line ends (a CR before an LF).
__attribute__((target("avx2"))) inline std::uint32_t LineEnds(const LineFilter& f, __m256i b0, __m256i b1) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(b0, Load32(f.Cr)), _mm256_cmpeq_epi8(b1, Load32(f.Lf)))));
}

// The places where a keyword of the given buckets may start.
__attribute__((target("avx2"))) inline std::uint32_t PlacesOf(__m256i buckets, std::uint8_t wanted) {
    const __m256i hits = _mm256_and_si256(buckets, _mm256_set1_epi8(static_cast<char>(wanted)));
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hits, _mm256_setzero_si256())));
}

// What thirty-two positions from at hold, each a bit: a CR before an LF, a
// possible tag start (X, E, N in either case), a possible keyword start (its
// bucket bits are stored at bits).
struct HalfStep {
    std::uint32_t Ends;
    std::uint32_t Tags;
    std::uint32_t Candidates;
};

__attribute__((target("avx2"))) inline HalfStep ScanHalf(const LineFilter& f, const std::uint8_t* at, bool tags,
                                                         std::uint8_t* bits) {
    const __m256i caseBit = Load32(f.CaseBit);
    const __m256i b0 = Load32(at);
    const __m256i b1 = Load32(at + 1);
    const __m256i b2 = Load32(at + 2);
    HalfStep h{};
    h.Ends = LineEnds(f, b0, b1);
    const __m256i f0 = _mm256_or_si256(b0, caseBit);
    const __m256i f1 = _mm256_or_si256(b1, caseBit);
    const __m256i f2 = _mm256_or_si256(b2, caseBit);
    if (tags)
        h.Tags = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(f0, _mm256_set1_epi8('x')),
                                                                   _mm256_cmpeq_epi8(f1, _mm256_set1_epi8('e'))),
                                                  _mm256_cmpeq_epi8(f2, _mm256_set1_epi8('n')))));
    const __m256i buckets = BucketsAt(f, f0, f1, f2);
    _mm256_store_si256(reinterpret_cast<__m256i*>(bits), buckets);
    h.Candidates = PlacesOf(buckets, 0xFF);
    return h;
}

// The keywords of members that may start at s, checked in table order where
// they stand. One found there before the tag can no longer qualify (its
// first occurrence is there); one found after it is the winner so far, and
// from then on only keywords earlier in the table are looked for.
__attribute__((always_inline)) inline void CheckCandidates(const std::uint8_t* text, std::int64_t s, std::int32_t from,
                                                           std::int32_t limit, std::uint64_t members, bool beforeTag,
                                                           std::uint64_t& live, int& best, std::int32_t& column) {
    while (members != 0) {
        const int k = __builtin_ctzll(members);
        members &= members - 1;
        if (s + Tables.Length[k] > limit || !MatchesAt(text + s, text + limit, k)) continue;
        if (beforeTag) {
            live &= ~(std::uint64_t{1} << k);
        } else {
            best = k;
            column = static_cast<std::int32_t>(s + Tables.Length[k] - from);
            live &= (std::uint64_t{1} << k) - 1;
            members &= live;
        }
    }
}

__attribute__((target("avx2"), noinline)) KeywordHit LineSearch(const LineFilter& f, const std::uint8_t* text,
                                                                std::int32_t from, std::int32_t limit, bool tagRequired,
                                                                std::int32_t* crOut) {
    const KeywordHit none{f.Count + 1, 0};
    const std::uint64_t slice = ((std::uint64_t{1} << f.Count) - 1) << f.First;
    std::uint64_t live = slice;  // keywords that may still win
    int best = -1;               // the winner so far, a keyword number
    std::int32_t column = 0;
    bool tagFound = !tagRequired;
    std::int64_t tagAt = std::int64_t{from} - 1;  // keywords must start after this
    alignas(32) std::uint8_t pad[StepPositions + 64];
    alignas(32) std::uint8_t bits[StepPositions];

    // Most lines start with the usual head: the tag then stands at a known
    // place, and the search goes on just after it.
    std::int64_t start = from;
    if (tagRequired && f.HeadClear && std::int64_t{limit} - from >= 32 && UsualHead(text + from)) {
        tagFound = true;
        tagAt = std::int64_t{from} + HeadTagAt;
        start = std::int64_t{from} + HeadBytes;
    }

    for (std::int64_t p = start; p < limit; p += StepPositions) {
        // Near the end of what may be read, the step reads a copy padded
        // with zeros (no CR, LF or tag byte); positions past it are dropped.
        const std::uint8_t* at = text + p;
        std::uint64_t valid = ~std::uint64_t{0};
        if (limit - p < StepBytes) {
            std::memset(pad, 0, sizeof pad);
            std::memcpy(pad, at, static_cast<std::size_t>(limit - p));
            at = pad;
            if (limit - p < StepPositions) valid = (std::uint64_t{1} << (limit - p)) - 1;
        }
        // The second half only where the line goes on into it.
        const HalfStep a = ScanHalf(f, at, !tagFound, bits);
        const HalfStep b = a.Ends != 0 ? HalfStep{} : ScanHalf(f, at + 32, !tagFound, bits + 32);
        const std::uint64_t ends = a.Ends | std::uint64_t{b.Ends} << 32;
        if (ends != 0) valid &= (std::uint64_t{1} << __builtin_ctzll(ends)) - 1;

        if (!tagFound) {
            for (std::uint64_t tags = (a.Tags | std::uint64_t{b.Tags} << 32) & valid; tags != 0; tags &= tags - 1) {
                const int i = __builtin_ctzll(tags);
                if (at[i + 3] == ' ' && at[i + 4] == ' ') {
                    tagFound = true;
                    tagAt = p + i;
                    break;
                }
            }
        }

        std::uint64_t candidates = (a.Candidates | std::uint64_t{b.Candidates} << 32) & valid;
        while (candidates != 0 && live != 0) {
            const int i = __builtin_ctzll(candidates);
            candidates &= candidates - 1;
            const std::uint64_t members = f.Members[bits[i]] & live;
            const std::int64_t s = p + i;
            CheckCandidates(text, s, from, limit, members, !tagFound || s <= tagAt, live, best, column);
        }

        if (ends != 0) {
            *crOut = static_cast<std::int32_t>(p + __builtin_ctzll(ends));
            if (best < 0 || !tagFound) return none;
            return {best - f.First + 1, column};
        }
        if (tagFound && live == 0) {
            // Nothing left to look for: only the line end.
            *crOut = FindCrLf(reinterpret_cast<const char*>(text), static_cast<std::int32_t>(p + StepPositions), limit);
            if (*crOut < 0 || best < 0) return none;
            return {best - f.First + 1, column};
        }
    }
    *crOut = -1;
    return none;
}

// The winner so far of a search after the usual head, where every keyword
// found qualifies: the keywords that may still win (those before it), its
// number (-1 while none) and the column after it.
struct Winner {
    std::uint64_t Live;
    std::int32_t Best;
    std::int32_t Column;
};

// The places of a step at p (a bit each) where a keyword may start, checked
// in order; the first four bytes at each place tell which keywords may
// stand there. Out of line: most lines have none.
__attribute__((noinline)) Winner CheckPlaces(const std::uint8_t* text, std::int64_t p, std::int32_t from,
                                             std::int32_t limit, std::uint32_t places, Winner w) {
    for (; places != 0 && w.Live != 0; places &= places - 1) {
        const std::int64_t s = p + __builtin_ctz(places);
        const std::uint64_t members = Tables.Grams[GramHash(FourBytes(text + s))] & w.Live;
        CheckCandidates(text, s, from, limit, members, false, w.Live, w.Best, w.Column);
    }
    return w;
}

// The places before the first line end of ends where a whole keyword fits
// (four bytes at least before the CR), all without one: the places before
// the CR, less the last three (shifted in with the sign, so that without a
// line end all stay).
inline std::uint32_t BeforeEnd(std::uint32_t ends) {
    const auto before = static_cast<std::int32_t>((ends - 1) & ~ends);
    return static_cast<std::uint32_t>(before >> 3);
}

inline KeywordHit HitOf(const LineFilter& f, const Winner& w) {
    return w.Best < 0 ? KeywordHit{f.Count + 1, 0} : KeywordHit{w.Best - f.First + 1, w.Column};
}

// What the first step after the usual head leaves to the rest of the
// search: the places still to check in it, and the keyword found at its
// first place (-1 when none).
struct FirstStep {
    std::uint32_t Places;
    std::int32_t Best;
};

// The rest of the search after the usual head, where the first step left
// places to check or held no line end; from then on only the buckets of the
// keywords that may still win are looked at. Out of line, so that the
// usual line's search saves no registers for it.
__attribute__((target("avx2"), noinline)) KeywordHit NearRest(const LineFilter& f, const std::uint8_t* text,
                                                              std::int32_t from, std::int32_t limit, FirstStep first,
                                                              std::int32_t* crOut) {
    std::int64_t p = std::int64_t{from} + HeadBytes;
    Winner w{f.SliceMask, -1, 0};
    if (first.Best >= 0)
        w = {f.SliceMask & ((std::uint64_t{1} << first.Best) - 1), first.Best, HeadBytes + Tables.Length[first.Best]};
    std::uint32_t places = first.Places;
    std::uint32_t ends = LineEnds(f, Load32(text + p), Load32(text + p + 1));  // the first step's, again
    for (;;) {
        if (places != 0) w = CheckPlaces(text, p, from, limit, places, w);
        if (ends != 0) {
            *crOut = static_cast<std::int32_t>(p + __builtin_ctz(ends));
            return HitOf(f, w);
        }
        p += 32;
        if (std::int64_t{limit} - p < 35) return LineSearch(f, text, from, limit, true, crOut);
        if (w.Live == 0) {
            *crOut = FindCrLf(reinterpret_cast<const char*>(text), static_cast<std::int32_t>(p), limit);
            return *crOut < 0 ? KeywordHit{f.Count + 1, 0} : HitOf(f, w);
        }
        const __m256i b0 = Load32(text + p);
        const __m256i b1 = Load32(text + p + 1);
        ends = LineEnds(f, b0, b1);
        places =
            PlacesOf(BucketsAt(f, b0, b1, Load32(text + p + 2)), w.Best < 0 ? f.AllBuckets : f.BucketsBefore[w.Best]) &
            BeforeEnd(ends);
    }
}

// Whether keyword k stands at p, whose first thirty-two bytes are in b
// (and the bytes up to limit may be read).
__attribute__((target("avx2"))) inline bool StandsAt(__m256i b, const std::uint8_t* p, const std::uint8_t* limit,
                                                     int k) {
    const auto same = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_or_si256(b, Load32(Vectors.CaseBits[k])), Load32(Vectors.Small[k]))));
    if ((~same & Vectors.Covers[k]) != 0) return false;
    return Tables.Length[k] <= 32 || (limit - p >= Tables.Length[k] && MatchesBytesAt(p, k));
}

// The one-pass search of a line. A line that starts with the usual head
// (tested here) is searched from just after its tag, where a keyword found
// qualifies at once. Most such lines begin there with a keyword: it is
// checked first, and from then on only the buckets of the keywords before it
// are looked at, thirty-two places a step with the line end, so that most
// lines end in one step with no other place to check. Any other line, and
// one that comes near the end of what may be read (a step reads three bytes
// past its places), goes to the general pass.
__attribute__((target("avx2"))) KeywordHit SearchLine(const LineFilter& f, const std::uint8_t* text, std::int32_t from,
                                                      std::int32_t limit, bool tagRequired, std::int32_t* crOut) {
    const std::int64_t start = std::int64_t{from} + HeadBytes;
    if (!tagRequired || !f.HeadClear || std::int64_t{limit} - start < 35 || !UsualHead(text + from))
        return LineSearch(f, text, from, limit, tagRequired, crOut);
    const std::uint8_t* at = text + start;
    const __m256i b0 = Load32(at);
    const __m256i b1 = Load32(at + 1);
    const __m256i b2 = Load32(at + 2);
    const std::uint32_t ends = LineEnds(f, b0, b1);
    const __m256i buckets = BucketsAt(f, b0, b1, b2);
    FirstStep first{PlacesOf(buckets, f.AllBuckets), -1};
    if ((first.Places & 1u) != 0) {
        // The first place settled: the first keyword standing there wins
        // unless one before it in the table comes later.
        for (std::uint64_t members = Tables.Grams[GramHash(FourBytes(at))] & f.SliceMask; members != 0;
             members &= members - 1) {
            const int k = __builtin_ctzll(members);
            if (StandsAt(b0, at, text + limit, k)) {
                first = {PlacesOf(buckets, f.BucketsBefore[k]), k};
                break;
            }
        }
        first.Places &= ~1u;
    }
    first.Places &= BeforeEnd(ends);
    if (first.Places != 0) return NearRest(f, text, from, limit, first, crOut);
    std::int64_t cr;
    if (ends != 0) {
        cr = start + __builtin_ctz(ends);
    } else {
        // Many lines end in the next step: looked at here while no place
        // needs a check, the rest of the search otherwise.
        if (std::int64_t{limit} - start < 66) return NearRest(f, text, from, limit, first, crOut);
        const __m256i c0 = Load32(at + 32);
        const __m256i c1 = Load32(at + 33);
        const std::uint32_t next = LineEnds(f, c0, c1);
        if (next == 0) return NearRest(f, text, from, limit, first, crOut);
        const std::uint8_t wanted = first.Best < 0 ? f.AllBuckets : f.BucketsBefore[first.Best];
        if (wanted != 0 && (PlacesOf(BucketsAt(f, c0, c1, Load32(at + 34)), wanted) & BeforeEnd(next)) != 0)
            return NearRest(f, text, from, limit, first, crOut);
        cr = start + 32 + __builtin_ctz(next);
    }
    *crOut = static_cast<std::int32_t>(cr);
    return first.Best < 0 ? KeywordHit{f.Count + 1, 0}
                          : KeywordHit{first.Best - f.First + 1, HeadBytes + Tables.Length[first.Best]};
}

// The line filter of each slice by its first keyword (the slices the
// assembly searches start at different ones), or null.
const std::array<const LineFilter*, KeywordCount> LineFilterAt = [] {
    std::array<const LineFilter*, KeywordCount> at{};
    for (const LineFilter& f : LineFilters) at[static_cast<std::size_t>(f.First)] = &f;
    return at;
}();

}  // namespace

KeywordHit FindKeywordInText(const char* textChars, std::int32_t from, std::int32_t end, std::int32_t limit, int first,
                             int count, bool tagRequired) {
    const KeywordHit none{count + 1, 0};
    if (count <= 0 || first < 0 || first + count > KeywordCount || end - from < MinKeywordLength) return none;
    const auto* text = reinterpret_cast<const std::uint8_t*>(textChars);

    // With the tag required, a keyword qualifies when its first occurrence
    // starts after the tag's start; without, any occurrence does.
    std::int32_t tagPos = from - 1;
    if (tagRequired) {
        tagPos = FindTag(text, from, end, limit);
        if (tagPos < 0) return none;
    }
    // A few keywords are looked for directly; for more, a filter first
    // tells which of them can occur after the tag at all.
    std::uint64_t candidates = Candidates(text, tagPos + 1, end, limit, first, count);
    while (candidates != 0) {
        const int k = __builtin_ctzll(candidates);
        candidates &= candidates - 1;
        const std::int32_t at = FirstOccurrence(text, from, end, limit, k);
        if (at > tagPos) return {k - first + 1, at + Tables.Length[k] - from};
    }
    return none;
}

namespace {

// The first two bytes of each keyword (folded: bit 5 set), sixteen times.
struct KeywordStarts {
    __m128i First[KeywordCount];
    __m128i Second[KeywordCount];
};
const KeywordStarts Starts = [] {
    KeywordStarts t;
    for (int k = 0; k < KeywordCount; ++k) {
        t.First[k] = _mm_set1_epi8(static_cast<char>(Tables.Text[k][0] | 0x20));
        t.Second[k] = _mm_set1_epi8(static_cast<char>(Tables.Text[k][1] | 0x20));
    }
    return t;
}();

// AnyKeywordInText for a slice of Count keywords: sixteen places at a time,
// those where the first two bytes of one of them stand, each then compared
// whole.
template <int Count>
bool AnyOf(const std::uint8_t* text, std::int32_t from, std::int32_t end, std::int32_t limit, int first) {
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const std::int64_t last = std::int64_t{end} - MinKeywordLength;  // last place a keyword can start at
    for (std::int64_t block = from; block <= last; block += 16) {
        const __m128i a = _mm_or_si128(Load16(text + block, text + limit), caseBit);
        const __m128i b = _mm_or_si128(Load16(text + block + 1, text + limit), caseBit);
        __m128i hits = _mm_setzero_si128();
        for (int i = 0; i < Count; ++i)
            hits = _mm_or_si128(hits, _mm_and_si128(_mm_cmpeq_epi8(a, Starts.First[first + i]),
                                                    _mm_cmpeq_epi8(b, Starts.Second[first + i])));
        for (unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hits)); bits != 0; bits &= bits - 1) {
            const std::int64_t s = block + __builtin_ctz(bits);
            if (s > last) return false;
            for (int k = first; k < first + Count; ++k)
                if (s + Tables.Length[k] <= end && MatchesAt(text + s, text + limit, k)) return true;
        }
    }
    return false;
}

// The first two bytes of each keyword (folded), thirty-two times.
struct WideKeywordStarts {
    alignas(32) std::uint8_t First[KeywordCount][32];
    alignas(32) std::uint8_t Second[KeywordCount][32];
};
const WideKeywordStarts WideStarts = [] {
    WideKeywordStarts t{};
    for (int k = 0; k < KeywordCount; ++k)
        for (int i = 0; i < 32; ++i) {
            t.First[k][i] = static_cast<std::uint8_t>(Tables.Text[k][0] | 0x20);
            t.Second[k][i] = static_cast<std::uint8_t>(Tables.Text[k][1] | 0x20);
        }
    return t;
}();

// The same thirty-two places at a time where the processor has AVX2, while
// the bytes a block reads may be read; the rest sixteen at a time.
template <int Count>
__attribute__((target("avx2"))) bool AnyOfWide(const std::uint8_t* text, std::int32_t from, std::int32_t end,
                                               std::int32_t limit, int first) {
    const __m256i caseBit = _mm256_set1_epi8(0x20);
    // The slice's rows of the table, read where they are compared: most
    // texts take one step.
    const std::uint8_t(*firsts)[32] = WideStarts.First + first;
    const std::uint8_t(*seconds)[32] = WideStarts.Second + first;
    const std::int64_t last = std::int64_t{end} - MinKeywordLength;  // last place a keyword can start at
    std::int64_t block = from;
    for (; block <= last && std::int64_t{limit} - block >= 33; block += 32) {
        const __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + block)), caseBit);
        const __m256i b =
            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + block + 1)), caseBit);
        __m256i hits = _mm256_setzero_si256();
        for (int i = 0; i < Count; ++i)
            hits = _mm256_or_si256(hits, _mm256_and_si256(_mm256_cmpeq_epi8(a, Load32(firsts[i])),
                                                          _mm256_cmpeq_epi8(b, Load32(seconds[i]))));
        for (auto bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(hits)); bits != 0; bits &= bits - 1) {
            const std::int64_t s = block + __builtin_ctz(bits);
            if (s > last) return false;
            for (int k = first; k < first + Count; ++k)
                if (s + Tables.Length[k] <= end && MatchesAt(text + s, text + limit, k)) return true;
        }
    }
    return block <= last && AnyOf<Count>(text, static_cast<std::int32_t>(block), end, limit, first);
}

}  // namespace

bool AnyKeywordInText(const char* textChars, std::int32_t from, std::int32_t end, std::int32_t limit, int first,
                      int count) {
    if (count <= 0 || first < 0 || first + count > KeywordCount || end - from < MinKeywordLength) return false;
    const auto* text = reinterpret_cast<const std::uint8_t*>(textChars);
    if (CanShuffle) {
        switch (count) {
        case 1: return AnyOfWide<1>(text, from, end, limit, first);
        case 2: return AnyOfWide<2>(text, from, end, limit, first);
        case 3: return AnyOfWide<3>(text, from, end, limit, first);
        case 4: return AnyOfWide<4>(text, from, end, limit, first);
        default: break;
        }
    }
    switch (count) {
    case 1: return AnyOf<1>(text, from, end, limit, first);
    case 2: return AnyOf<2>(text, from, end, limit, first);
    case 3: return AnyOf<3>(text, from, end, limit, first);
    case 4: return AnyOf<4>(text, from, end, limit, first);
    default: return FindKeywordInText(textChars, from, end, limit, first, count, false).Number <= count;
    }
}

KeywordHit FindKeywordInRange(const char* text, std::int32_t from, std::int32_t end, int first, int count,
                              bool tagRequired) {
    return FindKeywordInText(text, from, end, end, first, count, tagRequired);
}

std::uint32_t CountCrLf(const char* text, std::int32_t from, std::int32_t end) {
    // Pairs cannot overlap (an LF is no CR), so a CR at a place and an LF at
    // the next one count once each, sixteen places at a time: each place
    // adds 1 to its byte of a sum, which is folded before a byte can wrap.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    std::uint64_t count = 0;
    std::int32_t p = from < 0 ? 0 : from;
    while (end - p >= 17) {
        __m128i sums = _mm_setzero_si128();
        for (int step = 0; step < 255 && end - p >= 17; ++step, p += 16) {
            const __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p)), cr);
            const __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p + 1)), lf);
            sums = _mm_sub_epi8(sums, _mm_and_si128(a, b));  // a match is -1
        }
        const __m128i folded = _mm_sad_epu8(sums, _mm_setzero_si128());
        count += static_cast<std::uint64_t>(_mm_cvtsi128_si64(folded)) +
                 static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(folded, folded)));
    }
    for (; end - p >= 2; ++p) count += text[p] == '\r' && text[p + 1] == '\n';
    return static_cast<std::uint32_t>(count);
}

std::int32_t FindCrLf(const char* text, std::int32_t from, std::int32_t textLength) {
    // Lines are short: sixteen bytes at a time, inline, beat a library call.
    const __m128i cr = _mm_set1_epi8('\r');
    std::int32_t p = from < 0 ? 0 : from;
    // Thirty-two bytes a step while they may be read, then sixteen or one
    // (the bounds are tested as distances, which cannot wrap).
    while (textLength - p >= 32) {
        const unsigned low = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p)), cr)));
        const unsigned high = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p + 16)), cr)));
        const unsigned bits = low | high << 16;
        if (bits == 0) {
            p += 32;
            continue;
        }
        p += __builtin_ctz(bits);
        if (p + 1 < textLength && text[p + 1] == '\n') return p;
        ++p;
    }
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

namespace {

// The line end, then the keyword: without AVX2, or for other slices. Kept
// out of line so that the one-pass path saves no registers for it.
__attribute__((noinline)) KeywordHit SearchLineInPasses(const char* text, std::int32_t lineStart,
                                                        std::int32_t textLength, int first, int count, bool tagRequired,
                                                        std::int32_t* cr) {
    *cr = FindCrLf(text, lineStart, textLength);
    if (*cr < 0 || lineStart < 0 || lineStart >= textLength) return {count + 1, 0};
    return FindKeywordInText(text, lineStart, *cr + 1, textLength, first, count, tagRequired);
}

}  // namespace

KeywordHit FindKeywordInLine(const char* text, std::int32_t lineStart, std::int32_t textLength, int first, int count,
                             bool tagRequired, std::int32_t* cr) {
    // A walk asks for the lines one after another, each known only when the
    // one before it has been searched: the text some lines ahead is asked
    // of the memory now, so that it is there when its lines come (a hint,
    // which never faults, also past the text's end).
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(text) +
                                               static_cast<std::uintptr_t>(std::int64_t{lineStart} + PrefetchAhead)),
                 _MM_HINT_T0);
    if (CanShuffle && lineStart >= 0 && lineStart < textLength && first >= 0 && first < KeywordCount) {
        const LineFilter* f = LineFilterAt[static_cast<std::size_t>(first)];
        if (f != nullptr && f->Count == count) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
            return SearchLine(*f, bytes, lineStart, textLength, tagRequired, cr);
        }
    }
    return SearchLineInPasses(text, lineStart, textLength, first, count, tagRequired, cr);
}

KeywordHit FindBodyKeywordInLine(const char* text, std::int32_t lineStart, std::int32_t textLength, std::int32_t* cr) {
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(text) +
                                               static_cast<std::uintptr_t>(std::int64_t{lineStart} + PrefetchAhead)),
                 _MM_HINT_T0);
    if (CanShuffle && lineStart >= 0 && lineStart < textLength)
        return SearchLine(BodyLineFilter, reinterpret_cast<const std::uint8_t*>(text), lineStart, textLength, true, cr);
    return SearchLineInPasses(text, lineStart, textLength, SliceBody.First, SliceBody.Count, true, cr);
}

bool SetVectorSearch(bool on) {
    const bool was = CanShuffle;
    CanShuffle = on && HasAvx2;
    return was;
}

std::string_view RestOfLineView(const char* text, std::int32_t position, std::int32_t textLength, bool skipBlanks) {
    if (position < 0) position = 0;
    if (skipBlanks)
        while (position < textLength && (text[position] == ' ' || text[position] == '\t')) ++position;
    if (position >= textLength) return {};
    // Nearly every rest ends within 32 bytes: one test finds its CR.
    if (textLength - position >= 32) {
        const __m128i cr = _mm_set1_epi8('\r');
        const unsigned low = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + position)), cr)));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + position + 16)), cr)));
        const unsigned bits = low | high << 16;
        if (bits != 0) return {text + position, static_cast<std::size_t>(__builtin_ctz(bits))};
    }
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
    return ParenTextInLine(text, position, cr + 1);
}

std::string_view ParenTextInLine(const char* text, std::int32_t position, std::int32_t lineEnd) {
    const std::int32_t open = FindByteIn(text, position, lineEnd, '(');
    if (open < 0) return {};
    const std::int32_t close = FindByteIn(text, open + 1, lineEnd, ')');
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
