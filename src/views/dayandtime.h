// The go-to box's input: a day and an optional time in the log's own form.
#pragma once

#include "support/datetime.h"
#include "support/short_string.h"

namespace views {

// Reads "07 Jan", "07 Jan 14:30" or "07 Jan 14:30:15" (day of one or two
// digits, the month's three letters in any case), or a time alone ("14:30",
// "14:30:15") on the day of the stamp dayOf. The year is found as for a log
// line (Today's year; a December read in January is the year before).
// False, leaving out alone, for anything else: no such month or day (31 Feb,
// 29 Feb outside a leap year), hours past 23, minutes or seconds past 59,
// other letters or words, a time alone while dayOf is negative.
bool ParseDayAndTime(const support::ShortString& text, support::TimeStamp dayOf, support::TimeStamp& out);

}  // namespace views
