// Session assembly on several threads.
//
// A file is cut into pieces of whole lines. Every piece is first walked on
// its own (its guess): from its first line as if no call were open there,
// against the run-wide state the run started with, its lines numbered from
// 0, stopping at the piece's end even inside a call. The true walk of the
// file then goes from piece to piece (a link task on whatever thread is free,
// which goes on through as many pieces as it can without waiting for a guess
// it could take) and takes as much of each guess as is sure to be what it
// would have made itself:
//
// - Between calls a walk depends on nothing but its line, the line's number
//   and the run-wide state (see SessionWalk). So where the true walk stands
//   between calls at a line where the guess stood between calls as well, the
//   two go on alike from there, except in what they make of the parts of the
//   run-wide state that the guess read before it set them; when those parts
//   are equal in both, the rest of the guess is true. Its line numbers are
//   short by the piece's first line, which the true walk knows, and are
//   shifted when taken.
// - Otherwise (the true walk is inside a call at the piece's start, or the
//   guess read a differing part), the true walk goes on through the piece
//   itself, and at every line where a call of its own ends it tries again
//   (waiting there for the guess if it is not there yet). If it reaches the
//   piece's end first, the guess is dropped. Inside a call it needs no guess,
//   so a session open to the end is walked without waiting for any.
// - The true walk that took the rest of a guess goes on as that guess's own
//   walk, stopped at the piece's end with its open call in hand.
//
// So a file's walk costs its guesses, side by side, plus what the true walk
// walks itself: nothing where the guesses were right, and at worst the whole
// file once, as one thread would, while the guesses run beside it. Line
// marks come from the guesses, which keep them at a finer step, so that
// once the piece's first line is known the file's are picked from them with
// a few lines read at most (in parallel as well). Pieces are cut as the
// work goes, small only near the end of all the text added. Files go side by
// side, each against the state the run started with; Finish joins them in the
// order they were added, settles the run-wide state from what each file set,
// and walks a file again, whole, in the rare case that it read a part of
// that state which a file before it changed.
#include "log/parallel.h"

#include <sched.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "log/assembly.h"
#include "log/keywords.h"
#include "log/runwide.h"
#include "log/sessionwalk.h"
#include "log/storage.h"

namespace logmodel {

int AssemblyThreads() {
    constexpr int MaxThreads = 16;
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int usable = CPU_COUNT(&allowed);
        if (usable > 0 && (cores <= 0 || usable < cores)) cores = usable;
    }
    return std::clamp(cores, 1, MaxThreads);
}

namespace {

using Clock = std::chrono::steady_clock;
// How often the thread in Finish looks for a break request.
constexpr auto BreakInterval = std::chrono::milliseconds(50);
// Whether this thread is the one in Finish, which must come back between
// tasks to look for a break request.
thread_local bool InFinish = false;
// The step of a guess's line marks: a fraction of the file's, so that
// moving them to the file's line numbers re-reads few lines.
constexpr std::uint32_t GuessMarkStep = 4;
static_assert(LineMarkStep % GuessMarkStep == 0);

}  // namespace

