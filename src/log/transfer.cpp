#include "log/transfer.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "log/keywords.h"
#include "log/runwide.h"
#include "log/storage.h"
#include "support/text.h"

namespace logmodel {

namespace {

// The file-name part of a path: what follows its last ":" or "\".
std::string_view NameOf(std::string_view path) {
    // From the end, byte by byte: names are short, and a search for either
    // of two bytes would look each byte up in the pair with a library call.
    std::size_t at = path.size();
    while (at > 0 && path[at - 1] != ':' && path[at - 1] != '\\') --at;
    return path.substr(at);
}

// Where name (a part of pending, the run's pending line) stands in the text,
// when pending is the text at lineAt; otherwise null.
const char* InText(std::string_view name, std::string_view pending, const char* lineAt) {
    if (lineAt == nullptr || pending.empty() || std::memcmp(lineAt, pending.data(), pending.size()) != 0)
        return nullptr;
    return lineAt + (name.data() - pending.data());
}

bool HasSmallLetters(std::string_view text) {
    for (const char c : text)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

// The parts of a start line that a transfer needs: the rest of the line as
// the run keeps it, the text between its first "(" and the next ")", and
// where the file name stands in the rest (see TransferWork).
struct StartParts {
    std::string_view Line;
    std::string_view SizeText;
    std::int32_t Size = -1;  // the size, where the pass read it (else read from SizeText)
    std::size_t SendNameEnd = 0;
    std::size_t RecvNameStart = 0;
    std::size_t RecvNameEnd = 0;
    bool RecvNameSmall = false;
};

// The parts read the general way, one search after another.
__attribute__((noinline)) StartParts GeneralStartParts(const char* text, std::int32_t keywordEnd, std::int32_t lineEnd,
                                                       std::int32_t textLength) {
    StartParts parts;
    parts.Line = RestOfLineView(text, keywordEnd, textLength, true);
    parts.SizeText = ParenTextInLine(text, keywordEnd, lineEnd);
    const std::string_view word = FirstWord(parts.Line);
    parts.SendNameEnd = static_cast<std::size_t>(word.data() - parts.Line.data()) + word.size();
    const std::string_view name = NameOf(word);
    parts.RecvNameStart = static_cast<std::size_t>(name.data() - parts.Line.data());
    parts.RecvNameEnd = parts.RecvNameStart + name.size();
    parts.RecvNameSmall = HasSmallLetters(name);
    return parts;
}

// Bits of the 64 bytes in v that are c.
inline std::uint64_t BytesAre(const __m128i (&v)[4], char c) {
    const __m128i w = _mm_set1_epi8(c);
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[i], w)))} << (16 * i);
    return bits;
}

// Bits of the 64 bytes in v that are small letters: c - 'a' below 26, as
// a signed compare after moving 'a' to -128.
inline std::uint64_t SmallLetters(const __m128i (&v)[4]) {
    const __m128i shift = _mm_set1_epi8(static_cast<char>(0x80 - 'a'));
    const __m128i below = _mm_set1_epi8(static_cast<char>(-128 + 26));
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |=
            std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(below, _mm_add_epi8(v[i], shift))))}
            << (16 * i);
    return bits;
}

// Bits of the 64 bytes in v that are digits: c - '0' at most 9.
inline std::uint64_t Digits(const __m128i (&v)[4]) {
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i d = _mm_sub_epi8(v[i], zero);
        bits |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, nine), d)))}
                << (16 * i);
    }
    return bits;
}

