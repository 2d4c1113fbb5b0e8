// quillog-report --follow: after the first records, the named logs are
// followed as they grow or are rotated, and each session's record is written
// once the session is finished, each call attempt's once its outcome is
// known, as JSON Lines flushed line by line.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "log/follow.h"
#include "log/records.h"

namespace reporttool {

// One named file as the first records left it.
struct ReportedLog {
    int Index = 0;  // its number in the records
    logmodel::FollowSource Source;
};

// A session counts as finished once something follows its text in the log:
// a session that runs to the end of what was read may still gain lines.
bool SessionFinished(const logmodel::LogFileRec& entry, const logmodel::SessionRec& session);

// The leading sessions of entry that are finished, and the leading call
// attempts whose outcome is known (one that connected, or one that a later
// attempt or session follows).
std::size_t FinishedSessions(const logmodel::LogFileRec& entry);
std::size_t SettledDials(const logmodel::LogFileRec& entry, const std::vector<logmodel::DialAttempt>& dials);

// What the load's assemblies told of the files they assembled, in order:
// the start states and resume points logmodel::Follower takes.
struct FollowStates {
    std::vector<logmodel::RunWideState> Starts;
    std::vector<logmodel::ResumePoint> Resumes;
};

// Follows logs (every named file in order; states of the load as for
// logmodel::Follower) until SIGINT or SIGTERM, writing the records that came
// due and calling flush after each. Returns 0. Without a file that can be
// followed it returns at once with -1.
int FollowReport(std::vector<ReportedLog> logs, const FollowStates& states, int threads,
                 const std::function<void(std::string_view)>& write, const std::function<void()>& flush);

}  // namespace reporttool