struct ParallelAssembly::Pool final : WalkHold {
    struct Piece {
        std::int32_t Start = 0;
        std::int32_t End = 0;
        // The guess and its calls; Later[e] is the use of the run-wide state
        // by its calls from e on together.
        LogFileRec Guess;
        std::vector<DialAttempt> Dials;  // the guess's call attempts, when the file's are asked for
        std::vector<Episode> Episodes;
        std::vector<RunWideUse> Later;
        std::unique_ptr<SessionWalk> Walk;
        bool Guessed = false;
        bool Linked = false;  // the true walk went through it
        // What the true walk found: the piece's first line, what it made in
        // the piece itself, and from which call on the guess is true (Taken
        // false: none of it).
        std::uint32_t FirstLine = 0;
        LogFileRec Own;
        bool OwnUsed = false;
        std::vector<DialAttempt> OwnDials;
        bool Taken = false;
        Episode TakenFrom;
        std::vector<std::int32_t> Marks;  // line marks with true numbers
        // Where the true walk stood between calls when it took the guess, the
        // run-wide state there (against the state the run started with) and
        // how it used that state before; Sure: no look-ahead before it reached
        // the end of the text, and text follows, so it is a resume point.
        bool ResumeSure = false;
        std::int32_t ResumePos = 0;
        std::uint32_t ResumeLine = 0;
        RunWideState ResumeRun;
        RunWideUse UseBefore;
    };
    struct Job {
        LogFileRec* Entry = nullptr;
        const char* Text = nullptr;
        std::int32_t Size = 0;
        // Cut as the work goes (under the lock); elements never move.
        std::deque<Piece> Pieces;
        std::int32_t CutAt = 0;  // where the next piece starts
        std::unique_ptr<SessionWalk> Truth;
        std::size_t NextLink = 0;  // the piece the true walk goes through next
        bool LinkQueued = false;
        // The true walk waits for the guess of the piece NextLink (the first
        // piece's always), and stopped inside it at the end of a call.
        bool LinkWaits = true;
        bool MidPiece = false;
        bool Walked = false;  // the true walk reached the end of the text
        RunWideState Run;     // the state the file ends with
        RunWideUse Use;       // how the file used the state it started from
        std::uint32_t Lines = 0;
        std::vector<DialAttempt>* Dials = nullptr;  // where the call attempts go, when asked for
        // Whether a walk that made a part of the model so far looked ahead to
        // the end of the text; the last resume point found by Join.
        bool LookedToEnd = false;
        ResumePoint Resume;
    };
    enum class Kind : std::uint8_t { Guess, Link, Marks };
    struct Task {
        Job* Of;
        Piece* Part;  // the piece of a guess or of its line marks
        Kind What;
    };

    int Threads = 1;
    std::int32_t PieceBytes = DefaultPieceBytes;
    bool (*BreakPending)() = nullptr;
    void (*OfferBreak)() = nullptr;
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<Job> Jobs;  // elements never move
    std::deque<Task> Tasks;
    std::size_t Outstanding = 0;  // tasks queued or running
    // Files with text not cut into pieces yet, in the order added, and how
    // much text that is in all.
    std::deque<Job*> Uncut;
    std::int64_t UncutBytes = 0;
    bool Stop = false;
    bool Paused = false;
    std::exception_ptr Error;
    RunWideState Start;
    std::vector<RunWideState> Starts;
    std::vector<ResumePoint> Resumes;
    std::vector<std::thread> Workers;

    // WalkHold: a paused walk waits here.
    bool Wait() override {
        std::unique_lock<std::mutex> lock(Lock);
        while (Paused && !Stop) Changed.wait(lock);
        return !Stop;
    }

    void Guess(Job& job, Piece& piece) {
        piece.Guess.Storage.reset(new FileStorage);
        piece.Walk.reset(new SessionWalk(job.Text, job.Size, piece.Start, 0, Start));
        SessionWalk& walk = *piece.Walk;
        walk.SetOutput(piece.Guess, *piece.Guess.Storage);
        walk.NoteEpisodes(&piece.Episodes);
        walk.CollectDials(job.Dials != nullptr ? &piece.Dials : nullptr);
        walk.HoldBy(this);
        // The line at a piece's end is the next piece's first; the last
        // piece also marks the empty line at the end of the text.
        // Marks at a finer step than the file's, so that moving them to the
        // file's numbering later steps over a few lines at most.
        walk.KeepMarks(piece.End < job.Size ? piece.End : INT32_MAX, GuessMarkStep);
        walk.Run(piece.End);
        walk.DropMarks();
        walk.NoteEpisodes(nullptr);
        piece.Later.assign(piece.Episodes.size() + 1, RunWideUse());
        for (std::size_t e = piece.Episodes.size(); e-- > 0;) {
            piece.Later[e] = piece.Episodes[e].Use;
            piece.Later[e].Merge(piece.Later[e + 1]);
        }
    }

