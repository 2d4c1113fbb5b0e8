// Session assembly: the state machine that walks a loaded log text line by
// line, cuts it into sessions and counts the call attempts.
#pragma once

#include <cstdint>
#include <climits>
#include <string>
#include <vector>

#include "log/runwide.h"
#include "log/records.h"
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

// --- pieces of a walk, for the parallel assembly ------------------------------

// One call handled by the main walk: where it started and where the walk
// went on, the file counters before it, and how it used the run-wide state.
struct Episode {
    std::int32_t StartPos;
    std::int32_t ResumePos;
    std::uint32_t SessionsBefore;
    std::uint32_t DialsBefore;
    std::uint32_t FailedBefore;
    std::uint32_t AppsBefore;
    RunWideUse Use;
};

// Where a walk starts and stops: it starts at a line start with that line's
// number, in the main walk, and stops when the main walk reaches stopAt or
// beyond. Line marks are kept for the lines before markEnd. With episodes
// given, each call is noted there with its own use of the run-wide state.
struct WalkRange {
    std::int32_t Start = 0;
    std::uint32_t StartLine = 0;
    std::int32_t StopAt = INT32_MAX;
    std::int32_t MarkEnd = INT32_MAX;
    std::vector<Episode>* Episodes = nullptr;
    bool SetsPrevLineStart = false;  // the line cursor's global, for the one walk of a file only
};

// Where a walk stopped and the number of its line.
struct WalkEnd {
    std::int32_t StoppedAt = 0;
    std::uint32_t StopLine = 0;
};

// One walk over range of text into entry (its sessions appended, its line
// marks replaced), against run, noting in use how it used run.
WalkEnd WalkSessions(const char* text, std::int32_t size, LogFileRec& entry, FileStorage& storage,
                     RunWideState& run, RunWideUse& use, const WalkRange& range,
                     std::vector<DialAttempt>* dials = nullptr);

// The one walk of a whole file against run, entry's model cleared first.
// setsPrevLineStart: the walk leaves the line cursor's PrevLineStart as the
// one-thread load does.
void AssembleAgainst(const char* text, std::int32_t size, LogFileRec& entry, RunWideState& run, RunWideUse& use,
                     bool setsPrevLineStart, std::vector<DialAttempt>* dials = nullptr);

}  // namespace logmodel
