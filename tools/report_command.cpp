#include "report_command.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "log/assembly.h"
#include "log/cmdline.h"
#include "log/follow.h"
#include "log/loader.h"
#include "log/logfile.h"
#include "log/parallel.h"
#include "log/report.h"
#include "log/storage.h"
#include "ordered_output.h"
#include "report_follow.h"
#include "support/datetime.h"
#include "support/memory.h"
#include "support/printable.h"
#include "support/version.h"

namespace reporttool {

using namespace logmodel;

namespace {

// "YYYY-MM" with a year the time stamps can hold.
bool ParseMonth(std::string_view text, std::uint16_t& year, std::uint16_t& month) {
    if (text.size() != 7 || text[4] != '-') return false;
    int y = 0;
    int m = 0;
    for (int i = 0; i < 7; ++i) {
        if (i == 4) continue;
        if (text[i] < '0' || text[i] > '9') return false;
        (i < 4 ? y : m) = (i < 4 ? y : m) * 10 + (text[i] - '0');
    }
    if (y < 1970 || y > 2037 || m < 1 || m > 12) return false;
    year = static_cast<std::uint16_t>(y);
    month = static_cast<std::uint16_t>(m);
    return true;
}

constexpr std::string_view UsageLine =
    "usage: quillog-report [--today YYYY-MM] [--follow] [--] LOGFILE... | LOGDIR/ LOGFILE...\n";

constexpr std::string_view HelpText =
    "usage: quillog-report [--today YYYY-MM] [--follow] [--] LOGFILE...\n"
    "       quillog-report [--today YYYY-MM] [--follow] [--] LOGDIR/ LOGFILE...\n"
    "       quillog-report --help | --version\n"
    "\n"
    "Prints the sessions and the outgoing call attempts of mailer log files as\n"
    "JSON Lines on standard output: per file a file record, its sessions and its\n"
    "dial records. A first argument ending in / names the log directory for the\n"
    "bare file names after it; a file named - is standard input.\n"
    "\n"
    "  --today YYYY-MM  date the log lines as if today were in this month\n"
    "                   (the lines carry no year; default: the system clock)\n"
    "  --follow         then stay: as the logs grow or are rotated, write each\n"
    "                   session once it is finished and each call attempt once\n"
    "                   its outcome is known, until interrupted\n"
    "  --help           print this help and exit\n"
    "  --version        print the version and exit\n"
    "  --               end of the options\n"
    "\n"
    "Exit status: 0 every named file was read, 1 a file could not be read (or\n"
    "not whole) or the output could not be written, 2 a usage error.\n";

constexpr std::string_view NoFileLine =
    "quillog-report: no log file named (a log directory wants file names after it)\n";

// Batches of the assembly: a batch closes when its texts reach this size or
// it holds this many files. Two are held at a time; smaller ones let more
// files be copied into the blocks of files written before (SpareBlocks),
// larger ones keep more files side by side in the assembly.
constexpr std::int64_t BatchBytes = std::int64_t{256} << 20;
constexpr std::size_t BatchFiles = 64;

// The least text of a batch for each thread of its assembly.
constexpr std::int64_t AssemblyBytesPerThread = std::int64_t{1} << 20;

// How many sessions ahead of the one formatted its data is asked for.
constexpr std::size_t PrefetchAhead = 3;

// Records a formatting thread makes at a time, and about the bytes they make
// (a session's record is about 900 bytes, a call attempt's 150).
constexpr std::size_t StretchRecords = 2048;
constexpr std::size_t StretchBytes = StretchRecords * 1024;

// One named file, read and assembled.
struct Loaded {
    int Index = 0;
    const LogPath* Path = nullptr;
    LoadOutcome Outcome;
    LogFileRec Entry;
    std::vector<DialAttempt> Dials;
};

using Batch = std::vector<std::unique_ptr<Loaded>>;

// The blocks of texts whose records are written, for the copies of the
// files read after them (LoadFillBlock): their pages are the process's
// already, and a copy into fresh pages costs several times as much. A block
// is made a little larger than its first file, so that a file of about the
// same size fits it later; what a file does not fill is never touched. Those
// that no file of the next batch took are given back to the system.
class SpareBlocks {
public:
    static SpareBlocks& Get() {
        static SpareBlocks spare;
        return spare;
    }
    SpareBlocks(const SpareBlocks&) = delete;
    SpareBlocks& operator=(const SpareBlocks&) = delete;

