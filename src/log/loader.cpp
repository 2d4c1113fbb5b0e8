#include "log/loader.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "log/decompress.h"
#include "log/textsink.h"
#include "support/printable.h"
#include "support/run_error.h"
#include "support/scan.h"
#include "support/text.h"

namespace logmodel {

std::int32_t PrevLineStart = 0;
WaitHook LoadWaitHook = nullptr;
FillBlockSource LoadFillBlock = nullptr;

namespace {

// Closes the descriptor however the load ends; the close's outcome is ignored.
struct FileHandle {
    int fd;
    ~FileHandle() { ::close(fd); }
};

// A block that is given back unless it is handed on (a break or a run-time
// error may end the load at any wait).
struct BlockHolder {
    support::Block block;
    ~BlockHolder() {
        if (block.Data != nullptr) support::FreeBlock(block);
    }
    support::Block Release() {
        const support::Block out = block;
        block = support::Block{};
        return out;
    }
};

constexpr std::size_t FirstStreamBlock = std::size_t{1} << 16;
constexpr int WaitMilliseconds = 100;

const char* const CutReason = "cut at 2147483647 bytes";

void Fail(LoadOutcome& outcome, int error) {
    outcome.Read = false;
    outcome.Reason = std::strerror(error);
}

void Refuse(LoadOutcome& outcome, const char* reason) {
    outcome.Read = false;
    outcome.Reason = reason;
}

void MarkCut(LoadOutcome& outcome) {
    outcome.Cut = true;
    outcome.Reason = CutReason;
}

// A regular file is copied into the program's own block, so that what was
// read stays as it was whatever happens to the file afterwards (a rewrite, a
// truncation, a replacement). A large one is read in units of one huge page
// by the loading thread and a pool of helpers side by side, each committing
// the pages it writes: the copy then costs about what mapping the file and
// touching its pages would. Units are handed out one at a time and the loader
// takes them too, so a helper that is slow to wake (all cores busy with the
// assembly of the files before) never holds a load up; it finds the work done.
constexpr std::int64_t UnitBytes = std::int64_t{2} << 20;
constexpr int MostHelpers = 15;

int UsableCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) return CPU_COUNT(&allowed);
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

// Reads [offset, offset + size) of fd to into; the bytes read, short only
// where the file ends earlier. A failed read leaves its errno in error.
std::int64_t ReadRange(int fd, char* into, std::int64_t offset, std::int64_t size, int& error) {
    std::int64_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(fd, into + done, static_cast<std::size_t>(size - done), static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

// One file being read in units. Everything but the units' own bytes is
// guarded by the pool's lock.
struct ReadJob {
    int Fd = -1;
    char* Into = nullptr;
    std::int64_t Size = 0;
    std::int64_t Units = 0;
    std::int64_t Next = 0;  // the first unit nobody has taken
    std::int64_t Done = 0;
    std::vector<std::int64_t> Got;  // per unit
    int Error = 0;
};

// The helpers live as long as the process; they wait with every signal
// blocked, so that signals meant for the program reach its main thread. The
// pool is never destroyed (the helpers may still wait on it at exit). A child
// made by fork has no helpers: its loads read every unit themselves.
class ReaderPool {
public:
    static ReaderPool& Get() {
        static ReaderPool* const pool = [] {
            auto* made = new ReaderPool(std::min(UsableCores() - 1, MostHelpers));
            ::pthread_atfork([] { pool->mutex_.lock(); }, [] { pool->mutex_.unlock(); },
                             [] {
                                 pool->helpers_ = 0;
                                 pool->jobs_.clear();
                                 pool->mutex_.unlock();
                             });
            return made;
        }();
        return *pool;
    }

    void Read(ReadJob& job) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (helpers_ > 0) {
            jobs_.push_back(&job);
            work_.notify_all();
        }
        while (job.Next < job.Units) RunUnit(job, lock);
        finished_.wait(lock, [&] { return job.Done == job.Units; });
    }

private:
    explicit ReaderPool(int helpers) {
        sigset_t all;
        sigset_t saved;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &saved);
        for (int i = 0; i < helpers; ++i) {
            try {
                std::thread([this] { Help(); }).detach();
                ++helpers_;
            } catch (const std::system_error&) {
                break;  // fewer helpers: the loader reads more itself
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }

    // Takes the job's next unit and reads it, the lock released meanwhile.
    void RunUnit(ReadJob& job, std::unique_lock<std::mutex>& lock) {
        const std::int64_t unit = job.Next++;
        if (job.Next == job.Units) std::erase(jobs_, &job);
        lock.unlock();
        const std::int64_t offset = unit * UnitBytes;
        int error = 0;
        const std::int64_t got =
            ReadRange(job.Fd, job.Into + offset, offset, std::min(UnitBytes, job.Size - offset), error);
        lock.lock();
        job.Got[static_cast<std::size_t>(unit)] = got;
        if (error != 0 && job.Error == 0) job.Error = error;
        if (++job.Done == job.Units) finished_.notify_all();
    }

    void Help() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return !jobs_.empty(); });
            RunUnit(*jobs_.front(), lock);
        }
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable finished_;
    std::vector<ReadJob*> jobs_;  // those with units left
    int helpers_ = 0;
};

