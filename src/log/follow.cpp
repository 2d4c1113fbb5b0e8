#include "log/follow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "log/cmdline.h"
#include "log/decompress.h"
#include "log/loader.h"
#include "log/sessionwalk.h"
#include "log/storage.h"
#include "support/memory.h"
#include "support/printable.h"

namespace logmodel {

namespace {

// How much of what was read last from a file is compared again at each look:
// a change there means the file was rewritten, so it counts as replaced.
constexpr std::size_t TailBytes = 4096;
// The least a file's own text block holds once it grew.
constexpr std::int64_t FirstTextBlock = 64 * 1024;
// The least room kept after a loaded text for its growth.
constexpr std::size_t FirstRoom = std::size_t{1} << 20;

bool SameState(const RunWideState& a, const RunWideState& b) {
    return a.MailingName == b.MailingName && a.MailingAddress == b.MailingAddress &&
           a.PendingSendLine == b.PendingSendLine && a.PendingRecvLine == b.PendingRecvLine;
}

// Closes a descriptor however a look ends.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

int OpenForReading(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// Reads up to count bytes at offset; fewer when the file ends first, -1 on
// an error.
std::int64_t ReadAt(int fd, char* into, std::int64_t count, std::int64_t offset) {
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, into + done, static_cast<std::size_t>(count - done), offset + done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? done : -1;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace

struct Follower::File {
    FollowSource Source;
    RunWideState Start;  // the run-wide state the file starts from
    RunWideState End;    // and the one it leaves
    // The file now at the path: its identity (Known false while it is
    // missing, unreadable or not a regular file), the bytes of it read so
    // far and the last of those bytes.
    bool Known = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    std::int64_t Offset = 0;
    std::string Tail;
    // The text once the file gained anything: a block of this follower, or
    // (InPlace) the loaded block itself where the load kept room after it,
    // holding the assembled text [0, Size) and after it the bytes of a line
    // not yet ended (Pending). Blocks it outgrew stay until the entry that
    // refers to them was assembled again; the loaded block stays with the
    // entry's storage, which gives it back.
    bool Own = false;
    bool InPlace = false;
    support::Block Text;
    std::int32_t Size = 0;
    std::int32_t Pending = 0;
    std::vector<support::Block> Retired;
    // Where the walk that made the entry's model (the load's, an assembly's
    // here, or the follower's own) last stood between calls with nothing it
    // made depending on where the text ended: a walk from there on a longer
    // text goes on as the walk from the start would. Valid only while the
    // entry holds that walk's model.
    ResumePoint From;
    // The arenas of the last walk from From: what they hold past From is
    // dropped with the next walk; the sessions before the next From stay.
    std::unique_ptr<FileStorage, FileStorageDeleter> Arenas;
    std::uint32_t ArenasFirst = 0;  // the first session it holds
    bool Stopped = false;           // it grew past the largest text: no more is read
    bool Dirty = false;             // it gained lines not yet assembled

    void ReserveText(std::int64_t bytes) {
        if (Own && Text.Size >= bytes) return;
        const LogFileRec& entry = *Source.Entry;
        if (!Own && entry.Storage && entry.Storage->BlockData != nullptr && entry.Buffer == entry.Storage->BlockData) {
            // Grown where it stands, when the load kept room enough.
            const std::size_t place = support::BytesInPlace(entry.Storage->BlockData);
            if (place >= static_cast<std::uint64_t>(bytes)) {
                Text.Data = entry.Storage->BlockData;
                Text.Size = static_cast<std::int32_t>(std::min<std::uint64_t>(place, LargestText));
                Own = true;
                InPlace = true;
                return;
            }
        }
        const std::int64_t grown = std::max<std::int64_t>({bytes, std::int64_t{Size} * 2, FirstTextBlock});
        const auto capacity = static_cast<std::int32_t>(std::min<std::int64_t>(grown, LargestText));
        support::Block block;
        block.Data = static_cast<char*>(support::AllocBlockOnTouch(static_cast<std::size_t>(capacity)));
        block.Size = capacity;
        const char* from = Own ? Text.Data : entry.Buffer;
        const std::int64_t keep = std::int64_t{Size} + Pending;
        if (keep > 0 && from != nullptr) std::memcpy(block.Data, from, static_cast<std::size_t>(keep));
        if (Own && !InPlace) Retired.push_back(Text);
        Text = block;
        Own = true;
        InPlace = false;
    }

    void KeepTail(const char* bytes, std::int64_t count) {
        if (count >= static_cast<std::int64_t>(TailBytes)) {
            Tail.assign(bytes + count - TailBytes, TailBytes);
            return;
        }
        Tail.append(bytes, static_cast<std::size_t>(count));
        if (Tail.size() > TailBytes) Tail.erase(0, Tail.size() - TailBytes);
    }
};

void FollowFillBlock(std::size_t size, support::Block& block) {
    support::AllocBlockToFillWithRoom(size, block, std::max<std::size_t>(FirstRoom, size / 8));
}

bool CanFollow(std::string_view path, const LoadOutcome& outcome) {
    if (!outcome.Read || outcome.Cut || outcome.Damaged) return false;
    const Fd file{OpenForReading(std::string(path))};
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    char head[8] = {};
    const std::int64_t got = ReadAt(file.fd, head, sizeof head, 0);
    return got >= 0 && DetectCompression(head, static_cast<std::size_t>(got)) == Compression::None;
}

Follower::Follower(std::vector<FollowSource> files, const std::vector<RunWideState>& starts, int threads,
                   std::int32_t pieceBytes, bool collectDials, const std::vector<ResumePoint>& resumes)
    : threads_(threads), pieceBytes_(pieceBytes), collectDials_(collectDials) {
    std::size_t next = 0;
    for (FollowSource& source : files) {
        auto file = std::make_unique<File>();
        file->Source = std::move(source);
        if (file->Source.Assembled && next < starts.size()) {
            if (next < resumes.size()) file->From = resumes[next];
            file->Start = starts[next++];
        }
        files_.push_back(std::move(file));
    }
    // A file that was not assembled leaves the state as it found it.
    RunWideState after = RunWide;
    for (std::size_t i = files_.size(); i-- > 0;) {
        File& file = *files_[i];
        file.End = after;
        if (!file.Source.Assembled) file.Start = after;
        after = file.Start;
    }
    for (const std::unique_ptr<File>& owned : files_) {
        File& file = *owned;
        if (!file.Source.Follow) continue;
        const LogFileRec& entry = *file.Source.Entry;
        file.Size = entry.Buffer != nullptr ? std::max(entry.BufferSize, 0) : 0;
        file.Offset = file.Size;
        if (file.Size > 0) file.KeepTail(entry.Buffer, file.Size);
        struct stat info {};
        if (::stat(file.Source.Path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            file.Known = true;
            file.Device = info.st_dev;
            file.Inode = info.st_ino;
        }
    }
}

Follower::~Follower() {
    for (const std::unique_ptr<File>& file : files_) {
        if (!file->Own) continue;
        ClearLogFile(*file->Source.Entry);
        if (!file->InPlace) support::FreeBlock(file->Text.Data, static_cast<std::size_t>(file->Text.Size));
        for (const support::Block& block : file->Retired)
            support::FreeBlock(block.Data, static_cast<std::size_t>(block.Size));
    }
}

std::vector<std::string> Follower::Paths() const {
    std::vector<std::string> paths;
    for (const std::unique_ptr<File>& file : files_)
        if (file->Source.Follow) paths.push_back(file->Source.Path);
    return paths;
}

bool Follower::Read(File& file) {
    if (file.Stopped) return false;
    const Fd at{OpenForReading(file.Source.Path)};
    struct stat info {};
    if (at.fd < 0 || ::fstat(at.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // Gone or unreadable: what was read stays; when a file is there
        // again it is a new one.
        file.Known = false;
        return false;
    }
    bool replaced =
        !file.Known || info.st_dev != file.Device || info.st_ino != file.Inode || info.st_size < file.Offset;
    if (!replaced && !file.Tail.empty()) {
        std::string again(file.Tail.size(), '\0');
        const auto count = static_cast<std::int64_t>(again.size());
        replaced = ReadAt(at.fd, again.data(), count, file.Offset - count) != count || again != file.Tail;
    }
    if (replaced) {
        // Read from its start, as if appended to what was read before.
        file.Known = true;
        file.Device = info.st_dev;
        file.Inode = info.st_ino;
        file.Offset = 0;
        file.Tail.clear();
    }
    const std::int64_t gained = info.st_size - file.Offset;
    if (gained <= 0) return false;
    const std::int64_t held = std::int64_t{file.Size} + file.Pending;
    if (held + gained > LargestText) {
        file.Stopped = true;
        return false;
    }
    file.ReserveText(held + gained);
    char* into = file.Text.Data + held;
    const std::int64_t got = ReadAt(at.fd, into, gained, file.Offset);
    if (got <= 0) return false;
    file.KeepTail(into, got);
    file.Offset += got;
    file.Pending += static_cast<std::int32_t>(got);

    // Whole lines only: up to the last CR LF, which may pair the last byte
    // taken before with the first one read now.
    const char* text = file.Text.Data;
    const std::int64_t end = held + got;
    const std::int64_t low = std::max<std::int64_t>(file.Size - 1, 0);
    for (std::int64_t i = end - 2; i >= low; --i) {
        if (text[i] == '\r' && text[i + 1] == '\n') {
            file.Size = static_cast<std::int32_t>(i + 2);
            file.Pending = static_cast<std::int32_t>(end - (i + 2));
            return true;
        }
    }
    return false;
}

void Follower::Assemble(File& file, const RunWideState& start) {
    LogFileRec& entry = *file.Source.Entry;
    file.Start = start;
    LogFileRec fresh;
    fresh.Storage.reset(new FileStorage);
    if (file.Own) {
        fresh.Buffer = file.Text.Data;
        fresh.BufferSize = file.Size;
    } else if (entry.Storage) {
        fresh.Buffer = entry.Buffer;
        fresh.BufferSize = entry.BufferSize;
    }
    if (fresh.Buffer == nullptr || fresh.BufferSize <= 0) {
        file.End = start;
        file.From = ResumePoint();
        return;
    }
    if (entry.Storage && (!file.Own || file.InPlace)) {
        // The loaded block moves over as it is: the text (assembled again
        // only for the state it starts from), or where it grew in place.
        FileStorage& old = *entry.Storage;
        fresh.Storage->BlockData = old.BlockData;
        fresh.Storage->BlockSize = old.BlockSize;
        fresh.Storage->Copy = std::move(old.Copy);
        old.BlockData = nullptr;
    }
    if (collectDials_) file.Source.Dials.clear();
    RunWide = start;
    {
        // No more threads than the text has pieces: a small file grows
        // often, and starting idle threads for it costs more than its walk.
        const auto pieces = std::max<std::int64_t>(1, fresh.BufferSize / std::max(pieceBytes_, 1));
        ParallelAssembly assembly(static_cast<int>(std::min<std::int64_t>(threads_, pieces)), pieceBytes_);
        assembly.Add(fresh, collectDials_ ? &file.Source.Dials : nullptr);
        assembly.Finish();
        file.From = assembly.ResumePoints().front();
    }
    file.End = RunWide;
    fresh.FileName = entry.FileName.empty() ? LogFileName(file.Source.Path) : entry.FileName;
    fresh.ShowApps = entry.ShowApps;
    fresh.ListTop = entry.ListTop;
    fresh.ListOrigin = entry.ListOrigin;
    fresh.ListRow = entry.ListRow;
    entry = std::move(fresh);
    file.Arenas.reset();
    for (const support::Block& block : file.Retired)
        support::FreeBlock(block.Data, static_cast<std::size_t>(block.Size));
    file.Retired.clear();
}

// The file's walk goes on from where the walk that made its model last stood
// safely between calls, against the model as it stood there (From.Run is the
// state there for the state the file starts from now). What the model holds
// from before that point stays where it lives: the load's or an assembly's
// sessions, arenas and text, or those of an earlier walk here.
void Follower::Extend(File& file) {
    LogFileRec& entry = *file.Source.Entry;
    const ResumePoint from = file.From;
    const char* text = file.Own ? file.Text.Data : entry.Buffer;
    // Back to the model at the resume point. The last walk's arenas stay
    // with the entry when sessions before that point live there.
    entry.Sessions.Truncate(from.Sessions);
    entry.SessionCount = from.Sessions;
    entry.AppCount = from.Apps;
    entry.DialCount = from.DialCount;
    entry.FailedDials = from.Failed;
    entry.LineMarks.resize(
        std::min<std::size_t>(entry.LineMarks.size(), (from.Line + LineMarkStep - 1) / LineMarkStep));
    if (collectDials_ && file.Source.Dials.size() > from.Dials) file.Source.Dials.resize(from.Dials);
    if (file.Arenas && from.Sessions > file.ArenasFirst) entry.Storage->Parts.push_back(std::move(file.Arenas));
    file.Arenas.reset(new FileStorage);
    file.ArenasFirst = from.Sessions;
    entry.Buffer = text;
    entry.BufferSize = file.Size;
    if (entry.FileName.empty()) entry.FileName = LogFileName(file.Source.Path);

    const bool onePass = threads_ <= 1;
    if (onePass) PrevLineStart = from.Pos;
    SessionWalk walk(text, file.Size, from.Pos, from.Line, from.Run);
    walk.SetOutput(entry, *file.Arenas);
    walk.CollectDials(collectDials_ ? &file.Source.Dials : nullptr);
    if (onePass) walk.SetPrevLineStart();
    walk.KeepMarks(INT32_MAX);
    while (walk.Position() < file.Size) {
        walk.Run(file.Size, true);
        // Only a point with more text after it: what was made on the last
        // line may depend on its being the last.
        if (!walk.InCall() && !walk.LookedToEnd() && walk.Position() < file.Size) {
            RunWideUse use = from.Use;
            use.Merge(walk.Use());
            file.From = {true,
                         walk.Position(),
                         walk.Line(),
                         walk.RunState(),
                         use,
                         entry.SessionCount,
                         entry.AppCount,
                         entry.DialCount,
                         entry.FailedDials,
                         collectDials_ ? file.Source.Dials.size() : 0};
        }
    }
    walk.Run();  // a call still open at the end
    entry.LineCount = walk.Line();
    file.End = walk.RunState();
}

bool Follower::Check() {
    for (const std::unique_ptr<File>& file : files_)
        if (file->Source.Follow && Read(*file)) file->Dirty = true;
    bool changed = false;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        File& file = *files_[i];
        const RunWideState start = i == 0 ? file.Start : files_[i - 1]->End;
        if (file.Dirty || !SameState(start, file.Start)) {
            const bool hadText = file.Source.Entry->BufferSize > 0 || file.Own;
            // Walked on where the model's walk left a resume point and what
            // it read of the state the file starts from before that point is
            // the same (the state there then follows the new start where the
            // walk had not set it); otherwise assembled again, whole.
            if (file.Source.Follow && file.Size > 0 && file.From.Valid &&
                !file.From.Use.ReadPartDiffers(start, file.Start)) {
                RunWideState there = start;
                file.From.Use.CopySetParts(file.From.Run, there);
                file.From.Run = there;
                file.Start = start;
                Extend(file);
            } else
                Assemble(file, start);
            changed = changed || hadText;
            file.Dirty = false;
        }
    }
    if (!files_.empty()) RunWide = files_.back()->End;
    return changed;
}

const LogFileRec* Follower::Entry(std::size_t file) const { return files_[file]->Source.Entry; }

const std::vector<DialAttempt>& Follower::Dials(std::size_t file) const { return files_[file]->Source.Dials; }

std::vector<std::string> Follower::Notices(std::string_view program) const {
    std::vector<std::string> lines;
    for (const std::unique_ptr<File>& file : files_) {
        if (!file->Stopped) continue;
        lines.push_back(std::string(program) + ": " + support::PrintableText(file->Source.Path) +
                        ": grew past 2147483647 bytes; what it gained after that was not read");
    }
    return lines;
}

}  // namespace logmodel
