// The session model of a log: one LogFileRec per log file, and per file the
// list of its sessions with their texts, further addresses and transfers.
// Built once by the session assembly (log/assembly.h); the views only read it,
// except for the list position and the application toggle of LogFileRec.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/fidoaddr.h"
#include "support/memory.h"
#include "support/short_string.h"

namespace logmodel {

// Kind of a session; NoCon and ConEnd are states of the assembly only.
enum class ConnectTypes : std::uint8_t { NoCon = 0, ConEnd = 1, ConIn = 2, ConOut = 3, ConBbs = 4 };

enum class ProtocolTypes : std::uint8_t { Unknown = 0, Hydra = 1, ZedZap = 2 };

// The remote's texts of one session: a pool of short strings (byte 0 is an
// empty text, so an offset that was never set reads as empty) and one offset
// per text. Read them with SessionText or the accessors below.
// A text that stands in the loaded text as it is kept, and is longer than
// the 4 bytes of an offset, is not copied: its pool entry is its length byte
// and the 4-byte offset of its characters from the text's start. The block
// in front of the pool holds that start, the pool's real size and which
// fields are such references; right after the pool follow two more short
// strings of at most 20: the request processor and the application.
struct SessionTexts {
    // Bytes the texts take as logged (one length byte and the characters
    // each, 1 for the empty text at 0): what the pool's 65535 bytes count.
    std::uint16_t PoolSize = 1;
    std::uint16_t SysopText = 0;
    std::uint16_t CityText = 0;
    std::uint16_t NameText = 0;
    std::uint16_t MailerText = 0;
    std::uint16_t PhoneText = 0;
    std::uint16_t FlagsText = 0;
    std::uint16_t TimeDiffText = 0;
    const std::uint8_t* Pool = nullptr;  // the pool in its block (see above); nullptr: all empty
};

// The texts in the order of their offsets in SessionTexts.
enum class TextField : std::uint8_t { Sysop, City, Name, Mailer, Phone, Flags, TimeDiff };

// What the block holds in front of the pool.
struct PoolHeader {
    const char* Text;     // start of the loaded text the references count from
    std::uint16_t Size;   // bytes of the pool
    std::uint8_t InText;  // bit n: the entry of field n is a reference
};
constexpr std::size_t PoolHeaderBytes = sizeof(const char*) + 2 + 1;
PoolHeader ReadPoolHeader(const std::uint8_t* pool);

// The text of one field (empty for offset 0 or no pool).
support::ShortString SessionText(const SessionTexts& texts, TextField field);
// The same characters where they stand (in the pool or the loaded text).
std::string_view SessionTextView(const SessionTexts& texts, TextField field);

// Longest request processor and application text.
constexpr std::size_t ShortFieldLength = 20;

// A further address of the remote.
struct AkaNode {
    support::FidoAddr Address{};
};

// One sent or received file. Sent files keep the name as logged (path
// included); received files the file-name part in upper case. The name's
// characters are in the loaded text where it stands there as it is kept,
// otherwise in the file's storage.
struct TransferRec {
    const char* FileName = nullptr;  // FileNameLength characters
    std::int32_t Size = 0;           // always greater than 0
    std::uint8_t FileNameLength = 0;
};
static_assert(sizeof(TransferRec) == 16);

support::ShortString TransferName(const TransferRec& transfer);

// One session. The fields that only matter while a session is assembled (the
// pending transfer sizes and start times) live in the assembly's own state.
// Kept small, as a long log has millions: texts and names that stand in the
// loaded text are referred to there, the two short texts live after the text
// pool, and the three lists share one block (Lists).
struct SessionRec {
    std::int32_t TextStart = 0;   // offset of the session's first line in the loaded text
    std::int32_t TextLength = 0;  // bytes of text that belong to the session
    std::uint32_t FirstLine = 0;  // line number of the first line, from 0
    std::int32_t StartTime = 0;   // TimeStamp of the connect line
    support::FidoAddr Address{};
    std::int32_t Baud = 0;
    std::uint16_t Duration = 0;       // seconds, low 16 bits
    std::uint16_t SentNameWidth = 0;  // longest name in SentList
    ConnectTypes Kind = ConnectTypes::NoCon;
    ProtocolTypes Protocol = ProtocolTypes::Unknown;
    bool Online : 1 = false;
    bool PasswordError : 1 = false;
    bool SessionError : 1 = false;
    bool Protected : 1 = false;
    bool ExternalRequest : 1 = false;
    std::uint32_t AkaCount = 0;  // entries in AkaList
    SessionTexts Texts;
    std::int32_t RecvCount = 0;  // entries in RecvList
    std::int32_t RecvCps = 0;    // while assembling: the summed receive seconds
    std::int64_t RecvBytes = 0;
    std::int32_t SentCount = 0;  // entries in SentList
    std::int32_t SentCps = 0;    // while assembling: the summed send seconds
    std::int64_t SentBytes = 0;
    // AkaCount addresses, then RecvCount received and SentCount sent files,
    // each list in log order (see WriteSessionLists); nullptr when all are empty.
    const void* Lists = nullptr;

