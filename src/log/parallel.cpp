#include "log/parallel.h"

#include <sched.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "log/assembly.h"
#include "log/keywords.h"
#include "log/runwide.h"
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

// --- several threads ---------------------------------------------------------
//
// A file is cut into pieces of whole lines. Every piece is walked on its own,
// from its first line as if no call were open there, on whatever thread is
// free, and its calls are noted. Then the pieces are joined in order: the
// walk that ended the piece before stopped at a line where its main walk
// stood; when the next piece's walk also stood there (outside any call it
// handled), both walks go on alike from that line, and the next piece's
// calls from there on are taken. Otherwise, or when such a call read a part
// of the run-wide state that the piece had not set itself, the piece is
// walked again from that line with the true state. Line numbers and line
// marks need no joining: the lines of every piece are counted first.

struct ParallelAssembly::Pool {
    struct Piece {
        std::int32_t Start = 0;
        std::int32_t End = 0;
        std::uint32_t Lines = 0;      // CR LF pairs in [Start, End)
        std::uint32_t FirstLine = 0;  // number of its first line in the file
        // The walk's outcome.
        std::unique_ptr<LogFileRec> Out;
        std::vector<Episode> Episodes;
        RunWideState Run;
        std::int32_t StoppedAt = 0;
        std::uint32_t StopLine = 0;
        std::vector<DialAttempt> Dials;  // one per DialCount, when the file's are asked for
    };
    struct Job {
        LogFileRec* Entry = nullptr;
        const char* Text = nullptr;
        std::int32_t Size = 0;
        std::vector<Piece> Pieces;
        std::size_t CountsLeft = 0;
        RunWideState Run;
        RunWideUse Use;
        std::deque<Piece> Again;  // pieces walked again while joining
        std::vector<DialAttempt>* Dials = nullptr;
    };
    // One step of work: counting or walking a piece.
    struct Task {
        Job* Of;
        std::size_t Piece;
        bool Walk;
    };

    int Threads = 1;
    std::int32_t PieceBytes = 4 << 20;
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<Job> Jobs;    // elements never move
    std::deque<Task> Tasks;  // counts of a file come before its walks
    std::size_t Running = 0;
    bool Closing = false;
    bool Stop = false;
    std::exception_ptr Error;
    RunWideState Start;
    std::vector<RunWideState> Starts;
    std::vector<std::thread> Workers;

    void Count(Job& job, Piece& piece) { piece.Lines = CountCrLf(job.Text, piece.Start, piece.End); }

    void Walk(Job& job, Piece& piece, std::unique_lock<std::mutex>& lock) {
        // The walk needs the number of its first line: the pieces before it
        // are counted first (their counts come earlier in the task list).
        lock.lock();
        while (job.CountsLeft > 0 && !Stop) Changed.wait(lock);
        if (Stop) return;
        lock.unlock();
        piece.Out.reset(new LogFileRec);
        piece.Out->Storage.reset(new FileStorage);
        piece.Run = Start;
        RunWideUse use;
        WalkRange range;
        range.Start = piece.Start;
        range.StartLine = piece.FirstLine;
        range.StopAt = piece.End;
        // The line at a piece's end is the next piece's first; the last
        // piece also marks the empty line at the end of the text.
        range.MarkEnd = piece.End < job.Size ? piece.End : INT32_MAX;
        range.Episodes = &piece.Episodes;
        const WalkEnd end = WalkSessions(job.Text, job.Size, *piece.Out, *piece.Out->Storage, piece.Run, use, range,
                                         job.Dials != nullptr ? &piece.Dials : nullptr);
        piece.StoppedAt = end.StoppedAt;
        piece.StopLine = end.StopLine;
    }

    // One thread's share: tasks in order until the work is stopped, or until
    // it is closed and nothing is left.
    void Work() {
        std::unique_lock<std::mutex> lock(Lock);
        for (;;) {
            if (Stop) return;
            if (Tasks.empty()) {
                if (Closing && Running == 0) return;
                Changed.wait(lock);
                continue;
            }
            const Task task = Tasks.front();
            Tasks.pop_front();
            ++Running;
            lock.unlock();
            Job& job = *task.Of;
            Piece& piece = job.Pieces[task.Piece];
            try {
                if (task.Walk)
                    Walk(job, piece, lock);
                else
                    Count(job, piece);
            } catch (...) {
                if (!lock.owns_lock()) lock.lock();
                if (!Error) Error = std::current_exception();
                Stop = true;
            }
            if (!lock.owns_lock()) lock.lock();
            --Running;
            if (!task.Walk) {
                if (--job.CountsLeft == 0) {
                    std::uint32_t line = 0;
                    for (Piece& each : job.Pieces) {
                        each.FirstLine = line;
                        line += each.Lines;
                    }
                }
            }
            Changed.notify_all();
        }
    }

