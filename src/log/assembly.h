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

// A line start in a file's text where its walk stood between calls with
// nothing made before it depending on where the text ends: a walk started
// there with this line number and run-wide state, on this text or a longer
// one, goes on exactly as the walk from the file's start, and the counters
// (and the number of call attempts collected) are those of the model there.
// Use: how the walk used the file's start state before it (where none of
// what it read before setting differs, the model before the point is the
// same for another start state). Valid is false where no such point is
// known.
struct ResumePoint {
    bool Valid = false;
    std::int32_t Pos = 0;
    std::uint32_t Line = 0;
    RunWideState Run;
    RunWideUse Use;
    std::uint32_t Sessions = 0;
    std::uint32_t Apps = 0;
    std::uint32_t DialCount = 0;
    std::uint32_t Failed = 0;
    std::size_t Dials = 0;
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
// of about stepBytes (it may throw to end the walk). resume, when given,
// gets the last resume point the walk passed: its last stepBytes are walked a
// call at a time to find it.
void AssembleAgainst(const char* text, std::int32_t size, LogFileRec& entry, RunWideState& run, RunWideUse& use,
                     bool setsPrevLineStart, std::vector<DialAttempt>* dials = nullptr,
                     const std::function<void()>* between = nullptr, std::int32_t stepBytes = 4 << 20,
                     ResumePoint* resume = nullptr);

}  // namespace logmodel