    std::span<const AkaNode> AkaList() const {
        if (Lists == nullptr) return {};
        return {static_cast<const AkaNode*>(Lists), AkaCount};
    }
    std::span<const TransferRec> RecvList() const {
        if (Lists == nullptr) return {};
        return {TransfersAt(0), static_cast<std::size_t>(RecvCount)};
    }
    std::span<const TransferRec> SentList() const {
        if (Lists == nullptr) return {};
        return {TransfersAt(static_cast<std::size_t>(RecvCount)), static_cast<std::size_t>(SentCount)};
    }
    // Name and version of the external request processor (at most 20).
    std::string_view RequestProcessor() const { return TailText(0); }
    // For ConBbs: the external application's name (at most 20).
    std::string_view Application() const { return TailText(1); }

private:
    const TransferRec* TransfersAt(std::size_t index) const {
        return reinterpret_cast<const TransferRec*>(static_cast<const char*>(Lists) + sizeof(AkaNode) * AkaCount) +
               index;
    }
    std::string_view TailText(int which) const {
        if (Texts.Pool == nullptr) return {};
        const std::uint8_t* at = Texts.Pool + ReadPoolHeader(Texts.Pool).Size;
        if (which == 1) at += at[0] + 1;
        return {reinterpret_cast<const char*>(at + 1), at[0]};
    }
};
static_assert(sizeof(SessionRec) <= 112);

// Bytes of a block that holds the three lists, and the block written (out
// aligned as AkaNode; counts as the session's).
std::size_t SessionListsBytes(std::size_t akas, std::size_t received, std::size_t sent);
void WriteSessionLists(void* out, std::span<const AkaNode> akas, std::span<const TransferRec> received,
                       std::span<const TransferRec> sent);

// Bytes of a session's pool block for a pool of poolSize bytes and the two
// short texts, and the block written (texts cut to 20): text and inText as in
// PoolHeader. Returns where the pool starts in the block (for Texts.Pool).
std::size_t SessionPoolBytes(std::size_t poolSize, std::string_view requestProcessor, std::string_view application);
const std::uint8_t* WriteSessionPool(std::uint8_t* out, std::span<const std::uint8_t> pool,
                                     std::string_view requestProcessor, std::string_view application,
                                     const char* text = nullptr, std::uint8_t inText = 0);

// The session's texts, read from its pool.
support::ShortString SysopText(const SessionRec& session);
support::ShortString CityText(const SessionRec& session);
support::ShortString NameText(const SessionRec& session);
support::ShortString MailerText(const SessionRec& session);
support::ShortString PhoneText(const SessionRec& session);
support::ShortString FlagsText(const SessionRec& session);
support::ShortString TimeDiffText(const SessionRec& session);

// The sessions of one file in log order: index with [], size(), range-for.
// Kept in chunks of up to ChunkSize, so elements never move once appended and
// no space is lost to growth. A list built on several threads takes over the
// chunks of the lists of its pieces, which may be partly filled.
class SessionList {
public:
    static constexpr std::size_t ChunkSize = 256;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    SessionRec& operator[](std::size_t i) { return const_cast<SessionRec&>(std::as_const(*this)[i]); }
    const SessionRec& operator[](std::size_t i) const {
        if (uniform_) return chunks_[i / ChunkSize].Data[i % ChunkSize];
        const auto after = std::upper_bound(firsts_.begin(), firsts_.end(), i);
        const auto chunk = static_cast<std::size_t>(after - firsts_.begin()) - 1;
        return chunks_[chunk].Data[i - firsts_[chunk]];
    }
    SessionRec& front() { return (*this)[0]; }
    const SessionRec& front() const { return (*this)[0]; }
    SessionRec& back() { return (*this)[size_ - 1]; }
    const SessionRec& back() const { return (*this)[size_ - 1]; }

    SessionRec& emplace_back() { return *new (NextSlot()) SessionRec{}; }
    void push_back(const SessionRec& session) { new (NextSlot()) SessionRec(session); }
    // Drops the sessions from index count on (the rest stay where they are).
    void Truncate(std::size_t count) {
        if (count >= size_) return;
        while (!chunks_.empty() && firsts_.back() >= count) {
            chunks_.pop_back();
            firsts_.pop_back();
        }
        if (!chunks_.empty()) chunks_.back().Count = count - firsts_.back();
        size_ = count;
    }
    void clear() {
        chunks_.clear();
        firsts_.clear();
        size_ = 0;
        uniform_ = true;
    }

