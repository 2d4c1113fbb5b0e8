#include "log/loader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "log/decompress.h"
#include "support/printable.h"
#include "support/run_error.h"
#include "support/scan.h"
#include "support/text.h"

namespace logmodel {

std::int32_t PrevLineStart = 0;
WaitHook LoadWaitHook = nullptr;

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

// A regular file: mapped where it can be, else read into a block. -1 when a
// read fails.
std::int64_t ReadRegular(int fd, std::int64_t fileSize, support::Block& block, LoadOutcome& outcome) {
    if (fileSize <= 0) return 0;
    const std::int64_t size = fileSize < LargestText ? fileSize : LargestText;
    if (fileSize > LargestText) MarkCut(outcome);
    if (support::MapFileBlock(fd, static_cast<std::size_t>(size), block)) return size;
    support::AllocBlock(static_cast<std::size_t>(size), block);
    // Bytes appended by a writer after the size was asked are not taken; a
    // read that comes back short is repeated until the end of the file.
    std::int64_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, block.Data + done, static_cast<std::size_t>(size - done));
        if (got < 0) {
            if (errno == EINTR) continue;
            Fail(outcome, errno);
            return -1;
        }
        if (got == 0) break;
        done += got;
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
    std::size_t used = 0;
    std::size_t reported = 0;  // progress steps passed
    bool hungUp = false;
    char probe = 0;
    for (;;) {
        char* into = &probe;
        std::size_t room = 1;
        if (static_cast<std::int64_t>(used) < LargestText) {
            if (block.Data == nullptr || used == static_cast<std::size_t>(block.Size)) {
                const std::size_t grown = block.Data == nullptr ? FirstStreamBlock : used * 2;
                support::ResizeBlock(block, grown < static_cast<std::size_t>(LargestText) ? grown
                                                                                        : static_cast<std::size_t>(LargestText));
            }
            into = block.Data + used;
            room = static_cast<std::size_t>(block.Size) - used;
        }
        const ssize_t got = ::read(fd, into, room);
        if (got > 0) {
            if (into == &probe) {
                MarkCut(outcome);  // more than the largest text: the rest is not taken
                break;
            }
            used += static_cast<std::size_t>(got);
            // A pipe that keeps sending is a long load too.
            if (LoadWaitHook != nullptr && used / ProgressStep != reported) {
                reported = used / ProgressStep;
                LoadWaitHook();
            }
            continue;
        }
        if (got == 0 && (!namedPipe || used != 0 || hungUp)) break;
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
    if (used == 0) {
        if (block.Data != nullptr) support::FreeBlock(block);
    } else if (used != static_cast<std::size_t>(block.Size)) {
        support::ResizeBlock(block, used);
    }
    return static_cast<std::int64_t>(used);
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
        const Unpacked unpacked = Decompress(kind, raw.block.Data, static_cast<std::size_t>(size), LargestText, plain.block,
                                             LoadWaitHook);
        support::FreeBlock(raw.block);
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