    // Whether the guess of piece is true from its call e on, for a true walk
    // that stands between calls at pos with the run-wide state run.
    bool TrueFrom(const Piece& piece, std::size_t e, std::int32_t pos, const RunWideState& run) const {
        const bool standsThere = e == 0 || piece.Episodes[e - 1].ResumePos <= pos;
        return standsThere && !piece.Later[e].ReadPartDiffers(run, Start);
    }

    // The true walk, standing between calls at the line pos numbered line,
    // takes the guess of piece from its call e on and goes on as the guess's
    // walk, against the true state run.
    void TakeGuess(Job& job, Piece& piece, std::size_t e, RunWideState run, std::int32_t pos, std::uint32_t line) {
        const bool looked = job.LookedToEnd || (job.Truth && job.Truth->LookedToEnd());
        job.LookedToEnd = looked;
        piece.ResumeSure = !looked && pos < job.Size;
        piece.ResumePos = pos;
        piece.ResumeLine = line;
        piece.ResumeRun = run;
        piece.UseBefore = job.Use;
        piece.Taken = true;
        if (e < piece.Episodes.size())
            piece.TakenFrom = piece.Episodes[e];
        else
            piece.TakenFrom = {INT32_MAX,
                               INT32_MAX,
                               piece.Guess.SessionCount,
                               piece.Guess.DialCount,
                               piece.Guess.FailedDials,
                               piece.Guess.AppCount,
                               RunWideUse()};
        piece.Later[e].CopySetParts(piece.Walk->RunState(), run);
        job.Use.Merge(piece.Later[e]);
        // Its use of the call in hand stays: a read later in that call of a
        // part the call set is no read of the state before.
        SessionWalk& walk = *piece.Walk;
        walk.Rebase(piece.FirstLine);
        walk.RunState() = run;
        walk.CollectDials(nullptr);
        job.Truth = std::move(piece.Walk);
    }

    // The true walk's pass through the piece job.NextLink: false when it
    // stopped for the piece's guess, which it needs to go on (guessed: the
    // guess is there), or was halted.
    bool Pass(Job& job, Piece& piece, bool guessed) {
        if (job.NextLink == 0) {
            // The first guess starts where the file does: it is the true walk.
            TakeGuess(job, piece, 0, Start, piece.Start, 0);
            return true;
        }
        SessionWalk& walk = *job.Truth;
        bool check = false;  // whether the walk stands at the end of a call of its own in the piece
        if (job.MidPiece) {
            // Back at the end of a call where it stopped for the guess.
            job.MidPiece = false;
            check = true;
        } else {
            piece.FirstLine = walk.Line();
            if (!walk.InCall() && TrueFrom(piece, 0, piece.Start, walk.RunState())) {
                TakeGuess(job, piece, 0, walk.RunState(), piece.Start, piece.FirstLine);
                return true;
            }
            // Its pools and names go on into the arenas it used so far
            // (those of an earlier piece, kept with the file), so that the
            // true walk, which the other threads wait for, asks the system
            // for no memory of its own for a piece.
            piece.OwnUsed = true;
            walk.SetEntry(piece.Own);
            walk.CollectDials(job.Dials != nullptr ? &piece.OwnDials : nullptr);
        }
        for (;;) {
            if (!check) {
                walk.Run(piece.End, true);
                if (walk.Halted()) return false;
            }
            check = false;
            const std::int32_t at = walk.Position();
            if (at >= piece.End || at >= job.Size) break;
            // A call of its own ended inside the piece: from here the guess
            // may be true, so the walk waits for it rather than walk on.
            if (!guessed && !(guessed = GuessedOrWait(job, piece))) {
                job.MidPiece = true;
                return false;
            }
            const auto e = static_cast<std::size_t>(
                std::lower_bound(piece.Episodes.begin(), piece.Episodes.end(), at,
                                 [](const Episode& ep, std::int32_t pos) { return ep.StartPos < pos; }) -
                piece.Episodes.begin());
            if (TrueFrom(piece, e, at, walk.RunState())) {
                job.Use.Merge(walk.Use());
                TakeGuess(job, piece, e, walk.RunState(), at, walk.Line());  // (walk is gone from here on)
                return true;
            }
        }
        // The walk's use so far (merged again later: what it holds is always
        // its whole use since the file's start or since it took a guess, and
        // merging a use twice changes nothing).
        job.Use.Merge(walk.Use());
        return true;
    }

