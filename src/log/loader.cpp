#include "log/loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/run_error.h"
#include "support/scan.h"

namespace logmodel {

std::int32_t PrevLineStart = 0;

namespace {

// Closes the descriptor however the load ends; the close's outcome is ignored.
struct FileHandle {
    int fd;
    ~FileHandle() { ::close(fd); }
};

constexpr std::int64_t LargestText = 2147483647;

void Fail(LoadOutcome* outcome, int error) {
    if (outcome == nullptr) return;
    outcome->Read = false;
    outcome->Reason = std::strerror(error);
}

void Refuse(LoadOutcome* outcome, const char* reason) {
    if (outcome == nullptr) return;
    outcome->Read = false;
    outcome->Reason = reason;
}

}  // namespace

std::int32_t LoadFile(const support::ShortString& path, support::Block& block, LoadOutcome* outcome) {
    block = support::Block{};
    if (outcome != nullptr) *outcome = LoadOutcome{};
    const std::string name(path.View().substr(0, path.View().find('\0')));
    // Read-only and never created; O_NONBLOCK keeps a named pipe from
    // holding the open up (it is refused below like any other non-file).
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        Fail(outcome, errno);
        return -1;
    }
    FileHandle handle{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) support::RaiseRunError(216);
    if (S_ISDIR(info.st_mode)) {
        Fail(outcome, EISDIR);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        Refuse(outcome, "not a regular file");
        return -1;
    }
    if (outcome != nullptr) outcome->Read = true;
    if (info.st_size <= 0) return 0;
    const std::int64_t size = info.st_size < LargestText ? info.st_size : LargestText;
    if (outcome != nullptr && info.st_size > LargestText) {
        outcome->Cut = true;
        outcome->Reason = "cut at 2147483647 bytes";
    }
    support::AllocBlock(static_cast<std::size_t>(size), block);
    // Bytes appended by a writer after the size was asked are not taken; a
    // read that comes back short is repeated until the end of the file.
    std::int64_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, block.Data + done, static_cast<std::size_t>(size - done));
        if (got < 0) {
            if (errno == EINTR) continue;
            Fail(outcome, errno);
            support::FreeBlock(block);
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    if (done == 0) {
        support::FreeBlock(block);  // the file was emptied after its size was asked
        return 0;
    }
    return static_cast<std::int32_t>(done);
}

std::int32_t NextLine(const char* text, std::int32_t position, std::int32_t remaining, std::uint32_t& counter) {
    const std::int32_t end = support::FindLineEnd(text + position, remaining);
    if (end < 0) return position + remaining;
    PrevLineStart = position;
    ++counter;
    return position + end + 2;
}

}  // namespace logmodel
