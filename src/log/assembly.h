// Session assembly: one pass over a loaded log text that cuts it into
// sessions and counts the call attempts, plus the one call that loads a path
// into a file-table entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "log/loader.h"
#include "log/records.h"
#include "support/fidoaddr.h"
#include "support/short_string.h"

namespace logmodel {

// State that belongs to the whole run, not to one file: the name and address
// of the most recent "Mailing" line and the texts of the last transfer start
// lines. Files are assembled in command-line order against it.
struct RunWideState {
    support::ShortString MailingName;
    support::FidoAddr MailingAddress{};
    support::ShortString PendingSendLine;
    support::ShortString PendingRecvLine;
};
extern RunWideState RunWide;

// Back to the state before the first file (for tests and the fuzzer).
void ResetRunWide();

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

// How one file's assembly used the run-wide state: which parts it set, and
// which it read before setting them (those come from the files before it).
struct RunWideUse {
    bool MailingSet = false;
    bool MailingInherited = false;
    bool SendSet = false;
    bool SendInherited = false;
    bool RecvSet = false;
    bool RecvInherited = false;
};

// Threads the assembly uses: the cores this process may run on, at most 16.
int AssemblyThreads();

// Assembles the files of one run on several threads: each file is cut into
// pieces of whole lines that are walked side by side and joined where their
// walks meet, and the files go side by side too. Each file is assembled
// against the run-wide state at construction; Finish then settles that
// state in the order the files were added and assembles again the rare file
// that read a part of it that a file before it had changed, so that every
// record is exactly what assembling the files one after another gives. With
// one thread, Add assembles at once on the calling thread, as
// AssembleSessions does.
class ParallelAssembly {
public:
    // pieceBytes: about the text a piece covers (tests make it small).
    explicit ParallelAssembly(int threads, std::int32_t pieceBytes = 4 << 20);
    ParallelAssembly(const ParallelAssembly&) = delete;
    ParallelAssembly& operator=(const ParallelAssembly&) = delete;
    // Stops the work that is left (when Finish was not reached) and waits for
    // the threads.
    ~ParallelAssembly();

    // Starts assembling entry's loaded text (Buffer, BufferSize) into entry.
    void Add(LogFileRec& entry);
    // Waits until every file is assembled, helping on the calling thread, and
    // settles the run-wide state into RunWide. An exception thrown on any
    // thread (run-time error, memory exhausted) is thrown again here.
    void Finish();
    // The run-wide state each added file started from, in the order added
    // (complete once Finish returned): what a file assembled again later is
    // assembled against.
    const std::vector<RunWideState>& StartStates() const;

private:
    struct Pool;
    std::unique_ptr<Pool> pool_;
};

// Walks text[0, size) once and fills entry's Sessions, SessionCount,
// LineCount, AppCount, DialCount and FailedDials (entry's earlier sessions and
// counters are replaced). The text must stay alive as long as entry's
// sessions are used; Buffer and BufferSize are not touched.
// dials, when given, gets every call attempt appended in log order (the
// parallel assembly does not collect them).
void AssembleSessions(const char* text, std::int32_t size, LogFileRec& entry,
                      std::vector<DialAttempt>* dials = nullptr);

// Loads path whole and, when that gave any bytes, assembles it into entry and
// fills it as the load phase does: FileName (file-name part of the path, upper
// case, cut to 12), Buffer/BufferSize (owned by entry), the counters, ShowApps
// off and list position 0, 1, 1. Returns false (entry cleared) when the file
// could not be read or was empty.
// outcome, when given, says what the load found (see LoadFile); dials, when
// given, gets the file's call attempts (see AssembleSessions).
bool LoadLogFile(const support::ShortString& path, LogFileRec& entry, LoadOutcome* outcome = nullptr,
                 std::vector<DialAttempt>* dials = nullptr);

// The same without the assembly: the text is loaded and entry filled as
// LoadLogFile does, with no sessions and zero counters yet.
bool ReadLogFile(const support::ShortString& path, LogFileRec& entry, LoadOutcome* outcome = nullptr);

// The same over bytes in memory (copied into entry, which then owns them);
// name is what FileName is made of. Used by tests and the fuzzer. An empty
// text leaves entry cleared and returns false.
bool LoadLogText(std::string_view bytes, const support::ShortString& path, LogFileRec& entry,
                 std::vector<DialAttempt>* dials = nullptr);

}  // namespace logmodel
