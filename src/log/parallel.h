// Session assembly on several threads: the files of one run cut into pieces
// that are walked side by side, joined, and settled against the run-wide
// state so that the outcome is exactly that of one walk after another.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "log/assembly.h"
#include "log/records.h"
#include "log/runwide.h"

namespace logmodel {

// Threads the assembly uses: the cores this process may run on, at most 16.
int AssemblyThreads();

// About the text one piece of a file covers.
inline constexpr std::int32_t DefaultPieceBytes = 4 << 20;

// Assembles the files of one run on several threads: each file is cut into
// pieces of whole lines that are walked side by side and joined where their
// walks meet, and the files go side by side too. Each file is assembled
// against the run-wide state at construction; Finish then settles that
// state in the order the files were added and assembles again the rare file
// that read a part of it that a file before it had changed, so that every
// record is exactly what assembling the files one after another gives. With
// one thread, Add assembles at once on the calling thread, as
// AssembleSessions does. Dials, when given to Add, gets the file's call
// attempts in log order by Finish, as AssembleSessions gives them.
class ParallelAssembly {
public:
    // pieceBytes: about the text a piece covers (tests make it small).
    explicit ParallelAssembly(int threads, std::int32_t pieceBytes = DefaultPieceBytes);
    ParallelAssembly(const ParallelAssembly&) = delete;
    ParallelAssembly& operator=(const ParallelAssembly&) = delete;
    // Stops the work that is left (when Finish was not reached) and waits for
    // the threads.
    ~ParallelAssembly();

    // The break prompt during the work: pending says (and takes) whether a
    // break was asked for; offer shows the prompt and throws out of Finish
    // (or Add, with one thread) when it is confirmed. While it shows, the
    // walks wait. Asked at least every 50 ms on the thread in Finish.
    void OfferBreakWith(bool (*pending)(), void (*offer)());

    // Starts assembling entry's loaded text (Buffer, BufferSize) into entry.
    void Add(LogFileRec& entry, std::vector<DialAttempt>* dials = nullptr);
    // Waits until every file is assembled, helping on the calling thread, and
    // settles the run-wide state into RunWide. An exception thrown on any
    // thread (run-time error, memory exhausted) is thrown again here.
    void Finish();
    // The run-wide state each added file started from, in the order added
    // (complete once Finish returned): what a file assembled again later is
    // assembled against.
    const std::vector<RunWideState>& StartStates() const;
    // For each added file, in the order added (complete once Finish
    // returned), the last resume point of its walk that it knows, against
    // the file's true start: a follower of the file walks on from there
    // when the file grows, keeping the model before it.
    const std::vector<ResumePoint>& ResumePoints() const;

private:
    struct Pool;
    std::unique_ptr<Pool> pool_;
};

}  // namespace logmodel
