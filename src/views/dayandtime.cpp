/*
 * Parses what the user typed as a moment in the log, either a time alone or a day and month with
 * an optional time. The helpers share one position that moves through the text, and each takes up
 * where the last one stopped. A time alone borrows its date from the caller's time stamp, while a
 * day and month get their year from today's date. The result is written only once the whole input
 * has been accepted.
 */
#include "views/dayandtime.h"

#include <string_view>

namespace views {

namespace {

// Reads a number of minDigits to maxDigits digits at at.
bool Number(std::string_view text, std::size_t& at, std::size_t minDigits, std::size_t maxDigits, int& value) {
    // Digits past maxDigits stay unread for the next check to refuse: "123 Jan" leaves the "3"
    // where a blank must follow.
    std::size_t digits = 0;
    value = 0;
    while (at < text.size() && digits < maxDigits && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at] - '0');
        ++at;
        ++digits;
    }
    return digits >= minDigits;
}

void Blanks(std::string_view text, std::size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
}

// HH:MM or HH:MM:SS.
bool TimeOfDay(std::string_view text, std::size_t& at, int& hours, int& minutes, int& seconds) {
    seconds = 0;
    if (!Number(text, at, 1, 2, hours) || at >= text.size() || text[at] != ':') return false;
    ++at;
    if (!Number(text, at, 2, 2, minutes)) return false;
    if (at < text.size() && text[at] == ':') {
        ++at;
        if (!Number(text, at, 2, 2, seconds)) return false;
    }
    // Number limits only the digit count, so values such as 24:00 or 10:75 are refused here.
    return hours <= 23 && minutes <= 59 && seconds <= 59;
}

bool IsLeap(int year) { return year % 4 == 0; }

}  // namespace

bool ParseDayAndTime(const support::ShortString& input, support::TimeStamp dayOf, support::TimeStamp& out) {
    const std::string_view text = input.View();
    std::size_t at = 0;
    Blanks(text, at);
    int year = 0;
    int month = 0;
    int day = 0;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;

    // A time alone has its colon within the first three characters.
    const std::size_t colon = text.find(':', at);
    // "9:05" has its colon at offset 1 and is a time alone; in "5 Mar 9:05" it is at offset 7, so
    // the day is read first.
    const bool timeAlone = colon != std::string_view::npos && colon - at <= 2;
    if (timeAlone) {
        // A negative dayOf means there is no day to borrow, so a time alone is refused.
        if (dayOf < 0 || !TimeOfDay(text, at, hours, minutes, seconds)) return false;
        const support::DATETIME date = support::UnpackTime(dayOf);
        year = date.year;
        month = date.month;
        day = date.day;
    } else {
        if (!Number(text, at, 1, 2, day)) return false;
        const std::size_t dayEnd = at;
        Blanks(text, at);
        // At least one blank must part day and month, and substr needs three characters left for
        // the name.
        if (at == dayEnd || at + 3 > text.size()) return false;
        month = support::MonthNumber(text.substr(at, 3));
        if (month == 0) return false;
        at += 3;
        year = support::Today.Year;
        // In January a December day is taken as last month's, not as one eleven months ahead.
        if (month == 12 && support::Today.Month == 1) --year;
        const int days = support::MonthDays[static_cast<std::size_t>(month - 1)] + (month == 2 && IsLeap(year) ? 1 : 0);
        if (day < 1 || day > days) return false;
        const std::size_t monthEnd = at;
        Blanks(text, at);
        if (at < text.size()) {
            // The time may be left out, which keeps it at 00:00:00, but if present it needs a
            // blank after the month.
            if (at == monthEnd || !TimeOfDay(text, at, hours, minutes, seconds)) return false;
        }
    }
    Blanks(text, at);
    // Trailing text is refused, and so are years below 1970, which would wrap in the unsigned
    // subtraction below.
    if (at != text.size() || year < 1970) return false;

    // PackTime is given years since 1970 and months and days from 0: 5 Mar 2024 becomes 54, 2, 4.
    support::DATETIME relative;
    relative.year = static_cast<std::uint16_t>(year - 1970);
    relative.month = static_cast<std::uint8_t>(month - 1);
    relative.day = static_cast<std::uint8_t>(day - 1);
    relative.hours = static_cast<std::uint8_t>(hours);
    relative.minutes = static_cast<std::uint8_t>(minutes);
    relative.seconds = static_cast<std::uint8_t>(seconds);
    out = support::PackTime(relative);
    return true;
}

}  // namespace views
