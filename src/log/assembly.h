// Session assembly in one walk: a loaded log text cut into sessions, with
// its call attempts counted (the walk itself is log/sessionwalk.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "log/records.h"
#include "log/runwide.h"
#include "support/fidoaddr.h"
#include "support/short_string.h"

namespace logmodel {

// One outgoing call attempt (a "Mailing" line), as DialCount and FailedDials
// count them: Line is the number of lines before it (as a session's
// FirstLine), Start the stamp of that line, Name and Address what the line
// gave (MailingName, MailingAddress), Connected whether the wait for the
// outcome ended on "Connected at" (otherwise it is one of FailedDials).
struct DialAttempt {
    std::uint32_t Line = 0;
    std::int32_t Start = 0;
    std::string Name;  // (a std::string: a long log has millions of attempts)
    support::FidoAddr Address{};
    bool Connected = false;
};

// Walks text[0, size) once and fills entry's Sessions, SessionCount,
// LineCount, AppCount, DialCount and FailedDials (entry's earlier sessions and
// counters are replaced). The text must stay alive as long as entry's
// sessions are used; Buffer and BufferSize are not touched.
// dials, when given, gets every call attempt appended in log order.
void AssembleSessions(const char* text, std::int32_t size, LogFileRec& entry,
                      std::vector<DialAttempt>* dials = nullptr);

// The one walk of a whole file against run, entry's model cleared first.
// setsPrevLineStart: the walk leaves the line cursor's PrevLineStart as the
// one-thread load does. between, when given, is called after every stretch
// of about stepBytes (it may throw to end the walk).
void AssembleAgainst(const char* text, std::int32_t size, LogFileRec& entry, RunWideState& run, RunWideUse& use,
                     bool setsPrevLineStart, std::vector<DialAttempt>* dials = nullptr,
                     const std::function<void()>* between = nullptr, std::int32_t stepBytes = 4 << 20);

}  // namespace logmodel
