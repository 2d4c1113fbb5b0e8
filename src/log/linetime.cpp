// The time stamp of a log line, read from its head.
#include <cstdint>
#include <string_view>

#include "log/keywords.h"
#include "support/datetime.h"

namespace logmodel {

namespace {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The stamp of midnight of the day last asked for: the lines of a log come
// day by day, and a stamp is that plus the time of day (the packing is a sum
// in 32-bit arithmetic).
struct DayStart {
    int Year = -1;
    int Month = 0;
    int Day = 0;
    std::uint32_t Stamp = 0;
};
thread_local DayStart LastDay;

std::uint32_t MidnightOf(int year, int month, int day) {
    if (year != LastDay.Year || month != LastDay.Month || day != LastDay.Day) {
        support::DATETIME dt;
        dt.year = static_cast<std::uint16_t>(year - 1970);
        dt.month = static_cast<std::uint8_t>(month - 1);
        dt.day = static_cast<std::uint8_t>(day - 1);
        LastDay = {year, month, day, static_cast<std::uint32_t>(support::PackTime(dt))};
    }
    return LastDay.Stamp;
}

}  // namespace

std::int32_t LineTime(const char* text, std::int32_t lineStart, std::int32_t textLength) {
    // The usual head, "F DD Mon hh:mm:ss " or "DD Mon hh:mm:ss ", is read here
    // directly; anything else goes through the general reading of the head.
    std::int32_t p = lineStart;
    while (p < textLength && (text[p] == ' ' || text[p] == '\t')) ++p;
    // Bounds as distances from p, so that a line near the 32-bit limit cannot wrap them.
    if (textLength - p > 2 && !IsDigit(text[p]) && text[p] != '\r' && text[p] != '\n' && text[p + 1] == ' ' &&
        IsDigit(text[p + 2]))
        p += 2;  // a one-character flag
    if (textLength - p >= 16 && IsDigit(text[p]) && IsDigit(text[p + 1]) && text[p + 2] == ' ' && text[p + 6] == ' ' &&
        IsDigit(text[p + 7]) && IsDigit(text[p + 8]) && text[p + 9] == ':' && IsDigit(text[p + 10]) &&
        IsDigit(text[p + 11]) && text[p + 12] == ':' && IsDigit(text[p + 13]) && IsDigit(text[p + 14]) &&
        text[p + 15] == ' ') {
        const int day = (text[p] - '0') * 10 + (text[p + 1] - '0');
        const int month = support::MonthNumber(std::string_view(text + p + 3, 3));
        if (day != 0 && month != 0) {
            int year = support::Today.Year;
            if (month == 12 && support::Today.Month == 1) --year;
            const auto hours = static_cast<std::uint32_t>((text[p + 7] - '0') * 10 + (text[p + 8] - '0'));
            const auto minutes = static_cast<std::uint32_t>((text[p + 10] - '0') * 10 + (text[p + 11] - '0'));
            const auto seconds = static_cast<std::uint32_t>((text[p + 13] - '0') * 10 + (text[p + 14] - '0'));
            return static_cast<std::int32_t>(MidnightOf(year, month, day) + 3600u * hours + 60u * minutes + seconds);
        }
    }
    return support::ParseLogTime(RestOfLine(text, lineStart, textLength, true));
}

}  // namespace logmodel
