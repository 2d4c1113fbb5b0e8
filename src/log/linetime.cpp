// The time stamp of a log line, read from its head.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "log/keywords.h"
#include "support/datetime.h"

namespace logmodel {

namespace {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline std::uint64_t Eight(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The stamp of midnight of the day last asked for: the lines of a log come
// day by day, and a stamp is that plus the time of day (the packing is a sum
// in 32-bit arithmetic). Kept with the six bytes "DD Mon" it was read from
// and the date the year came from, so that the next line of the same day
// reads neither the month nor the day again.
struct DayStart {
    std::uint64_t Key = ~std::uint64_t{0};
    std::uint32_t Today = ~std::uint32_t{0};  // TodayKey() then
    std::uint32_t Stamp = 0;
};
thread_local DayStart LastDay;

// Today's year and month in one word.
inline std::uint32_t TodayKey() { return support::Today.Year | std::uint32_t{support::Today.Month} << 16; }

// The stamp of midnight of day and month, or no value when either is 0.
__attribute__((noinline)) bool MidnightOf(int day, int month, std::uint32_t* stamp) {
    if (day == 0 || month == 0) return false;
    int year = support::Today.Year;
    if (month == 12 && support::Today.Month == 1) --year;
    support::DATETIME dt;
    dt.year = static_cast<std::uint16_t>(year - 1970);
    dt.month = static_cast<std::uint8_t>(month - 1);
    dt.day = static_cast<std::uint8_t>(day - 1);
    *stamp = static_cast<std::uint32_t>(support::PackTime(dt));
    return true;
}

// Any other head, read the general way; kept out of line, so that the usual
// head's reading needs no room for the copy it makes.
__attribute__((noinline)) std::int32_t GeneralLineTime(const char* text, std::int32_t lineStart,
                                                       std::int32_t textLength) {
    return support::ParseLogTime(RestOfLine(text, lineStart, textLength, true));
}

// Whether the 16 bytes at p are the usual "DD Mon hh:mm:ss ": digits at
// 0, 1, 7, 8, 10, 11, 13 and 14 (c - '0' at most 9), blanks at 2, 6 and 15,
// colons at 9 and 12, the month's letters unlooked at.
inline bool UsualHead(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const auto digits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)));
    const auto marks = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setr_epi8(0, 0, ' ', 0, 0, 0, ' ', 0, 0, ':', 0, 0, ':', 0, 0, ' '))));
    constexpr unsigned DigitPlaces = 0x6D83;  // bits 0, 1, 7, 8, 10, 11, 13, 14
    constexpr unsigned MarkPlaces = 0x9244;   // bits 2, 6, 9, 12, 15
    return ((digits & DigitPlaces) | (marks & MarkPlaces)) == (DigitPlaces | MarkPlaces);
}

// The stamp of the usual head at p on the day whose midnight is midnight.
inline std::int32_t TimeOfDay(const char* p, std::uint32_t midnight) {
    const auto hours = static_cast<std::uint32_t>((p[7] - '0') * 10 + (p[8] - '0'));
    const auto minutes = static_cast<std::uint32_t>((p[10] - '0') * 10 + (p[11] - '0'));
    const auto seconds = static_cast<std::uint32_t>((p[13] - '0') * 10 + (p[14] - '0'));
    return static_cast<std::int32_t>(midnight + 3600u * hours + 60u * minutes + seconds);
}

// The stamp of the usual head at text + p (16 bytes there may be read);
// false when the bytes are of another form.
bool UsualStamp(const char* text, std::int32_t p, std::int32_t lineStart, std::int32_t textLength,
                std::int32_t* stamp) {
    if (!UsualHead(text + p)) return false;
    // The day's stamp again where the day and month are the bytes of the line before.
    const std::uint64_t key = Eight(text + p) & 0xFFFFFFFFFFFFull;
    DayStart& last = LastDay;
    if (key != last.Key || last.Today != TodayKey()) {
        const int day = (text[p] - '0') * 10 + (text[p + 1] - '0');
        const int month = support::MonthNumber(std::string_view(text + p + 3, 3));
        std::uint32_t midnight = 0;
        if (!MidnightOf(day, month, &midnight)) {
            *stamp = GeneralLineTime(text, lineStart, textLength);
            return true;
        }
        last = {key, TodayKey(), midnight};
    }
    *stamp = TimeOfDay(text + p, last.Stamp);
    return true;
}

// Any head but the usual one after a flag or blank, or a day other than the
// one read last. Out of line: the usual line's reading needs no registers
// saved.
__attribute__((noinline)) std::int32_t OtherLineTime(const char* text, std::int32_t lineStart,
                                                     std::int32_t textLength) {
    std::int32_t stamp = 0;
    // The usual head, "F DD Mon hh:mm:ss " or "DD Mon hh:mm:ss ", after any
    // blanks; anything else goes through the general reading of the head.
    std::int32_t p = lineStart;
    while (p < textLength && (text[p] == ' ' || text[p] == '\t')) ++p;
    // Bounds as distances from p, so that a line near the 32-bit limit cannot wrap them.
    if (textLength - p > 2 && !IsDigit(text[p]) && text[p] != '\r' && text[p] != '\n' && text[p + 1] == ' ' &&
        IsDigit(text[p + 2]))
        p += 2;  // a one-character flag
    if (textLength - p >= 16 && UsualStamp(text, p, lineStart, textLength, &stamp)) return stamp;
    return GeneralLineTime(text, lineStart, textLength);
}

}  // namespace

std::int32_t LineTime(const char* text, std::int32_t lineStart, std::int32_t textLength) {
    // Nearly every line: a flag or blank, a blank, then the usual head of the
    // day read last. (A leading blank or tab is skipped and the next blank
    // with it; any other byte but a digit or line end before a blank is the
    // flag.)
    if (lineStart >= 0 && textLength - lineStart >= 18) {
        const char* at = text + lineStart;
        const char flag = at[0];
        const DayStart& last = LastDay;
        if (at[1] == ' ' && !IsDigit(flag) && flag != '\r' && flag != '\n' && UsualHead(at + 2) &&
            (Eight(at + 2) & 0xFFFFFFFFFFFFull) == last.Key && last.Today == TodayKey())
            return TimeOfDay(at + 2, last.Stamp);
    }
    return OtherLineTime(text, lineStart, textLength);
}

}  // namespace logmodel
