/*
 * Turns the year-less date at the head of a log line into a 32-bit stamp, and a stamp into display
 * text. ParseLogTime takes the line apart word by word, adds the year from Today and hands a
 * zero-based date to PackTime; StampText goes the other way through UnpackTime. Today has to be
 * set before lines are parsed, or they are dated in its default year.
 */
#include "support/datetime.h"

#include <ctime>

#include "support/text.h"

namespace support {

TodayDate Today;

namespace {

constexpr std::uint32_t SecondsPerDay = 86400;

// The argument is an offset, so 2 stands for 1972, the first leap year: (2 + 2) % 4 is 0.
bool IsLeap(std::uint32_t yearsSince1970) { return (yearsSince1970 + 2) % 4 == 0; }

std::uint32_t DaysInMonth(std::uint32_t month0, bool leap) { return month0 == 1 && leap ? 29u : MonthDays[month0]; }

}  // namespace

void ReadToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // On failure Today keeps what it held before.
    if (::localtime_r(&now, &local) == nullptr) return;
    Today.Year = static_cast<std::uint16_t>(local.tm_year + 1900);
    Today.Month = static_cast<std::uint16_t>(local.tm_mon + 1);
}

TimeStamp PackTime(DATETIME dt) {
    // 32-bit arithmetic that wraps like the machine's rather than overflowing.
    const std::uint32_t year = dt.year;
    const bool leap = IsLeap(year);
    std::uint32_t days = dt.day;
    for (std::uint32_t m = 0; m < dt.month && m < 12; ++m) days += DaysInMonth(m, leap);
    // Counts the leap years up to and including this one. The year's own is taken off again
    // because the month loop already adds 29 February where it applies: year 2 (1972) gives 1 - 1
    // = 0, year 3 gives 1.
    std::uint32_t leapDays = (year + 2) / 4;
    if (leap) leapDays -= 1;
    const std::uint32_t result = dt.seconds + 60u * dt.minutes + 3600u * dt.hours + SecondsPerDay * days +
                                 31536000u * year + SecondsPerDay * leapDays;
    return static_cast<TimeStamp>(result);
}

// The result is in calendar form, so PackTime can take it only after 1970, 1 and 1 are subtracted
// from year, month and day.
DATETIME UnpackTime(TimeStamp stamp) {
    std::int64_t rest = stamp;
    std::uint32_t y = 0;
    for (;;) {
        const std::int64_t yearLength = (IsLeap(y) ? 366 : 365) * std::int64_t{SecondsPerDay};
        if (rest < yearLength) break;
        rest -= yearLength;
        ++y;
    }
    const bool leap = IsLeap(y);
    std::uint32_t m = 0;
    // Stopping at 11 leaves December the remainder, which is under 31 days because whole years are
    // gone already.
    while (m < 11 && rest >= std::int64_t{SecondsPerDay} * DaysInMonth(m, leap)) {
        rest -= std::int64_t{SecondsPerDay} * DaysInMonth(m, leap);
        ++m;
    }
    DATETIME dt;
    const std::int64_t d = rest / SecondsPerDay;
    const std::int64_t r = rest % SecondsPerDay;
    dt.year = static_cast<std::uint16_t>(1970 + y);
    dt.month = static_cast<std::uint8_t>(m + 1);
    dt.day = static_cast<std::uint8_t>(d + 1);
    dt.hours = static_cast<std::uint8_t>(r / 3600);
    dt.minutes = static_cast<std::uint8_t>((r % 3600) / 60);
    dt.seconds = static_cast<std::uint8_t>(r % 60);
    return dt;
}

std::uint16_t MonthNumber(std::string_view text) {
    // Read for every log line: the three letters folded and packed into one
    // number, against the packed names.
    if (text.size() != 3) return 0;
    constexpr auto pack = [](char a, char b, char c) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(AsciiUpper(a))) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(AsciiUpper(b))) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(AsciiUpper(c)));
    };
    static constexpr std::array<std::uint32_t, 12> Names = [pack] {
        std::array<std::uint32_t, 12> names{};
        for (std::size_t i = 0; i < names.size(); ++i)
            names[i] = pack(MonthNames[i][0], MonthNames[i][1], MonthNames[i][2]);
        return names;
    }();
    const std::uint32_t key = pack(text[0], text[1], text[2]);
    for (std::size_t i = 0; i < Names.size(); ++i)
        if (key == Names[i]) return static_cast<std::uint16_t>(i + 1);
    return 0;
}

// The text is a copy that each TakeWord call shortens by its first word, so flag, day, month and
// time must be taken in this order.
TimeStamp ParseLogTime(ShortString text) {
    if (text.empty()) return 0;
    const char first = text.At(1);
    if (first != ' ' && !(first >= '0' && first <= '9')) TakeWord(text);  // the line's flag
    const auto day = static_cast<std::uint8_t>(NumberOr(TakeWord(text), 0) & 0xFF);
    const std::uint16_t month = MonthNumber(TakeWord(text));
    // A line without a month or day has no meaningful stamp.
    if (month == 0 || day == 0) return 0;
    std::uint16_t year = Today.Year;
    // A December line read in January is taken to be from the year before: with Today at January
    // 2024, 31 Dec is dated 2023. Other months get Today's year unchanged.
    if (month == 12 && Today.Month == 1) year = static_cast<std::uint16_t>(year - 1);
    DATETIME dt;
    dt.year = static_cast<std::uint16_t>(year - 1970);
    dt.month = static_cast<std::uint8_t>(month - 1);
    dt.day = static_cast<std::uint8_t>(day - 1);
    const ShortString t = TakeWord(text);
    // Positions count from 1, so 12:34:56 gives 12, 34 and 56; the separators at 3 and 6 are not
    // checked.
    dt.hours = static_cast<std::uint8_t>(NumberOr(t.Copy(1, 2), 0) & 0xFF);
    dt.minutes = static_cast<std::uint8_t>(NumberOr(t.Copy(4, 2), 0) & 0xFF);
    dt.seconds = static_cast<std::uint8_t>(NumberOr(t.Copy(7, 2), 0) & 0xFF);
    return PackTime(dt);
}

ShortString StampText(TimeStamp stamp) {
    const DATETIME dt = UnpackTime(stamp);
    // Day 0 was a Thursday, where DayNames starts: stamp 345600 is day 4, a Monday.
    std::int32_t weekday = (stamp / static_cast<std::int32_t>(SecondsPerDay)) % 7;
    if (weekday < 0) weekday += 7;  // stamps before 1970 are not expected; stay inside the table
    const std::size_t month = dt.month >= 1 && dt.month <= 12 ? dt.month : 1;
    ShortString out(DayNames[static_cast<std::size_t>(weekday)]);
    out += ", ";
    out += ZeroPad(dt.day, 2);
    out += ". ";
    out += MonthNames[month - 1];
    out += ' ';
    out += ZeroPad(dt.hours, 2);
    out += ':';
    out += ZeroPad(dt.minutes, 2);
    return out;
}

}  // namespace support