// Bytes appended by a writer after the size was asked are not taken; a file
// that got shorter meanwhile gives the text up to its first missing byte.
// -1 when a read fails.
std::int64_t ReadRegular(int fd, std::int64_t fileSize, support::Block& block, LoadOutcome& outcome) {
    if (fileSize <= 0) return 0;
    const std::int64_t size = fileSize < LargestText ? fileSize : LargestText;
    if (fileSize > LargestText) MarkCut(outcome);
    (LoadFillBlock != nullptr ? LoadFillBlock : support::AllocBlockToFill)(static_cast<std::size_t>(size), block);
    int error = 0;
    std::int64_t done = 0;
    if (size <= 2 * UnitBytes) {
        done = ReadRange(fd, block.Data, 0, size, error);
    } else {
        ReadJob job;
        job.Fd = fd;
        job.Into = block.Data;
        job.Size = size;
        job.Units = (size + UnitBytes - 1) / UnitBytes;
        job.Got.assign(static_cast<std::size_t>(job.Units), 0);
        ReaderPool::Get().Read(job);
        error = job.Error;
        for (std::int64_t unit = 0; unit < job.Units; ++unit) {
            const std::int64_t got = job.Got[static_cast<std::size_t>(unit)];
            done += got;
            if (got < std::min(UnitBytes, size - unit * UnitBytes)) break;
        }
    }
    if (error != 0) {
        Fail(outcome, error);
        return -1;
    }
    return done;
}

// Whether fd is a pipe without a name: it can get no new writer, so once it
// is empty and has none it has ended.
bool UnnamedPipe(int fd) {
    char link[64];
    char target[32] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length >= 5 && std::memcmp(target, "pipe:", 5) == 0;
}

// A pipe or character device, read to its end in a growing block. A named
// pipe that no writer has opened yet reads as ended at once: it is waited for
// until the first byte comes or a writer closes it, calling the wait hook
// meanwhile. -1 when a read fails.
std::int64_t ReadStream(int fd, bool namedPipe, support::Block& block, LoadOutcome& outcome) {
    // A pipe that keeps sending is a long load too: the sink calls the hook.
    TextSink sink(LargestText, FirstStreamBlock, ProgressStep, LoadWaitHook);
    bool hungUp = false;
    while (!sink.Cut()) {
        std::size_t room = 0;
        char* into = sink.Room(room);
        if (into == nullptr) support::RaiseRunError(216);  // the text of a plain log
        const ssize_t got = ::read(fd, into, room);
        if (got > 0) {
            sink.Took(static_cast<std::size_t>(got));
            continue;
        }
        if (got == 0 && (!namedPipe || sink.Used() != 0 || hungUp)) break;
        if (got < 0 && errno != EAGAIN && errno != EINTR) {
            Fail(outcome, errno);
            return -1;
        }
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, WaitMilliseconds);
        if (ready > 0 && (wait.revents & (POLLHUP | POLLERR)) != 0) hungUp = true;
        if (ready == 0 || (ready < 0 && errno == EINTR)) {
            if (LoadWaitHook != nullptr) LoadWaitHook();
        }
    }
    if (sink.Cut()) MarkCut(outcome);  // more than the largest text: the rest is not taken
    const auto used = static_cast<std::int64_t>(sink.Used());
    block = sink.Release();
    return used;
}

}  // namespace