    // For LoadFillBlock (on the loading thread).
    static void Fill(std::size_t size, support::Block& block) {
        SpareBlocks& spare = Get();
        {
            std::lock_guard<std::mutex> guard(spare.lock_);
            std::size_t best = spare.blocks_.size();
            for (std::size_t i = 0; i < spare.blocks_.size(); ++i) {
                const auto room = static_cast<std::size_t>(spare.blocks_[i].Size);
                if (room >= size &&
                    (best == spare.blocks_.size() || room < static_cast<std::size_t>(spare.blocks_[best].Size)))
                    best = i;
            }
            if (best < spare.blocks_.size()) {
                block = spare.blocks_[best];
                spare.blocks_.erase(spare.blocks_.begin() + static_cast<std::ptrdiff_t>(best));
                return;
            }
        }
        support::AllocBlockToFill(std::min<std::size_t>(size + size / 8, INT32_MAX), block);
    }

    // Takes the loaded text's block of an entry whose records are written.
    void Give(LogFileRec& entry) {
        if (!entry.Storage || entry.Storage->BlockData == nullptr) return;
        const support::Block block{entry.Storage->BlockData, entry.Storage->BlockSize};
        entry.Storage->BlockData = nullptr;
        entry.Storage->BlockSize = 0;
        entry.Buffer = nullptr;
        entry.BufferSize = 0;
        std::lock_guard<std::mutex> guard(lock_);
        blocks_.push_back(block);
    }

    // Gives every spare block back.
    void Drop() {
        std::vector<support::Block> blocks;
        {
            std::lock_guard<std::mutex> guard(lock_);
            blocks.swap(blocks_);
        }
        for (support::Block& block : blocks) support::FreeBlock(block);
    }

private:
    SpareBlocks() = default;
    std::mutex lock_;
    std::vector<support::Block> blocks_;
};

// The next batch from paths[next] on: its files read whole first, all of
// them, and only then assembled, so that the copies into fresh memory (the
// read pool on every core) and the walks do not slow each other down. The
// run-wide state goes on from the batch before; the start states and resume
// points are added to follow when given.
Batch LoadBatch(const std::vector<LogPath>& paths, std::size_t& next, int threads, FollowStates* follow) {
    Batch batch;
    std::int64_t bytes = 0;
    while (next < paths.size() && bytes < BatchBytes && batch.size() < BatchFiles) {
        Loaded& file = *batch.emplace_back(new Loaded);
        file.Index = static_cast<int>(++next);
        file.Path = &paths[next - 1];
        file.Outcome = PathCutOutcome();
        if (file.Path->Whole && ReadLogFile(file.Path->Path, file.Entry, &file.Outcome)) bytes += file.Entry.BufferSize;
    }
    SpareBlocks::Get().Drop();
    // A small batch is walked on fewer threads: starting a thread for a
    // piece of a few kilobytes costs more than walking it.
    ParallelAssembly assembly(static_cast<int>(std::clamp<std::int64_t>(bytes / AssemblyBytesPerThread, 1, threads)));
    for (const std::unique_ptr<Loaded>& file : batch)
        if (file->Entry.Buffer != nullptr) assembly.Add(file->Entry, &file->Dials);
    assembly.Finish();
    if (follow != nullptr) {
        follow->Starts.insert(follow->Starts.end(), assembly.StartStates().begin(), assembly.StartStates().end());
        follow->Resumes.insert(follow->Resumes.end(), assembly.ResumePoints().begin(), assembly.ResumePoints().end());
    }
    return batch;
}

// Reads and assembles the batches on a thread of its own, one batch ahead of
// the one being written, so that the writing of a batch and the work on the
// next one overlap. At most two batches are held: the one being written and
// the one being made.
class BatchLoader {
public:
    BatchLoader(const std::vector<LogPath>& paths, int threads, FollowStates* follow)
        : paths_(paths), threads_(threads), follow_(follow) {
        // The thread takes no signals: they are for the main thread.
        sigset_t all;
        sigset_t saved;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &saved);
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // No thread: the batches are made on the calling thread, in Take.
        }
        ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }
    BatchLoader(const BatchLoader&) = delete;
    BatchLoader& operator=(const BatchLoader&) = delete;
    ~BatchLoader() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // The next batch (empty once every file was handed over), and in last
    // whether it is the last. The caller has written and dropped the one it
    // took before: only then is the one after this begun. A failure in
    // making it is thrown here.
    Batch Take(bool& last) {
        if (!thread_.joinable()) {
            Batch batch = next_ < paths_.size() ? LoadBatch(paths_, next_, threads_, follow_) : Batch();
            last = next_ >= paths_.size();
            return batch;
        }
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait(lock, [&] { return ready_ || error_ || done_; });
        last = true;
        if (ready_) {
            ready_ = false;
            last = last_;
            changed_.notify_all();
            return std::move(batch_);
        }
        if (error_) std::rethrow_exception(error_);
        return Batch();
    }

private:
    void Run() {
        try {
            while (next_ < paths_.size()) {
                Batch batch = LoadBatch(paths_, next_, threads_, follow_);
                std::unique_lock<std::mutex> lock(lock_);
                batch_ = std::move(batch);
                ready_ = true;
                last_ = next_ >= paths_.size();
                changed_.notify_all();
                changed_.wait(lock, [&] { return stop_ || !ready_; });
                if (stop_) break;
            }
        } catch (...) {
            std::lock_guard<std::mutex> guard(lock_);
            error_ = std::current_exception();
        }
        std::lock_guard<std::mutex> guard(lock_);
        done_ = true;
        changed_.notify_all();
    }

