// Time stamps: signed 32-bit seconds since 1 January 1970 00:00:00 local time,
// every fourth year a leap year. The log's "07 Jan 12:34:56" line heads carry
// no year; it comes from the date read once at start-up (Today).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "support/short_string.h"

namespace support {

using TimeStamp = std::int32_t;

// Broken-down date and time. In calendar form year is the calendar year,
// month 1-12, day 1-31; in relative form (what PackTime takes) year counts
// from 1970 and month and day count from 0.
struct DATETIME {
    std::uint8_t hours = 0;
    std::uint8_t minutes = 0;
    std::uint8_t seconds = 0;
    std::uint8_t hundredths = 0;
    std::uint8_t day = 0;
    std::uint8_t month = 0;
    std::uint16_t year = 0;
    std::int16_t timezone = 0;
    std::uint8_t weekday = 0;
};

struct TodayDate {
    std::uint16_t Year = 1970;
    std::uint16_t Month = 1;
};
// The date every log line is dated against; set by ReadToday (or directly).
extern TodayDate Today;

inline constexpr std::array<std::uint8_t, 12> MonthDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
inline constexpr std::array<std::string_view, 12> MonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
inline constexpr std::array<std::string_view, 7> DayNames{"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};

// Stores the local calendar year and month of the system clock in Today.
void ReadToday();

// dt in relative form -> stamp.
TimeStamp PackTime(DATETIME dt);
// stamp (0 or more) -> calendar form; hundredths, timezone and weekday stay 0.
DATETIME UnpackTime(TimeStamp stamp);

// 1-12 for a three-letter month name (a-z folded), 0 for anything else.
std::uint16_t MonthNumber(std::string_view text);

// Stamp of a log line's head ("+ 07 Jan 12:34:56 ..."; the flag is optional),
// the year taken from Today. 0 for an empty text, an unknown month or day 0.
TimeStamp ParseLogTime(ShortString text);

// "Thu, 01. Jan 00:00": always 18 characters.
ShortString StampText(TimeStamp stamp);

}  // namespace support