    void StopAndJoin() {
        {
            std::lock_guard<std::mutex> guard(Lock);
            Stop = true;
            Closing = true;
        }
        Changed.notify_all();
        for (std::thread& worker : Workers)
            if (worker.joinable()) worker.join();
        Workers.clear();
    }

    // Takes piece's outcome into the file from its first call at or after
    // from: sessions, counters, the run-wide state and its use.
    static void Take(Job& job, Piece& piece, std::size_t first) {
        LogFileRec& entry = *job.Entry;
        LogFileRec& out = *piece.Out;
        if (first < piece.Episodes.size()) {
            const Episode& from = piece.Episodes[first];
            entry.Sessions.TakeFrom(out.Sessions, from.SessionsBefore);
            entry.SessionCount += out.SessionCount - from.SessionsBefore;
            entry.DialCount += out.DialCount - from.DialsBefore;
            entry.FailedDials += out.FailedDials - from.FailedBefore;
            entry.AppCount += out.AppCount - from.AppsBefore;
            if (job.Dials != nullptr)
                job.Dials->insert(job.Dials->end(),
                                  std::make_move_iterator(piece.Dials.begin() + from.DialsBefore),
                                  std::make_move_iterator(piece.Dials.end()));
        }
        piece.Dials = std::vector<DialAttempt>();
        const RunWideUse use = UseFrom(piece, first);
        job.Use.Merge(use);
        use.CopySetParts(piece.Run, job.Run);
        // The pools and arrays the sessions point into stay with the file.
        entry.Storage->Parts.push_back(std::move(out.Storage));
    }

    // Whether the calls of piece from first on read a part of the run-wide
    // state before the piece set that part itself.
    static bool ReadsOwnStart(const Piece& piece, std::size_t first) { return UseFrom(piece, first).ReadsAnyBeforeSet(); }

    // How the calls of piece from first on used the run-wide state, together.
    static RunWideUse UseFrom(const Piece& piece, std::size_t first) {
        RunWideUse use;
        for (std::size_t e = first; e < piece.Episodes.size(); ++e) use.Merge(piece.Episodes[e].Use);
        return use;
    }

    // Joins the walked pieces of job into its entry, against the run-wide
    // state job.Run (the state the file starts from).
    void Join(Job& job) {
        LogFileRec& entry = *job.Entry;
        ClearLogFile(entry, EntryReset::Model);
        if (job.Dials != nullptr) job.Dials->clear();
        job.Use = RunWideUse();
        std::int32_t at = 0;         // where the true main walk stands
        std::uint32_t atLine = 0;
        std::uint32_t lines = 0;
        for (std::size_t i = 0; i < job.Pieces.size(); ++i) {
            Piece& piece = job.Pieces[i];
            lines += piece.Lines;
            entry.LineMarks.insert(entry.LineMarks.end(), piece.Out->LineMarks.begin(), piece.Out->LineMarks.end());
            if (at >= piece.StoppedAt) continue;  // a call of the pieces before covered all of it
            const auto later = std::lower_bound(piece.Episodes.begin(), piece.Episodes.end(), at,
                                                [](const Episode& e, std::int32_t pos) { return e.StartPos < pos; });
            const std::size_t first = static_cast<std::size_t>(later - piece.Episodes.begin());
            const bool standsThere = first == 0 || piece.Episodes[first - 1].ResumePos <= at;
            // The first piece starts where the file does, with the state the
            // file starts from: its walk is the true one.
            if (i == 0 || (standsThere && !ReadsOwnStart(piece, first))) {
                Take(job, piece, first);
                at = piece.StoppedAt;
                atLine = piece.StopLine;
                continue;
            }
            // Walked again from where the true walk stands.
            Piece& again = job.Again.emplace_back();
            again.Out.reset(new LogFileRec);
            again.Out->Storage.reset(new FileStorage);
            again.Run = job.Run;
            RunWideUse use;
            WalkRange range;
            range.Start = at;
            range.StartLine = atLine;
            range.StopAt = piece.End;
            range.MarkEnd = at;  // the marks are the piece's own
            range.Episodes = &again.Episodes;
            const WalkEnd end = WalkSessions(job.Text, job.Size, *again.Out, *again.Out->Storage, again.Run, use, range,
                                             job.Dials != nullptr ? &again.Dials : nullptr);
            again.StoppedAt = end.StoppedAt;
            again.StopLine = end.StopLine;
            Take(job, again, 0);
            at = again.StoppedAt;
            atLine = again.StopLine;
        }
        entry.LineCount = lines;
        entry.LineMarks.shrink_to_fit();
        job.Pieces.clear();
        job.Again.clear();
    }

};