    const std::vector<LogPath>& paths_;
    const int threads_;
    FollowStates* const follow_;
    std::size_t next_ = 0;  // the loading thread's, or the caller's without one
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable changed_;
    Batch batch_;
    bool ready_ = false;  // batch_ holds the next batch
    bool last_ = false;   // and it is the last
    bool stop_ = false;
    bool done_ = false;
    std::exception_ptr error_;
};

// The records of a batch's files, each file's file record, its sessions and
// its call attempts, formatted in stretches on the output's threads across
// the files; done(file) is called once a file's records are written.
void WriteBatch(Batch& batch, OrderedOutput& output, const std::function<void(std::string_view)>& write,
                const std::function<void(const Loaded&)>& done) {
    // firsts[f]: the batch's first stretch of file f.
    std::vector<std::size_t> firsts;
    std::size_t stretches = 0;
    for (const std::unique_ptr<Loaded>& file : batch) {
        LogFileRec& entry = file->Entry;
        if (file->Outcome.Read && entry.FileName.empty())
            entry.FileName = LogFileName(file->Path->Path.View());  // empty file
        firsts.push_back(stretches);
        const std::size_t records = 1 + entry.Sessions.size() + file->Dials.size();
        stretches += (records + StretchRecords - 1) / StretchRecords;
    }
    firsts.push_back(stretches);
    const auto fileOf = [&](std::size_t stretch) {
        return static_cast<std::size_t>(std::upper_bound(firsts.begin(), firsts.end(), stretch) - firsts.begin()) - 1;
    };
    std::size_t written = 0;
    output.Write(
        stretches,
        [&](std::size_t stretch, std::string& out) {
            const std::size_t f = fileOf(stretch);
            const Loaded& file = *batch[f];
            const LogFileRec& entry = file.Entry;
            const LoadOutcome& outcome = file.Outcome;
            const std::size_t sessions = entry.Sessions.size();
            const std::size_t records = 1 + sessions + file.Dials.size();
            const std::size_t from = (stretch - firsts[f]) * StretchRecords;
            const std::size_t to = std::min(records, from + StretchRecords);
            for (std::size_t r = from; r < to; ++r) {
                if (r == 0)
                    AppendFileRecord(out, file.Index, file.Path->Given, entry,
                                     FileFacts{outcome.Read, outcome.Cut, outcome.Damaged});
                else if (r <= sessions) {
                    if (r + PrefetchAhead <= sessions)
                        PrefetchSessionRecord(entry.Sessions[r - 1 + PrefetchAhead], entry.Buffer);
                    AppendSessionRecord(out, file.Index, static_cast<std::uint32_t>(r), entry.Sessions[r - 1]);
                } else
                    AppendDialRecord(out, file.Index, file.Dials[r - 1 - sessions]);
            }
        },
        [&](std::string_view text) {
            write(text);
            const std::size_t f = fileOf(written++);
            if (written == firsts[f + 1]) done(*batch[f]);
        });
}

}  // namespace