    // Whether the guess of piece is there; if not, the true walk of job is
    // booked as waiting for it (its link is queued again once it is).
    bool GuessedOrWait(Job& job, const Piece& piece) {
        std::lock_guard<std::mutex> guard(Lock);
        if (piece.Guessed) return true;
        job.LinkWaits = true;
        return false;
    }

    // The true walk through the pieces, one after another, for as long as it
    // needs no guess that is not there yet. Inside a call at a piece's start
    // it needs none until a call of its own ends, so a session open across
    // many pieces is walked on without waiting for their guesses.
    void Link(Job& job) {
        for (;;) {
            Piece* next = nullptr;
            bool guessed = false;
            {
                std::lock_guard<std::mutex> guard(Lock);
                if (Stop) return;
                if (job.NextLink >= job.Pieces.size()) {
                    // Not cut yet: its guess queues the link again.
                    job.LinkWaits = true;
                    return;
                }
                next = &job.Pieces[job.NextLink];
                guessed = next->Guessed;
                const bool needs = job.NextLink == 0 || (!job.MidPiece && !job.Truth->InCall());
                if (needs && !guessed) {
                    job.LinkWaits = true;
                    return;
                }
            }
            Piece& piece = *next;
            if (!Pass(job, piece, guessed)) return;
            ++job.NextLink;
            const bool last = piece.End >= job.Size;
            if (last) {
                job.Walked = true;
                job.Run = job.Truth->RunState();
                job.Lines = job.Truth->Line();
                job.Truth.reset();
            }
            bool queued = false;
            {
                std::lock_guard<std::mutex> guard(Lock);
                piece.Linked = true;
                queued = piece.Guessed;
                if (queued) QueueMarks(job, piece);
            }
            if (queued) Changed.notify_one();
            // The thread in Finish gives the rest back to the queue after
            // each piece, so that it looks for a break request in time.
            if (last || InFinish) return;
        }
    }

