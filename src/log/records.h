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
#include <span>
#include <utility>
#include <vector>

#include "support/fidoaddr.h"
#include "support/short_string.h"

namespace logmodel {

// Kind of a session; NoCon and ConEnd are states of the assembly only.
enum class ConnectTypes : std::uint8_t { NoCon = 0, ConEnd = 1, ConIn = 2, ConOut = 3, ConBbs = 4 };

enum class ProtocolTypes : std::uint8_t { Unknown = 0, Hydra = 1, ZedZap = 2 };

// A short string of at most N characters, kept in N + 1 bytes.
template <std::size_t N>
struct BoundedString {
    std::uint8_t Length = 0;
    std::array<char, N> Bytes{};

    void Assign(std::string_view text) {
        Length = static_cast<std::uint8_t>(text.size() < N ? text.size() : N);
        for (std::size_t i = 0; i < Length; ++i) Bytes[i] = text[i];
    }
    std::string_view View() const { return {Bytes.data(), Length}; }
    support::ShortString Str() const { return support::ShortString(View()); }
    bool empty() const { return Length == 0; }
};

// The remote's texts of one session: a pool of short strings (byte 0 is an
// empty text, so an offset that was never set reads as empty) and one offset
// per text. Read them with PoolTextAt or the accessors below.
struct SessionTexts {
    std::uint16_t PoolSize = 1;
    std::uint16_t SysopText = 0;
    std::uint16_t CityText = 0;
    std::uint16_t NameText = 0;
    std::uint16_t MailerText = 0;
    std::uint16_t PhoneText = 0;
    std::uint16_t FlagsText = 0;
    std::uint16_t TimeDiffText = 0;
    const std::uint8_t* Pool = nullptr;  // PoolSize bytes; nullptr reads as all texts empty
};

// The short string stored at offset in the pool (empty for offset 0 or no pool).
support::ShortString PoolTextAt(const SessionTexts& texts, std::uint16_t offset);

// A further address of the remote.
struct AkaNode {
    support::FidoAddr Address{};
};

// One sent or received file. Sent files keep the name as logged (path
// included); received files the file-name part in upper case.
// Kept in 12 bytes (no padding after Size): a session's lists are arrays of them.
struct __attribute__((packed, aligned(4))) TransferRec {
    const std::uint8_t* FileName = nullptr;  // length byte and characters
    std::int32_t Size = 0;                   // always greater than 0
};
static_assert(sizeof(TransferRec) == 12);

support::ShortString TransferName(const TransferRec& transfer);

// One session. The fields that only matter while a session is assembled (the
// pending transfer sizes and start times) live in the assembly's own state.
struct SessionRec {
    std::int32_t TextStart = 0;    // offset of the session's first line in the loaded text
    std::int32_t TextLength = 0;   // bytes of text that belong to the session
    std::uint32_t FirstLine = 0;   // line number of the first line, from 0
    std::int32_t StartTime = 0;    // TimeStamp of the connect line
    support::FidoAddr Address{};
    std::int32_t Baud = 0;
    std::uint16_t Duration = 0;    // seconds, low 16 bits
    std::uint16_t SentNameWidth = 0;  // longest name in SentList
    ConnectTypes Kind = ConnectTypes::NoCon;
    ProtocolTypes Protocol = ProtocolTypes::Unknown;
    bool Online = false;
    bool PasswordError = false;
    bool SessionError = false;
    bool Protected = false;
    bool ExternalRequest = false;
    BoundedString<20> RequestProcessor;
    BoundedString<20> Application;
    SessionTexts Texts;
    std::int32_t RecvCount = 0;
    std::int32_t RecvCps = 0;      // while assembling: the summed receive seconds
    std::int64_t RecvBytes = 0;
    std::int32_t SentCount = 0;
    std::int32_t SentCps = 0;      // while assembling: the summed send seconds
    std::int64_t SentBytes = 0;
    std::span<const AkaNode> AkaList;       // log order
    std::span<const TransferRec> RecvList;  // log order
    std::span<const TransferRec> SentList;  // log order
};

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

    SessionRec& emplace_back() {
        if (chunks_.empty() || chunks_.back().Count == ChunkSize) {
            chunks_.push_back({std::make_unique<SessionRec[]>(ChunkSize), 0});
            firsts_.push_back(size_);
        }
        ++size_;
        return chunks_.back().Data[chunks_.back().Count++];
    }
    void push_back(const SessionRec& session) { emplace_back() = session; }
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
    struct Chunk {
        std::unique_ptr<SessionRec[]> Data;
        std::size_t Count;
    };
    std::vector<Chunk> chunks_;
    std::vector<std::size_t> firsts_;  // index of each chunk's first session
    std::size_t size_ = 0;
    bool uniform_ = true;  // every chunk but the last is full
};

// Owner of everything a file's model points into: the loaded text, the text
// pools, file names, AKA and transfer arrays. Defined in log/assembly.h.
struct FileStorage;
struct FileStorageDeleter {
    void operator()(FileStorage* storage) const;
};

struct LogFileRec {
    support::ShortString FileName;   // file-name part of the path, upper case, at most 12
    SessionList Sessions;
    const char* Buffer = nullptr;    // the loaded text
    std::int32_t BufferSize = 0;
    std::uint32_t SessionCount = 0;  // entries in Sessions, all kinds
    std::uint32_t LineCount = 0;     // CR LF pairs in the text (full count)
    // Start of every LineMarkStep-th line (lines 0, 32, 64, ...), found by the
    // assembly's walk; the viewer's line index starts from them.
    std::vector<std::int32_t> LineMarks;
    std::uint32_t AppCount = 0;      // ConBbs sessions
    bool ShowApps = false;           // the list shows ConBbs sessions
    std::uint32_t DialCount = 0;     // outgoing call attempts
    std::uint32_t FailedDials = 0;   // attempts that did not connect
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

// Clears an entry to the state of a file that was not loaded (empty name, no
// text, no sessions, zero counters, list position 0, 1, 1).
void ClearLogFile(LogFileRec& entry);

}  // namespace logmodel
