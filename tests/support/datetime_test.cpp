/*
 * Checks the conversion between 32-bit time stamps and calendar fields, the reading of month names
 * and log line heads, and the text form of a stamp. UnpackTime is compared with std::chrono, and
 * PackTime must then turn its result back into the same stamp. Log lines carry no year, so
 * ParseLogTime depends on the global support::Today; tests that need a given date set it through
 * TodayScope, which restores the old value on leaving the scope.
 */
#include "support/datetime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

using support::DATETIME;
using support::TimeStamp;

namespace {

// Sets Today for one test and puts it back afterwards.
class TodayScope {
public:
    TodayScope(std::uint16_t year, std::uint16_t month) : saved_(support::Today) {
        support::Today.Year = year;
        support::Today.Month = month;
    }
    ~TodayScope() { support::Today = saved_; }

private:
    support::TodayDate saved_;
};

// UnpackTime yields calendar values, while PackTime wants the year counted from 1970 and month and
// day from 0. For example, 7 January 1997 becomes 27, 0, 6.
DATETIME Relative(DATETIME dt) {
    dt.year = static_cast<std::uint16_t>(dt.year - 1970);
    dt.month = static_cast<std::uint8_t>(dt.month - 1);
    dt.day = static_cast<std::uint8_t>(dt.day - 1);
    return dt;
}

// UnpackTime against the standard calendar (the same as ours from 1970 to
// 2038) and PackTime as its inverse.
void CheckStamp(TimeStamp s) {
    const DATETIME dt = support::UnpackTime(s);
    using namespace std::chrono;
    const sys_seconds t{seconds{s}};
    // Rounding down to whole days leaves t - day as the time within that day.
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> hms{t - day};
    // A failed ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop at the first bad stamp instead of reporting thousands.
    ASSERT_EQ(dt.year, static_cast<int>(ymd.year())) << s;
    ASSERT_EQ(dt.month, static_cast<unsigned>(ymd.month())) << s;
    ASSERT_EQ(dt.day, static_cast<unsigned>(ymd.day())) << s;
    ASSERT_EQ(dt.hours, hms.hours().count()) << s;
    ASSERT_EQ(dt.minutes, hms.minutes().count()) << s;
    ASSERT_EQ(dt.seconds, hms.seconds().count()) << s;
    ASSERT_EQ(support::PackTime(Relative(dt)), s);
}

}  // namespace

TEST(PackTime, RoundTripsAtEveryDayBoundaryAndOnASample) {
    // The largest 32-bit stamp, kept in 64 bits so that Last + 1 and the day products cannot
    // overflow.
    constexpr std::int64_t Last = 2147483647;
    for (std::int64_t day = 0; day * 86400 <= Last + 1; ++day) {
        for (std::int64_t delta : {-1, 0, 1}) {
            const std::int64_t s = day * 86400 + delta;
            // Drops the second before 1970 that day 0 with delta -1 would give.
            if (s < 0 || s > Last) continue;
            ASSERT_NO_FATAL_FAILURE(CheckStamp(static_cast<TimeStamp>(s)));
        }
    }
    // The last day is cut off at 03:14:07, away from any midnight, so the loop does not reach this
    // stamp.
    ASSERT_NO_FATAL_FAILURE(CheckStamp(static_cast<TimeStamp>(Last)));
    // A fixed seed makes a failing sample repeatable.
    std::mt19937 rng(20261220);
    std::uniform_int_distribution<std::int32_t> any(0, 2147483647);
    for (int i = 0; i < 200000; ++i) ASSERT_NO_FATAL_FAILURE(CheckStamp(any(rng)));
}

TEST(UnpackTime, YearAndMonthEnds) {
    struct Case {
        TimeStamp stamp;
        int year, month, day, hours, minutes, seconds;
    };
    // The rows around 29 February 2000 matter because a century year is a leap year only when 400
    // divides it.
    const Case cases[] = {
        {0, 1970, 1, 1, 0, 0, 0},
        {852033605, 1996, 12, 31, 12, 0, 5},
        {852120005, 1997, 1, 1, 12, 0, 5},
        {951782399, 2000, 2, 28, 23, 59, 59},
        {951782400, 2000, 2, 29, 0, 0, 0},
        {951868800, 2000, 3, 1, 0, 0, 0},
        {2147483647, 2038, 1, 19, 3, 14, 7},
    };
    for (const Case& c : cases) {
        const DATETIME dt = support::UnpackTime(c.stamp);
        EXPECT_EQ(dt.year, c.year) << c.stamp;
        EXPECT_EQ(dt.month, c.month) << c.stamp;
        EXPECT_EQ(dt.day, c.day) << c.stamp;
        EXPECT_EQ(dt.hours, c.hours) << c.stamp;
        EXPECT_EQ(dt.minutes, c.minutes) << c.stamp;
        EXPECT_EQ(dt.seconds, c.seconds) << c.stamp;
    }
}