    // The guess's line marks (every GuessMarkStep-th line counted from the
    // piece's start) picked and moved to every LineMarkStep-th line of the
    // file: from the nearest guessed mark at or before each, at most
    // GuessMarkStep-1 lines on.
    // The same for the line numbers of the sessions and call attempts taken
    // from the guess (here, on any thread, rather than in the join).
    static void Marks(const Job& job, Piece& piece) {
        piece.Episodes = std::vector<Episode>();
        piece.Later = std::vector<RunWideUse>();
        if (!piece.Taken) {
            // A guess the true walk did not take: only its line marks are
            // kept. Dropped here rather than on the true walk's thread.
            piece.Walk.reset();
            piece.Guess.Storage.reset();
            piece.Guess.Sessions = SessionList();
            piece.Dials = std::vector<DialAttempt>();
        }
        if (piece.Taken && piece.FirstLine != 0) {
            LogFileRec& guess = piece.Guess;
            for (std::size_t k = piece.TakenFrom.SessionsBefore; k < guess.Sessions.size(); ++k)
                guess.Sessions[k].FirstLine += piece.FirstLine;
            for (std::size_t d = piece.TakenFrom.DialsBefore; d < piece.Dials.size(); ++d)
                piece.Dials[d].Line += piece.FirstLine;
        }
        const std::vector<std::int32_t>& guessed = piece.Guess.LineMarks;
        const bool last = piece.End >= job.Size;
        const std::size_t count = guessed.size();
        piece.Marks.reserve(count / (LineMarkStep / GuessMarkStep) + 1);
        // The piece's lines (counted from its start) that are the file's
        // marked ones: first, then every LineMarkStep-th after it.
        const std::uint32_t first = (LineMarkStep - piece.FirstLine % LineMarkStep) % LineMarkStep;
        for (std::uint64_t line = first; count != 0; line += LineMarkStep) {
            // Every line of the piece is fewer than GuessMarkStep lines after
            // its last guessed mark.
            const std::size_t nearest = std::min<std::uint64_t>(line / GuessMarkStep, count - 1);
            const std::uint64_t steps = line - std::uint64_t{nearest} * GuessMarkStep;
            if (steps >= GuessMarkStep) break;
            std::int32_t at = guessed[nearest];
            for (std::uint64_t k = 0; k < steps && at >= 0; ++k) {
                const std::int32_t cr = FindCrLf(job.Text, at, job.Size);
                at = cr < 0 ? -1 : cr + 2;
            }
            if (at < 0 || (!last && at >= piece.End)) break;
            piece.Marks.push_back(at);
        }
        piece.Guess.LineMarks = std::vector<std::int32_t>();
    }

    // The next link of job, unless it waits for a guess that is not there
    // yet (called with the lock).
    void QueueLink(Job& job) {
        if (job.LinkQueued || job.Walked) return;
        if (job.LinkWaits && (job.NextLink >= job.Pieces.size() || !job.Pieces[job.NextLink].Guessed)) return;
        job.LinkWaits = false;
        job.LinkQueued = true;
        ++Outstanding;
        Tasks.push_front({&job, nullptr, Kind::Link});
    }

    // The line marks of a piece the true walk went through, once its guess
    // is there as well (called with the lock).
    void QueueMarks(Job& job, Piece& piece) {
        ++Outstanding;
        Tasks.push_back({&job, &piece, Kind::Marks});
    }

    // Cuts the next piece of the first file with text left (called with the
    // lock): it ends just after a CR LF pair near the piece size from its
    // start, a stretch without CR LF joining it. Its size follows the text
    // left to cut in all files, down to a sixteenth of the piece size near
    // the end of it all, so that the threads run out of work together
    // without cutting every file's end small.
    Piece& Cut() {
        Job& job = *Uncut.front();
        const std::int32_t start = job.CutAt;
        const std::int32_t size = job.Size;
        const std::int64_t least = std::max<std::int64_t>(1, PieceBytes / 16);
        const std::int64_t left = std::int64_t{size} - start;
        const std::int64_t want = std::min<std::int64_t>(PieceBytes, std::max(least, UncutBytes / (2 * Threads)));
        std::int32_t end = size;
        if (left > want) {
            for (std::int64_t at = start + want; at < size; at += want) {
                const auto from = static_cast<std::int32_t>(at - 1);
                const auto limit = static_cast<std::int32_t>(std::min<std::int64_t>(at + want, size));
                const std::int32_t cr = FindCrLf(job.Text, from, limit);
                if (cr >= 0) {
                    end = cr + 2;
                    break;
                }
            }
        }
        Piece& piece = job.Pieces.emplace_back();
        piece.Start = start;
        piece.End = end;
        job.CutAt = end;
        UncutBytes -= end - start;
        if (end >= size) Uncut.pop_front();
        return piece;
    }

    // Whether a task can be taken, and the work is all done (both with the
    // lock): a file's text not cut yet is work as well.
    bool TaskReady() const { return !Tasks.empty() || !Uncut.empty(); }
    bool AllDone() const { return Outstanding == 0 && Uncut.empty(); }