std::int32_t LoadFile(const support::ShortString& path, support::Block& block, LoadOutcome* outcome) {
    block = support::Block{};
    LoadOutcome unused;
    LoadOutcome& result = outcome != nullptr ? *outcome : unused;
    result = LoadOutcome{};
    const std::string name(path.View().substr(0, path.View().find('\0')));
    // Read-only and never created; O_NONBLOCK keeps a named pipe without a
    // writer from holding the open up (it is waited for while reading).
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        Fail(result, errno);
        return -1;
    }
    FileHandle handle{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) support::RaiseRunError(216);
    if (S_ISDIR(info.st_mode)) {
        Fail(result, EISDIR);
        return -1;
    }
    // A terminal would be read until the user ends it, the keys meant for
    // the program taken as log bytes (a forgotten "<" before a file name).
    if (S_ISCHR(info.st_mode) && ::isatty(fd) != 0) {
        Refuse(result, "is a terminal");
        return -1;
    }
    BlockHolder raw;
    std::int64_t size = 0;
    if (S_ISREG(info.st_mode)) {
        size = ReadRegular(fd, info.st_size, raw.block, result);
    } else if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
        size = ReadStream(fd, S_ISFIFO(info.st_mode) && !UnnamedPipe(fd), raw.block, result);
    } else {
        Refuse(result, "not a regular file, pipe or character device");
        return -1;
    }
    if (size < 0) return -1;
    result.Read = true;
    if (size == 0) return 0;

    const Compression kind = DetectCompression(raw.block.Data, static_cast<std::size_t>(size));
    if (kind != Compression::None) {
        BlockHolder plain;
        const Unpacked unpacked =
            Decompress(kind, raw.block.Data, static_cast<std::size_t>(size), LargestText, plain.block, LoadWaitHook);
        support::FreeBlock(raw.block);
        if (unpacked.NoMemory) {
            Refuse(result, unpacked.Reason.c_str());
            return -1;
        }
        raw.block = plain.Release();
        size = unpacked.Size;
        // A packed file cut at the limit is cut, whatever its decoder made of the end.
        if (!result.Cut) {
            result.Cut = unpacked.Cut;
            result.Damaged = unpacked.Damaged;
            result.Reason = unpacked.Reason;
        }
        if (size == 0) return 0;
    }

    const auto length = static_cast<std::int32_t>(size);
    result.LfOnly = support::FindLineEnd(raw.block.Data, length) < 0 &&
                    std::memchr(raw.block.Data, '\n', static_cast<std::size_t>(length)) != nullptr;
    block = raw.Release();
    return length;
}

LoadOutcome PathCutOutcome() {
    LoadOutcome outcome;
    outcome.Reason = "path longer than 255 characters";
    return outcome;
}

std::vector<std::string> LoadNotices(std::string_view program, std::string_view path, const LoadOutcome& outcome) {
    std::vector<std::string> lines;
    const std::string shown = support::PrintableText(path);
    const std::string lead = std::string(program) + ": ";
    if (!outcome.Read || outcome.Cut || outcome.Damaged)
        lines.push_back(lead + "cannot read " + shown + ": " + outcome.Reason);
    if (outcome.Read && outcome.LfOnly)
        lines.push_back(lead + shown + ": no CR LF line ends (lines end with LF only); it shows as one line");
    return lines;
}

std::int32_t NextLine(const char* text, std::int32_t position, std::int32_t remaining, std::uint32_t& counter) {
    const std::int32_t end = support::FindLineEnd(text + position, remaining);
    if (end < 0) return position + remaining;
    PrevLineStart = position;
    ++counter;
    return position + end + 2;
}

}  // namespace logmodel
