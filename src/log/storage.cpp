#include "log/storage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "support/memory.h"
#include "support/text.h"

namespace logmodel {

namespace {
// A chunk of an arena: small, as a chunk's unused end counts too (the pool's
// huge pages are taken whole), and each costs only a step of the pool.
constexpr std::size_t ChunkBytes = std::size_t{16} << 10;
}  // namespace

Arena::~Arena() { Release(); }

void Arena::Release() {
    for (const Chunk& chunk : chunks_) {
        if (chunk.Pooled)
            support::FreePooled(chunk.Data, chunk.Size);
        else
            support::FreeBlock(chunk.Data, chunk.Size);
    }
    chunks_.clear();
    used_ = 0;
    given_ = 0;
}

void* Arena::Allocate(std::size_t bytes, std::size_t align) {
    if (!chunks_.empty()) {
        const Chunk& last = chunks_.back();
        const std::size_t at = (used_ + align - 1) & ~(align - 1);
        if (at + bytes <= last.Size) {
            given_ += at + bytes - used_;
            used_ = at + bytes;
            return last.Data + at;
        }
    }
    chunks_.reserve(chunks_.size() + 1);
    // Records stand in for heap memory: running out of them is run-time
    // error 203, as for the heap; blocks are 216.
    const int failureCode = source_ == Source::Blocks ? 216 : 203;
    Chunk chunk{};
    if (bytes <= ChunkBytes) {
        chunk = {static_cast<char*>(support::AllocPooled(ChunkBytes, failureCode)), ChunkBytes, true};
    } else {
        // Whole pages, of which only those written are taken.
        const std::size_t size = support::BlockSizeInPages(bytes);
        chunk = {static_cast<char*>(support::AllocBlockOnTouch(size, failureCode)), size, false};
    }
    chunks_.push_back(chunk);
    used_ = bytes;
    given_ += bytes;
    return chunk.Data;
}

const std::uint8_t* Arena::CopyBytes(const void* bytes, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(Allocate(count, 1));
    if (count != 0) std::memcpy(out, bytes, count);
    return out;
}

const char* Arena::CopyName(std::string_view text, bool upperCase) {
    const std::size_t n = text.size() > 255 ? 255 : text.size();
    if (n == 0) return "";
    auto* out = static_cast<char*>(Allocate(n, 1));
    std::memcpy(out, text.data(), n);
    if (upperCase)
        for (std::size_t i = 0; i < n; ++i) out[i] = support::AsciiUpper(out[i]);
    return out;
}

FileStorage::~FileStorage() {
    if (BlockData != nullptr) support::FreeBlock(BlockData, BlockSize);
}

}  // namespace logmodel