    // Takes the first task and runs it without the lock (held on entry and
    // on return), then books what it made ready.
    void RunOne(std::unique_lock<std::mutex>& lock) {
        // The true walks' passes first, then guesses (a piece cut for one),
        // then line marks.
        Task task{};
        if (!Tasks.empty() && (Tasks.front().What == Kind::Link || Uncut.empty())) {
            task = Tasks.front();
            Tasks.pop_front();
        } else {
            Job* of = Uncut.front();
            task = {of, &Cut(), Kind::Guess};
            ++Outstanding;
        }
        lock.unlock();
        Job& job = *task.Of;
        try {
            switch (task.What) {
            case Kind::Guess: Guess(job, *task.Part); break;
            case Kind::Link: Link(job); break;
            case Kind::Marks: Marks(job, *task.Part); break;
            }
        } catch (...) {
            lock.lock();
            if (!Error) Error = std::current_exception();
            Halt();
            --Outstanding;
            Changed.notify_all();
            return;
        }
        lock.lock();
        --Outstanding;
        const std::size_t waiting = Tasks.size();
        if (!Stop) {
            if (task.What == Kind::Guess) {
                Piece& piece = *task.Part;
                piece.Guessed = true;
                if (piece.Linked) QueueMarks(job, piece);
            }
            if (task.What == Kind::Link) job.LinkQueued = false;
            QueueLink(job);
        }
        // One thread woken per task queued, all of them only when the work
        // is done: waking every thread after every task made them queue up
        // for the lock, which the true walk takes between its pieces.
        if (AllDone()) {
            Changed.notify_all();
        } else {
            for (std::size_t k = waiting; k < Tasks.size(); ++k) Changed.notify_one();
        }
    }

    // RunOne, with memory running out in the bookkeeping around a task (a
    // piece cut, a task queued; the lock is held there) stopping the work as
    // a failing task does, rather than ending the program from a worker.
    void RunOneOrHalt(std::unique_lock<std::mutex>& lock) {
        try {
            RunOne(lock);
        } catch (...) {
            if (!lock.owns_lock()) lock.lock();
            if (!Error) Error = std::current_exception();
            Halt();
            Changed.notify_all();
        }
    }

    // A worker: tasks until the work is stopped or done.
    void Work() {
        std::unique_lock<std::mutex> lock(Lock);
        for (;;) {
            if (Stop) return;
            if (Paused || !TaskReady()) {
                if (AllDone() && Closing) return;
                Changed.wait(lock);
                continue;
            }
            RunOneOrHalt(lock);
        }
    }

    // The thread in Finish: tasks as well, and between them (at least every
    // BreakInterval) the break prompt when a break was asked for, with the
    // walks paused while it shows.
    void Help() {
        InFinish = true;
        struct Left {
            ~Left() { InFinish = false; }
        } left;
        std::unique_lock<std::mutex> lock(Lock);
        Clock::time_point look = Clock::now();  // a break asked for before Finish is seen at once
        while (!AllDone() && !Stop) {
            if (Clock::now() >= look) {
                lock.unlock();
                Offer();
                lock.lock();
                look = Clock::now() + BreakInterval;
                continue;
            }
            if (TaskReady() && !Paused)
                RunOneOrHalt(lock);
            else
                Changed.wait_until(lock, look);
        }
    }

    // The break prompt, if a break was asked for. A confirmed break throws
    // out of here; the destructor then stops the walks.
    void Offer() {
        if (BreakPending == nullptr || !BreakPending()) return;
        {
            std::lock_guard<std::mutex> guard(Lock);
            Paused = true;
            State.store(1, std::memory_order_relaxed);
        }
        OfferBreak();
        {
            std::lock_guard<std::mutex> guard(Lock);
            Paused = false;
            if (!Stop) State.store(0, std::memory_order_relaxed);
        }
        Changed.notify_all();
    }

    // Called with the lock.
    void Halt() {
        Stop = true;
        State.store(2, std::memory_order_relaxed);
    }