TEST(MonthNumber, ThreeLettersAnyCase) {
    EXPECT_EQ(support::MonthNumber("Jan"), 1);
    EXPECT_EQ(support::MonthNumber("jan"), 1);
    EXPECT_EQ(support::MonthNumber("JAN"), 1);
    EXPECT_EQ(support::MonthNumber("dEc"), 12);
    EXPECT_EQ(support::MonthNumber("Sep"), 9);
    EXPECT_EQ(support::MonthNumber(""), 0);
    // The whole text must be the three letters; a longer name is not cut down to fit.
    EXPECT_EQ(support::MonthNumber("January"), 0);
    EXPECT_EQ(support::MonthNumber("Jan."), 0);
    EXPECT_EQ(support::MonthNumber("Ja"), 0);
    // Only a-z fold: a byte that differs from a letter in a bit other than 0x20 is no letter.
    EXPECT_EQ(support::MonthNumber("J\xC1N"), 0);
    // 0xC1 and 0x01 share their low five bits with 'A' (0x41), so a fold that compared just those
    // bits would wrongly accept both.
    EXPECT_EQ(support::MonthNumber("J\x01N"), 0);
}

TEST(ParseLogTime, LineHeads) {
    struct Case {
        const char* line;
        std::uint16_t year, month;  // Today
        TimeStamp want;
    };
    // First row: 1 January 1997 starts at 852076800; six days add 518400 and 12:34:56 adds 45296,
    // giving 852640496. December falls in the previous year only when Today is in January, so the
    // same line read in February lands 365 days later. 31 Nov is not refused but runs on into 1
    // December. Lines without a usable day or month give 0.
    const Case cases[] = {
        {"+ 07 Jan 12:34:56 XEN  Mailing 2:240/1 (Sample System)", 1997, 5, 852640496},
        {"07 Jan 12:34:56 XEN  Mailing", 1997, 5, 852640496},
        {" 07 Jan 12:34:56", 1997, 5, 852640496},  // a blank flag column is not a word
        {"31 Dec 23:59:59", 1997, 1, 852076799},
        {"31 Dec 23:59:59", 1997, 2, 852076799 + 365 * 86400},
        {"31 Nov 23:59:59", 1997, 1, 881020799},  // only December steps back a year
        {"29 Feb 10:11:12", 2000, 7, 951819072},
        {"01 mar 00:00:00", 1997, 3, 857174400},
        {"01 Jan 1:2:3", 1970, 6, 0},
        {"01 Jan 00:00", 1970, 6, 0},
        {"01 Jan", 1970, 6, 0},
        {"", 1997, 1, 0},
        {"+ 07 Foo 12:34:56", 1997, 1, 0},
        {"+ 00 Jan 12:34:56", 1997, 1, 0},
        {"+ xx Jan 12:34:56", 1997, 1, 0},
        {"+ 256 Jan 12:34:56", 1997, 1, 0},  // the day is cut to 8 bits: 0
        {"01 Jan 00:00:5", 1970, 6, 5},      // a short last field is read as it stands
        {"01 Jan 00:00:05", 1970, 6, 5},
        {"01 Jan 00x01y02", 1970, 6, 62},  // the separators are not looked at
    };
    for (const Case& c : cases) {
        // Built anew for each row, so one row's date cannot leak into the next.
        TodayScope today(c.year, c.month);
        EXPECT_EQ(support::ParseLogTime(c.line), c.want) << c.line;
    }
}

TEST(ParseLogTime, LeavesTheCallersTextAlone) {
    TodayScope today(1997, 5);
    const support::ShortString line("+ 07 Jan 12:34:56 XEN  Mailing");
    (void)support::ParseLogTime(line);
    EXPECT_EQ(line, "+ 07 Jan 12:34:56 XEN  Mailing");
}

TEST(StampText, EighteenCharacters) {
    struct Case {
        TimeStamp stamp;
        const char* want;
    };
    // The text has neither year nor seconds: 852033605 is 12:00:05 and shows as 12:00.
    const Case cases[] = {
        {0, "Thu, 01. Jan 00:00"},         {951819072, "Tue, 29. Feb 10:11"}, {857174400, "Sat, 01. Mar 00:00"},
        {852033605, "Tue, 31. Dec 12:00"}, {852120005, "Wed, 01. Jan 12:00"}, {2147483647, "Tue, 19. Jan 03:14"},
    };
    for (const Case& c : cases) {
        const support::ShortString text = support::StampText(c.stamp);
        EXPECT_EQ(text, c.want) << c.stamp;
        EXPECT_EQ(text.size(), 18u);
    }
    EXPECT_EQ(support::StampText(-1).size(), 18u);  // outside the range, but stays inside the tables
}

TEST(ReadToday, TakesTheLocalDate) {
    // Zeros fail all the lower bounds below, so the test passes only if ReadToday really writes
    // both fields. The scope also puts the earlier date back.
    TodayScope keep(0, 0);
    support::ReadToday();
    EXPECT_GE(support::Today.Year, 2020);
    EXPECT_GE(support::Today.Month, 1);
    EXPECT_LE(support::Today.Month, 12);
}