ParallelAssembly::ParallelAssembly(int threads, std::int32_t pieceBytes) : pool_(new Pool) {
    pool_->Threads = threads < 1 ? 1 : threads;
    pool_->PieceBytes = pieceBytes < 1 ? 1 : pieceBytes;
    pool_->Start = RunWide;
}

ParallelAssembly::~ParallelAssembly() { pool_->StopAndJoin(); }

void ParallelAssembly::Add(LogFileRec& entry, std::vector<DialAttempt>* dials) {
    Pool& pool = *pool_;
    if (pool.Threads <= 1) {
        pool.Starts.push_back(RunWide);
        if (dials != nullptr) dials->clear();
        AssembleSessions(entry.Buffer, entry.BufferSize, entry, dials);
        return;
    }
    if (!entry.Storage) entry.Storage.reset(new FileStorage);
    Pool::Job job;
    job.Entry = &entry;
    job.Text = entry.Buffer;
    job.Size = entry.Buffer == nullptr || entry.BufferSize < 0 ? 0 : entry.BufferSize;
    job.Run = pool.Start;
    job.Dials = dials;
    // Pieces end just after a CR LF pair near each multiple of the piece
    // size; a stretch without one joins the next piece.
    for (std::int32_t start = 0; start < job.Size;) {
        std::int32_t end = job.Size;
        if (job.Size - start > pool.PieceBytes) {
            for (std::int64_t at = std::int64_t{start} + pool.PieceBytes; at < job.Size; at += pool.PieceBytes) {
                const std::int32_t from = static_cast<std::int32_t>(at) - 1;
                const std::int32_t limit = static_cast<std::int32_t>(std::min<std::int64_t>(at + pool.PieceBytes, job.Size));
                const std::int32_t cr = FindCrLf(job.Text, from, limit);
                if (cr >= 0) {
                    end = cr + 2;
                    break;
                }
            }
        }
        Pool::Piece piece;
        piece.Start = start;
        piece.End = end;
        job.Pieces.push_back(std::move(piece));
        start = end;
    }
    job.CountsLeft = job.Pieces.size();
    {
        std::lock_guard<std::mutex> guard(pool.Lock);
        pool.Jobs.push_back(std::move(job));
        Pool::Job& added = pool.Jobs.back();
        for (std::size_t i = 0; i < added.Pieces.size(); ++i) pool.Tasks.push_back({&added, i, false});
        for (std::size_t i = 0; i < added.Pieces.size(); ++i) pool.Tasks.push_back({&added, i, true});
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

void ParallelAssembly::Finish() {
    Pool& pool = *pool_;
    if (pool.Threads <= 1) return;
    {
        std::lock_guard<std::mutex> guard(pool.Lock);
        pool.Closing = true;
    }
    pool.Changed.notify_all();
    pool.Work();
    for (std::thread& worker : pool.Workers) worker.join();
    pool.Workers.clear();
    if (pool.Error) std::rethrow_exception(pool.Error);

    // The files joined and the run-wide state settled, in the order added.
    RunWideState state = pool.Start;
    const RunWideState& start = pool.Start;
    for (Pool::Job& job : pool.Jobs) {
        pool.Starts.push_back(state);
        job.Run = pool.Start;
        pool.Join(job);
        if (job.Use.ReadPartDiffers(state, start)) {
            // It read what an earlier file changed: walked again, whole.
            job.Run = state;
            job.Use = RunWideUse();
            FileStorage& storage = *job.Entry->Storage;
            storage.Blocks.Release();
            storage.Records.Release();
            storage.Parts.clear();
            if (job.Dials != nullptr) job.Dials->clear();
            AssembleAgainst(job.Text, job.Size, *job.Entry, job.Run, job.Use, false, job.Dials);
        }
        job.Use.CopySetParts(job.Run, state);
    }
    RunWide = state;
    pool.Jobs.clear();
#ifdef __GLIBC__
    // The walks' scratch (call notes, results of pieces) was freed on many
    // threads, and the heap keeps such pages for reuse; they are given back,
    // as nothing of that size is asked for again.
    ::malloc_trim(0);
#endif
}

}  // namespace logmodel