    // Appends the sessions of other from index from on, taking over its
    // chunks where that can be done (other is left empty).
    void TakeFrom(SessionList& other, std::size_t from) {
        if (from == 0) {
            for (Chunk& chunk : other.chunks_) {
                if (chunk.Count == 0) continue;
                if (!chunks_.empty() && chunks_.back().Count != ChunkSize) uniform_ = false;
                firsts_.push_back(size_);
                size_ += chunk.Count;
                chunks_.push_back(std::move(chunk));
            }
        } else {
            for (std::size_t i = from; i < other.size(); ++i) push_back(other[i]);
        }
        other.clear();
    }

    template <typename List, typename Rec>
    class Iterator {
    public:
        using value_type = SessionRec;
        using difference_type = std::ptrdiff_t;
        Iterator(List* list, std::size_t index) : list_(list), index_(index) {}
        Rec& operator*() const { return (*list_)[index_]; }
        Rec* operator->() const { return &(*list_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }
        bool operator!=(const Iterator& other) const { return index_ != other.index_; }

    private:
        List* list_;
        std::size_t index_;
    };
    using iterator = Iterator<SessionList, SessionRec>;
    using const_iterator = Iterator<const SessionList, const SessionRec>;
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size_}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

private:
    // A chunk's records live in pooled memory (support::AllocPooled): a large
    // model is made of many chunks on every thread, and the pool takes them
    // from huge pages rather than from the threads' heaps in 4 KiB pages.
    static constexpr std::size_t ChunkBytes = sizeof(SessionRec) * ChunkSize;
    static_assert(std::is_trivially_destructible_v<SessionRec>);
    struct FreeChunk {
        void operator()(SessionRec* records) const { support::FreePooled(records, ChunkBytes); }
    };
    using ChunkRecords = std::unique_ptr<SessionRec[], FreeChunk>;
    // A chunk's slots are left as they come: each record is made where it is
    // appended (a copy of the assembled session), so clearing a whole chunk
    // up front would only write every record twice. Nothing reads a slot
    // past a chunk's Count.
    static ChunkRecords NewChunk() { return ChunkRecords(static_cast<SessionRec*>(support::AllocPooled(ChunkBytes))); }
    // The storage of the record appended next, counted as in use.
    void* NextSlot() {
        if (chunks_.empty() || chunks_.back().Count == ChunkSize) {
            chunks_.push_back({NewChunk(), 0});
            firsts_.push_back(size_);
        }
        ++size_;
        return chunks_.back().Data.get() + chunks_.back().Count++;
    }
    struct Chunk {
        ChunkRecords Data;
        std::size_t Count;
    };
    std::vector<Chunk> chunks_;
    std::vector<std::size_t> firsts_;  // index of each chunk's first session
    std::size_t size_ = 0;
    bool uniform_ = true;  // every chunk but the last is full
};

// Owner of everything a file's model points into: the loaded text, the text
// pools, file names, AKA and transfer arrays. Defined in log/storage.h.
struct FileStorage;
struct FileStorageDeleter {
    void operator()(FileStorage* storage) const;
};

struct LogFileRec {
    support::ShortString FileName;  // file-name part of the path, upper case, at most 12
    SessionList Sessions;
    const char* Buffer = nullptr;  // the loaded text
    std::int32_t BufferSize = 0;
    std::uint32_t SessionCount = 0;  // entries in Sessions, all kinds
    std::uint32_t LineCount = 0;     // CR LF pairs in the text (full count)
    // Start of every LineMarkStep-th line (lines 0, 32, 64, ...), found by the
    // assembly's walk; the viewer's line index starts from them.
    std::vector<std::int32_t> LineMarks;
    std::uint32_t AppCount = 0;     // ConBbs sessions
    bool ShowApps = false;          // the list shows ConBbs sessions
    std::uint32_t DialCount = 0;    // outgoing call attempts
    std::uint32_t FailedDials = 0;  // attempts that did not connect
    // List position (for a file without sessions: the text viewer's position).
    std::uint32_t ListTop = 0;
    std::uint16_t ListOrigin = 1;
    std::uint16_t ListRow = 1;
    std::unique_ptr<FileStorage, FileStorageDeleter> Storage;
};

constexpr int MaxLogFiles = 20;
constexpr std::uint32_t LineMarkStep = 32;

// The program's file table: entry n (1 to 20) is LogFileTable[n - 1].
extern std::array<LogFileRec, MaxLogFiles> LogFileTable;

// What ClearLogFile clears: the whole entry, to the state of a file that was
// not loaded (empty name, no text, no sessions, zero counters, list position
// 0, 1, 1), or only the model the assembly fills in (sessions, counters, line
// marks), keeping the text, its storage, the name and the view's fields.
enum class EntryReset : std::uint8_t { Whole, Model };
void ClearLogFile(LogFileRec& entry, EntryReset what = EntryReset::Whole);

}  // namespace logmodel