int RunReport(const std::vector<std::string_view>& args, const std::function<void(std::string_view)>& write,
              const std::function<void(std::string_view)>& error, const std::function<void()>& flush,
              bool processEnds) {
    std::size_t first = 0;
    bool todayGiven = false;
    bool follow = false;
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    while (first < args.size()) {
        const std::string_view arg = args[first];
        if (arg == "--") {
            ++first;
            break;
        }
        if (arg == "--help") {
            write(HelpText);
            return 0;
        }
        if (arg == "--version") {
            write("quillog-report " QUILLOG_VERSION "\n");
            return 0;
        }
        if (arg == "--follow") {
            follow = true;
            ++first;
            continue;
        }
        if (arg == "--today") {
            if (first + 1 >= args.size() || !ParseMonth(args[first + 1], year, month)) {
                error("quillog-report: --today wants a month as YYYY-MM (1970-01 to 2037-12)\n");
                return 2;
            }
            todayGiven = true;
            first += 2;
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            error("quillog-report: unknown option " + support::PrintableText(arg) + " (see quillog-report --help)\n");
            return 2;
        }
        break;
    }
    if (first >= args.size()) {
        error(UsageLine);
        return 2;
    }
    if (todayGiven) {
        support::Today.Year = year;
        support::Today.Month = month;
    } else {
        support::ReadToday();
    }

    const std::vector<std::string_view> files(args.begin() + static_cast<std::ptrdiff_t>(first), args.end());
    std::vector<LogPath> paths = LogPaths(files);
    if (paths.empty()) {
        error(NoFileLine);
        return 2;
    }
    // "-" is standard input, wherever it stands (LogPaths made one path of
    // each argument after a leading log directory).
    const std::size_t offset = files.size() - paths.size();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (files[offset + i] != "-") continue;
        paths[i].Path = support::ShortString("/dev/stdin");
        paths[i].Whole = true;
        paths[i].Given = "-";
    }

    const int threads = AssemblyThreads();
    bool anyRead = false;
    bool anyMissed = false;
    // With --follow every file stays as loaded, with the run-wide state it
    // started from.
    std::vector<std::unique_ptr<Loaded>> kept;
    FollowStates states;
    // The files go in batches through the assembly on every core, so that
    // a long list of logs is not all held at once; the run-wide state passes
    // from one batch to the next as from file to file. A batch is written
    // while the next one is read and assembled.
    {
        // Only the loading thread loads while it is there.
        LoadFillBlock = follow ? FollowFillBlock : SpareBlocks::Fill;
        struct Unset {
            bool drop = true;
            ~Unset() {
                LoadFillBlock = nullptr;
                if (drop) SpareBlocks::Get().Drop();
            }
        } unset;
        BatchLoader loader(paths, threads, follow ? &states : nullptr);
        OrderedOutput output(threads, StretchBytes);
        for (;;) {
            bool last = false;
            Batch batch = loader.Take(last);
            if (batch.empty()) break;
            WriteBatch(batch, output, write, [&](const Loaded& file) {
                const LoadOutcome& outcome = file.Outcome;
                const std::string shown = support::PrintableText(file.Path->Given);
                if (!outcome.Read) {
                    error("quillog-report: cannot read " + shown + ": " + outcome.Reason + "\n");
                    anyMissed = true;
                    return;
                }
                anyRead = true;
                if (outcome.Cut || outcome.Damaged) {
                    error("quillog-report: cannot read " + shown + " whole: " + outcome.Reason + "\n");
                    anyMissed = true;
                }
                if (outcome.LfOnly)
                    error("quillog-report: " + shown +
                          ": no CR LF line ends (lines end with LF only); it shows as one line\n");
            });
            if (follow) {
                for (std::unique_ptr<Loaded>& file : batch) kept.push_back(std::move(file));
            } else if (last && processEnds) {
                // Given back one by one, a large file's model and blocks took
                // about as long as formatting its records; the end of the
                // process gives them back at once. (Still referred to, so
                // that a leak check sees nothing lost.)
                static std::vector<Batch>* const left = new std::vector<Batch>;
                left->push_back(std::move(batch));
                unset.drop = false;
            } else {
                for (std::unique_ptr<Loaded>& file : batch) SpareBlocks::Get().Give(file->Entry);
            }
        }
    }
    if (!anyRead) error("quillog-report: no log file was read\n");
    if (flush) flush();
    if (follow) {
        std::vector<ReportedLog> logs;
        for (const std::unique_ptr<Loaded>& file : kept) {
            const bool read = file->Entry.Buffer != nullptr && file->Entry.BufferSize > 0;
            const bool plain = file->Path->Whole && CanFollow(file->Path->Path.View(), file->Outcome);
            logs.push_back({file->Index, FollowSource{&file->Entry, file->Path->Path.Str(), read, plain, file->Dials}});
        }
        if (FollowReport(
                std::move(logs), states, threads, write, flush ? flush : [] {}) == 0)
            return 0;
    }
    return anyMissed ? 1 : 0;
}

}  // namespace reporttool
