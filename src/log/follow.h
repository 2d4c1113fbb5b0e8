// Following the loaded logs while the program runs. The lines a log gains
// are read and assembled so that the model stays what a fresh start on the
// files as they are now would give: the grown file is walked again from the
// last point where its walk stood between calls with nothing depending on
// where the text ended (the first time, the one the load's assembly found),
// and so are the files after it whose starting state changed (assembled
// again, whole, where their walk had read what changed before that point).
// A log that was replaced or cut short at its path (rotation) is read from
// its start as if it were appended to what was read before, so that what
// was loaded stays.
//
// Only whole lines are taken: the bytes after a file's last CR LF wait until
// their line is complete. Nothing here runs on its own; Check reads what
// came, when the caller asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "log/assembly.h"
#include "log/loader.h"
#include "log/parallel.h"
#include "log/records.h"
#include "log/runwide.h"
#include "support/memory.h"

namespace logmodel {

// One file of the run, in run order, as the load phase left it.
struct FollowSource {
    LogFileRec* Entry = nullptr;
    std::string Path;        // the path it was read from
    bool Assembled = false;  // it had text and was added to the load's assembly
    bool Follow = false;     // a plain regular file, read whole: watched for growth
    // Its call attempts as loaded, when the follower is to keep them (see
    // Follower's collectDials).
    std::vector<DialAttempt> Dials;
};

// For LoadFillBlock while logs that are to be followed are read: each text
// gets address space after it (an eighth of its size, at least 1 MiB; no
// memory until written), so that what it gains goes where it stands rather
// than into a copy of the whole text.
void FollowFillBlock(std::size_t size, support::Block& block);

// Whether the loaded path is a log that can grow: a regular file whose
// bytes are the text as loaded (not packed) and that was not cut.
bool CanFollow(std::string_view path, const LoadOutcome& outcome);

class Follower {
public:
    // files: every file of the run in order; starts and resumes: the load
    // assembly's StartStates and ResumePoints (one per Assembled file; with
    // no resume point, a file's first growth walks it from its start); the
    // run-wide state after the load is RunWide. threads and pieceBytes as for
    // ParallelAssembly. With collectDials, each file's call attempts are kept
    // up to date too.
    Follower(std::vector<FollowSource> files, const std::vector<RunWideState>& starts, int threads,
             std::int32_t pieceBytes = DefaultPieceBytes, bool collectDials = false,
             const std::vector<ResumePoint>& resumes = {});
    Follower(const Follower&) = delete;
    Follower& operator=(const Follower&) = delete;
    // The entries it assembled again refer to text it holds: they are
    // cleared.
    ~Follower();

    // Paths of the followed files (for a watcher).
    std::vector<std::string> Paths() const;

    // Looks at every followed file once: takes the whole lines it gained,
    // and after a rotation the file now at the path. Returns true when any
    // entry changed (its sessions and counters may all be new: pointers
    // into the old ones are no longer valid). RunWide is the state after
    // the last file afterwards.
    bool Check();

    // The entry of file number file (from 0, in run order).
    const LogFileRec* Entry(std::size_t file) const;

    // The call attempts of file number file (from 0, in run order), in log
    // order, when they are collected.
    const std::vector<DialAttempt>& Dials(std::size_t file) const;

    // One line for each file that grew past the largest text ("program:
    // PATH: ..."), for standard error once the screen is given back.
    std::vector<std::string> Notices(std::string_view program) const;

private:
    struct File;
    std::vector<std::unique_ptr<File>> files_;
    int threads_;
    std::int32_t pieceBytes_;
    bool collectDials_;

    bool Read(File& file);
    void Assemble(File& file, const RunWideState& start);
    void Extend(File& file);
};

}  // namespace logmodel
