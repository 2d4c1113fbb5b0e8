#include "log/storage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "support/memory.h"
#include "support/text.h"

namespace logmodel {

namespace {
constexpr std::size_t LargestChunk = std::size_t{1} << 20;
}

Arena::~Arena() { Release(); }

void Arena::Release() {
    for (const Chunk& chunk : chunks_) {
        support::FreeBlock(chunk.Data, chunk.Size);
    }
    chunks_.clear();
    used_ = 0;
    given_ = 0;
    nextSize_ = firstSize_;
}

void Arena::StartWith(std::size_t bytes) {
    firstSize_ = std::clamp<std::size_t>((bytes + 4095) & ~std::size_t{4095}, 4096, LargestChunk);
    if (chunks_.empty()) nextSize_ = firstSize_;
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
    std::size_t size = nextSize_;
    if (nextSize_ < LargestChunk) nextSize_ *= 2;
    if (size < bytes) size = (bytes + 4095) & ~std::size_t{4095};
    chunks_.reserve(chunks_.size() + 1);
    // Whole pages, of which only those written are taken, so the unused end
    // of the last chunk costs nothing. Records stand in for heap memory:
    // running out of them is run-time error 203, as for the heap.
    size = support::BlockSizeInPages(std::max(bytes, size - 64));
    char* data = static_cast<char*>(support::AllocBlockOnTouch(size, source_ == Source::Blocks ? 216 : 203));
    chunks_.push_back({data, size});
    used_ = bytes;
    given_ += bytes;
    return data;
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
