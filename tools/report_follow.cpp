/*
 * Goes on writing records after the first report, as the followed logs grow, until a stop signal
 * comes. Per log it keeps how many leading sessions and call attempts are done with; after each
 * change it counts again how many are due and writes the difference in log order. Between looks it
 * sleeps in ppoll, the one place where the stop signals get through to set the flag that ends the
 * loop.
 */
#include "report_follow.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <string>

#include "log/report.h"
#include "platform/filewatch.h"
#include "support/signals.h"

namespace reporttool {

using namespace logmodel;

namespace {

volatile sig_atomic_t StopRequested = 0;

support::SignalAnswer OnStop(int, siginfo_t*, void*) {
    StopRequested = 1;
    // The flag is all that is set here; the loop sees it once the interrupted ppoll returns.
    return support::SignalAnswer::Handled;
}

// SIGINT and SIGTERM end the follow: caught for as long as it runs, and let
// through only while it waits, so that no signal is lost between a look and
// the wait.
class StopSignals {
public:
    StopSignals() {
        // The flag is cleared and the signals blocked before the handlers go in, so a signal from
        // then on stays pending until the wait and is not wiped out by the reset.
        StopRequested = 0;
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &stops, &before_);
        waiting_ = before_;
        // Taken out even if the caller had them blocked, or the wait could not be interrupted.
        sigdelset(&waiting_, SIGINT);
        sigdelset(&waiting_, SIGTERM);
        support::AddSignalHandler(SIGINT, support::SignalOwner::Report, OnStop);
        support::AddSignalHandler(SIGTERM, support::SignalOwner::Report, OnStop);
    }
    ~StopSignals() {
        support::RemoveSignalHandler(SIGINT, support::SignalOwner::Report);
        support::RemoveSignalHandler(SIGTERM, support::SignalOwner::Report);
        ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // The mask to wait with.
    const sigset_t* Waiting() const { return &waiting_; }

private:
    sigset_t before_;
    sigset_t waiting_;
};

struct Progress {
    std::size_t Sessions = 0;  // leading sessions written as finished
    std::size_t Dials = 0;     // leading call attempts written as settled
};

}  // namespace

bool SessionFinished(const LogFileRec& entry, const SessionRec& session) {
    // Added in 64 bits so that a large offset cannot wrap. A text at 100 of length 50 is
    // unfinished in a buffer of 150 bytes (150 < 150 fails) and finished in one of 151.
    return std::int64_t{session.TextStart} + session.TextLength < entry.BufferSize;
}

std::size_t FinishedSessions(const LogFileRec& entry) {
    std::size_t done = 0;
    while (done < entry.Sessions.size() && SessionFinished(entry, entry.Sessions[done])) ++done;
    return done;
}

std::size_t SettledDials(const LogFileRec& entry, const std::vector<DialAttempt>& dials) {
    if (dials.empty()) return 0;
    const DialAttempt& last = dials.back();
    const bool followed = !entry.Sessions.empty() && entry.Sessions.back().FirstLine > last.Line;
    return last.Connected || followed ? dials.size() : dials.size() - 1;
}

int FollowReport(std::vector<ReportedLog> logs, const FollowStates& states, int threads,
                 const std::function<void(std::string_view)>& write, const std::function<void()>& flush) {
    bool any = false;
    std::vector<FollowSource> sources;
    std::vector<Progress> progress;
    for (ReportedLog& log : logs) {
        any = any || log.Source.Follow;
        const LogFileRec& entry = *log.Source.Entry;
        // Counted before the move below empties the source. A session that was still open in the
        // first report is not counted, so it is written again once finished.
        progress.push_back({FinishedSessions(entry), SettledDials(entry, log.Source.Dials)});
        sources.push_back(std::move(log.Source));
    }
    // Leaves before any signal handling is changed; RunReport then returns its usual exit status.
    if (!any) return -1;

    const StopSignals stop;
    Follower follower(std::move(sources), states.Starts, threads, DefaultPieceBytes, true, states.Resumes);
    platform::FileWatcher watcher(follower.Paths());
    std::string out;
    while (StopRequested == 0) {
        if (watcher.TakeChange() && follower.Check()) {
            // What came due, file by file, in log order (an attempt before
            // the session it opened).
            for (std::size_t f = 0; f < logs.size(); ++f) {
                const LogFileRec& entry = *follower.Entry(f);
                const std::vector<DialAttempt>& dials = follower.Dials(f);
                const std::size_t sessionsDue = FinishedSessions(entry);
                const std::size_t dialsDue = SettledDials(entry, dials);
                Progress& done = progress[f];
                while (done.Sessions < sessionsDue || done.Dials < dialsDue) {
                    out.clear();
                    const bool dialFirst =
                        done.Dials < dialsDue && (done.Sessions >= sessionsDue ||
                                                  dials[done.Dials].Line <= entry.Sessions[done.Sessions].FirstLine);
                    if (dialFirst) {
                        AppendDialRecord(out, logs[f].Index, dials[done.Dials++]);
                    } else {
                        // Counted up first because session numbers start at 1: after four written,
                        // the next is number 5 at index 4.
                        ++done.Sessions;
                        AppendSessionRecord(out, logs[f].Index, static_cast<std::uint32_t>(done.Sessions),
                                            entry.Sessions[done.Sessions - 1]);
                    }
                    write(out);
                    flush();
                }
            }
        }
        pollfd wait{watcher.Fd(), POLLIN, 0};
        const int limit = watcher.WaitLimit();
        // Milliseconds split for ppoll: 1500 becomes 1 s and 500000000 ns. A negative limit passes
        // no timeout, and without a descriptor only the limit or a signal ends the wait.
        timespec pause{limit / 1000, (limit % 1000) * 1000000L};
        ::ppoll(&wait, watcher.Fd() >= 0 ? 1 : 0, limit >= 0 ? &pause : nullptr, stop.Waiting());
    }
    flush();
    return 0;
}

}  // namespace reporttool