    void StopAndJoin() {
        {
            std::lock_guard<std::mutex> guard(Lock);
            Halt();
            Closing = true;
        }
        Changed.notify_all();
        for (std::thread& worker : Workers)
            if (worker.joinable()) worker.join();
        Workers.clear();
    }

    // Sessions and counters of out from the call noted in from on; out's
    // arenas stay with the file.
    static void Take(LogFileRec& entry, LogFileRec& out, const Episode& from) {
        entry.Sessions.TakeFrom(out.Sessions, from.SessionsBefore);
        entry.SessionCount += out.SessionCount - from.SessionsBefore;
        entry.DialCount += out.DialCount - from.DialsBefore;
        entry.FailedDials += out.FailedDials - from.FailedBefore;
        entry.AppCount += out.AppCount - from.AppsBefore;
        if (out.Storage) entry.Storage->Parts.push_back(std::move(out.Storage));
    }

    // The file's model from its pieces, in order.
    static void Join(Job& job) {
        LogFileRec& entry = *job.Entry;
        ClearLogFile(entry, EntryReset::Model);
        if (job.Dials != nullptr) job.Dials->clear();
        std::size_t marks = 0;
        std::size_t dials = 0;
        for (const Piece& piece : job.Pieces) {
            marks += piece.Marks.size();
            if (job.Dials != nullptr)
                dials += piece.OwnDials.size() + (piece.Taken ? piece.Dials.size() - piece.TakenFrom.DialsBefore : 0);
        }
        entry.LineMarks.reserve(marks);
        // Grown piece by piece, a large file's call attempts were copied
        // several times over into fresh memory, on this one thread.
        if (job.Dials != nullptr) job.Dials->reserve(dials);
        for (Piece& piece : job.Pieces) {
            entry.LineMarks.insert(entry.LineMarks.end(), piece.Marks.begin(), piece.Marks.end());
            if (piece.OwnUsed) Take(entry, piece.Own, Episode());
            if (piece.Taken && piece.ResumeSure) {
                job.Resume = {true,
                              piece.ResumePos,
                              piece.ResumeLine,
                              piece.ResumeRun,
                              piece.UseBefore,
                              entry.SessionCount,
                              entry.AppCount,
                              entry.DialCount,
                              entry.FailedDials,
                              job.Dials != nullptr ? job.Dials->size() + piece.OwnDials.size() : 0};
            }
            if (piece.Taken) Take(entry, piece.Guess, piece.TakenFrom);
            if (job.Dials == nullptr) continue;
            job.Dials->insert(job.Dials->end(), std::make_move_iterator(piece.OwnDials.begin()),
                              std::make_move_iterator(piece.OwnDials.end()));
            if (!piece.Taken) continue;
            job.Dials->insert(job.Dials->end(),
                              std::make_move_iterator(piece.Dials.begin() + piece.TakenFrom.DialsBefore),
                              std::make_move_iterator(piece.Dials.end()));
        }
        entry.LineCount = job.Lines;
        entry.LineMarks.shrink_to_fit();
        job.Pieces.clear();
    }

    bool Closing = false;
};

ParallelAssembly::ParallelAssembly(int threads, std::int32_t pieceBytes) : pool_(new Pool) {
    pool_->Threads = threads < 1 ? 1 : threads;
    pool_->PieceBytes = pieceBytes < 1 ? 1 : pieceBytes;
    pool_->Start = RunWide;
}

ParallelAssembly::~ParallelAssembly() { pool_->StopAndJoin(); }

void ParallelAssembly::OfferBreakWith(bool (*pending)(), void (*offer)()) {
    pool_->BreakPending = pending;
    pool_->OfferBreak = offer;
}