// The number that [from, to) of at stands for as a size, where it is one
// to eight digits followed by anything but digits (what is left after the
// text's last digit is dropped, so the digits are all of it); -1 for any
// other text. The eight bytes that end with the digits are read at once.
inline std::int32_t DigitsFirst(const char* at, std::uint64_t digits, unsigned from, unsigned to) {
    const auto k = static_cast<unsigned>(__builtin_ctzll(~(digits >> from)));
    if (k == 0 || k > 8 || from + k < 8 || ((digits >> (from + k)) & ((std::uint64_t{1} << (to - from - k)) - 1)) != 0)
        return -1;
    std::uint64_t w;
    std::memcpy(&w, at + from + k - 8, 8);
    w &= ~std::uint64_t{0} << (8 * (8 - k));  // the bytes before the digits cleared: leading "0"s
    w = (w & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
    w = (w & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
    return static_cast<std::int32_t>((w & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32);
}

// The parts of the usual start line, whose rest (blanks skipped) ends
// within 64 bytes at the CR of its CR LF, with no other CR before it, in
// one pass of bit masks (the received name's parts only for a receiving
// line); anything else the general way.
StartParts ReadStartParts(const char* text, std::int32_t keywordEnd, std::int32_t lineEnd, std::int32_t textLength,
                          bool receive) {
    std::int32_t p = keywordEnd;
    while (p < lineEnd && (text[p] == ' ' || text[p] == '\t')) ++p;
    const std::int32_t cr = lineEnd - 1;
    if (p <= cr && cr - p < 64 && textLength - p >= 64 && text[cr] == '\r') {
        __m128i v[4];
        for (int i = 0; i < 4; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p + 16 * i));
        const auto n = static_cast<unsigned>(cr - p);
        const std::uint64_t within = (std::uint64_t{1} << n) - 1;
        if ((BytesAre(v, '\r') & within) == 0) {
            StartParts parts;
            parts.Line = {text + p, n};
            const std::uint64_t opens = BytesAre(v, '(') & within;
            if (opens != 0) {
                const auto open = static_cast<unsigned>(__builtin_ctzll(opens));
                const std::uint64_t closes = BytesAre(v, ')') & within & ~((std::uint64_t{2} << open) - 1);
                if (closes != 0) {
                    const auto close = static_cast<unsigned>(__builtin_ctzll(closes));
                    parts.SizeText = {text + p + open + 1, close - open - 1};
                    parts.Size = DigitsFirst(text + p, Digits(v) & within, open + 1, close);
                }
            }
            const std::uint64_t spaces = BytesAre(v, ' ') & within;
            const unsigned end = spaces != 0 ? static_cast<unsigned>(__builtin_ctzll(spaces)) : n;
            parts.SendNameEnd = end;
            if (receive) {
                const std::uint64_t inWord = (std::uint64_t{1} << end) - 1;
                const std::uint64_t marks = (BytesAre(v, ':') | BytesAre(v, '\\')) & inWord;
                const unsigned start = marks != 0 ? 64 - static_cast<unsigned>(__builtin_clzll(marks)) : 0;
                parts.RecvNameStart = start;
                parts.RecvNameEnd = end;
                parts.RecvNameSmall = (SmallLetters(v) & inWord & ~((std::uint64_t{1} << start) - 1)) != 0;
            }
            return parts;
        }
    }
    return GeneralStartParts(text, keywordEnd, lineEnd, textLength);
}

// The size in a start line's parentheses: what stands before its last
// digit, as a number (0 when it is none).
std::int32_t SizeOf(std::string_view sizeText) {
    constexpr std::string_view Bytes = " bytes";
    if (sizeText.ends_with(Bytes)) sizeText.remove_suffix(Bytes.size());
    while (!sizeText.empty() && !(sizeText.back() >= '0' && sizeText.back() <= '9')) sizeText.remove_suffix(1);
    return support::NumberOr(sizeText, 0);
}

}  // namespace

void TransferStartLine(SessionRec& session, TransferWork& work, Direction direction, ProtocolTypes protocol,
                       const char* text, std::int32_t lineStart, std::int32_t keywordEnd, std::int32_t lineEnd,
                       std::int32_t textLength) {
    session.Protocol = protocol;
    // "Transmitting from", "End of", "Bad ": a status report, not a file
    // (which of them does not matter).
    if (AnyKeywordInText(text, keywordEnd, lineEnd, textLength, SliceStatus.First, SliceStatus.Count)) return;
    const StartParts parts = ReadStartParts(text, keywordEnd, lineEnd, textLength, direction == Direction::Receive);
    const std::int32_t size = parts.Size >= 0 ? parts.Size : SizeOf(parts.SizeText);
    const std::int32_t start = LineTime(text, lineStart, textLength);
    RunWideState& run = *work.Run;
    if (direction == Direction::Send) {
        work.Use->Set(RunWidePart::Send);
        run.PendingSendLine.Assign(parts.Line);
        work.SendLineAt = parts.Line.data();
        work.SendNameEnd = static_cast<std::uint8_t>(parts.SendNameEnd);
        work.SentPendingSize = size;
        work.SentStartTime = start;
    } else {
        work.Use->Set(RunWidePart::Recv);
        run.PendingRecvLine.Assign(parts.Line);
        work.RecvLineAt = parts.Line.data();
        work.RecvNameStart = static_cast<std::uint8_t>(parts.RecvNameStart);
        work.RecvNameEnd = static_cast<std::uint8_t>(parts.RecvNameEnd);
        work.RecvNameSmall = parts.RecvNameSmall;
        work.RecvPendingSize = size;
        work.RecvStartTime = start;
    }
}

void TransferCompletionLine(SessionRec& session, TransferWork& work, Direction direction, const char* text,
                            std::int32_t lineStart, std::int32_t textLength) {
    const bool send = direction == Direction::Send;
    std::int32_t& pending = send ? work.SentPendingSize : work.RecvPendingSize;
    if (pending <= 0) return;
    const std::int32_t seconds =
        StampDiff(LineTime(text, lineStart, textLength), send ? work.SentStartTime : work.RecvStartTime);
    std::int32_t& sum = send ? session.SentCps : session.RecvCps;
    sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) + static_cast<std::uint32_t>(seconds));

    // A file is pending only after this call's start line, which set the
    // pending line and where its name stands.
    TransferRec entry;
    entry.Size = pending;
    const RunWideState& run = *work.Run;
    work.Use->Read(send ? RunWidePart::Send : RunWidePart::Recv);
    if (send) {
        const std::string_view pendingLine = run.PendingSendLine.View();
        const std::string_view name = pendingLine.substr(0, work.SendNameEnd);
        const char* at = InText(name, pendingLine, work.SendLineAt);
        entry.FileName = at != nullptr ? at : work.Names->CopyName(name);
        entry.FileNameLength = static_cast<std::uint8_t>(name.size());
        if (name.size() > session.SentNameWidth) session.SentNameWidth = static_cast<std::uint16_t>(name.size());
        session.SentCount += 1;
        session.SentBytes += pending;
        work.Sent.push_back(entry);
    } else {
        const std::string_view pendingLine = run.PendingRecvLine.View();
        const std::string_view name = pendingLine.substr(work.RecvNameStart, work.RecvNameEnd - work.RecvNameStart);
        const char* at = work.RecvNameSmall ? nullptr : InText(name, pendingLine, work.RecvLineAt);
        entry.FileName = at != nullptr ? at : work.Names->CopyName(name, true);
        entry.FileNameLength = static_cast<std::uint8_t>(name.size());
        session.RecvCount += 1;
        session.RecvBytes += pending;
        work.Recv.push_back(entry);
    }
    pending = 0;
}

std::int32_t TransferRate(std::int64_t bytes, std::int32_t seconds) {
    const std::int64_t rate = (2 * bytes + seconds) / (2 * static_cast<std::int64_t>(seconds));
    return rate > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                           : static_cast<std::int32_t>(rate);
}

void TransferRates(SessionRec& session) {
    if (session.RecvCps > 0) session.RecvCps = TransferRate(session.RecvBytes, session.RecvCps);
    if (session.SentCps > 0) session.SentCps = TransferRate(session.SentBytes, session.SentCps);
}

}  // namespace logmodel