void ParallelAssembly::Add(LogFileRec& entry, std::vector<DialAttempt>* dials) {
    Pool& pool = *pool_;
    if (pool.Threads <= 1) {
        // One walk, in steps, with the break prompt offered between them.
        pool.Starts.push_back(RunWide);
        if (dials != nullptr) dials->clear();
        RunWideUse use;
        const std::function<void()> offer = [&pool] { pool.Offer(); };
        pool.Resumes.emplace_back();
        AssembleAgainst(entry.Buffer, entry.BufferSize, entry, RunWide, use, true, dials,
                        pool.BreakPending != nullptr ? &offer : nullptr, pool.PieceBytes, &pool.Resumes.back());
        return;
    }
    if (!entry.Storage) entry.Storage.reset(new FileStorage);
    Pool::Job job;
    job.Entry = &entry;
    job.Text = entry.Buffer;
    job.Size = entry.Buffer == nullptr || entry.BufferSize < 0 ? 0 : entry.BufferSize;
    job.Run = pool.Start;
    job.Dials = dials;
    {
        std::lock_guard<std::mutex> guard(pool.Lock);
        pool.Jobs.push_back(std::move(job));
        Pool::Job& added = pool.Jobs.back();
        if (added.Size > 0) {
            pool.Uncut.push_back(&added);
            pool.UncutBytes += added.Size;
        } else {
            added.Walked = true;
        }
        if (pool.Workers.empty()) {
            // The calling thread helps in Finish, so one thread fewer is
            // started; when no more can be had, the ones there do the work.
            try {
                for (int t = 1; t < pool.Threads; ++t) pool.Workers.emplace_back([&pool] { pool.Work(); });
            } catch (const std::system_error&) {
            }
        }
    }
    pool.Changed.notify_all();
}

const std::vector<RunWideState>& ParallelAssembly::StartStates() const { return pool_->Starts; }

const std::vector<ResumePoint>& ParallelAssembly::ResumePoints() const { return pool_->Resumes; }

void ParallelAssembly::Finish() {
    Pool& pool = *pool_;
    if (pool.Threads <= 1) return;
    {
        std::lock_guard<std::mutex> guard(pool.Lock);
        pool.Closing = true;
    }
    pool.Changed.notify_all();
    pool.Help();
    {
        std::unique_lock<std::mutex> lock(pool.Lock);
        if (pool.Error) {
            lock.unlock();
            pool.StopAndJoin();
            std::rethrow_exception(pool.Error);
        }
    }

    // The files joined and the run-wide state settled, in the order added,
    // while the workers, whose work is done, end.
    RunWideState state = pool.Start;
    const RunWideState& start = pool.Start;
    for (Pool::Job& job : pool.Jobs) {
        pool.Starts.push_back(state);
        Pool::Join(job);
        if (job.Use.ReadPartDiffers(state, start)) {
            // It read what an earlier file changed: walked again, whole.
            job.Run = state;
            job.Use = RunWideUse();
            FileStorage& storage = *job.Entry->Storage;
            storage.Blocks.Release();
            storage.Records.Release();
            storage.Parts.clear();
            if (job.Dials != nullptr) job.Dials->clear();
            AssembleAgainst(job.Text, job.Size, *job.Entry, job.Run, job.Use, false, job.Dials, nullptr,
                            pool.PieceBytes, &job.Resume);
        } else if (job.Resume.Valid) {
            // The state there is the file's true start with what the walk
            // set before it.
            RunWideState there = state;
            job.Resume.Use.CopySetParts(job.Resume.Run, there);
            job.Resume.Run = there;
        }
        pool.Resumes.push_back(job.Resume);
        job.Use.CopySetParts(job.Run, state);
    }
    RunWide = state;
    pool.StopAndJoin();
    pool.Jobs.clear();
#ifdef __GLIBC__
    // The walks' scratch (call notes, results of pieces) was freed on many
    // threads, and the heap keeps such pages for reuse; they are given back,
    // as nothing of that size is asked for again.
    ::malloc_trim(0);
#endif
}

}  // namespace logmodel
