// Where a file's model lives: the loaded text and two bump arenas, one of
// memory blocks (text pools, file names) and one of records (address and
// transfer arrays). Their chunks come from the pool of huge pages
// (support::AllocPooled), shared by every arena of the process; a piece too
// large for a chunk gets a block of its own. Everything is released together
// when the file's entry is cleared or destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "log/records.h"

namespace logmodel {

class Arena {
public:
    enum class Source { Blocks, Heap };
    explicit Arena(Source source) : source_(source) {}
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena();

    void* Allocate(std::size_t bytes, std::size_t align);
    // Gives every chunk back (what was handed out must no longer be used).
    void Release();
    // Bytes of the chunks taken so far.
    std::size_t Bytes() const {
        std::size_t total = 0;
        for (const Chunk& chunk : chunks_) total += chunk.Size;
        return total;
    }
    // Bytes handed out so far (alignment gaps included).
    std::size_t UsedBytes() const { return given_; }
    const std::uint8_t* CopyBytes(const void* bytes, std::size_t count);
    // The characters of a short string (cut to 255), with upperCase the
    // letters a-z as capitals.
    const char* CopyName(std::string_view text, bool upperCase = false);
    template <typename T>
    std::span<const T> CopyArray(const std::vector<T>& items) {
        if (items.empty()) return {};
        T* out = static_cast<T*>(Allocate(sizeof(T) * items.size(), alignof(T)));
        for (std::size_t i = 0; i < items.size(); ++i) out[i] = items[i];
        return {out, items.size()};
    }

private:
    struct Chunk {
        char* Data;
        std::size_t Size;
        bool Pooled;  // from the pool, or a block of its own
    };
    Source source_;
    std::vector<Chunk> chunks_;
    std::size_t used_ = 0;   // bytes used in the last chunk
    std::size_t given_ = 0;  // bytes handed out in all chunks
};

struct FileStorage {
    // The loaded text: either a memory block from the loader or an owned copy.
    char* BlockData = nullptr;
    std::int32_t BlockSize = 0;
    std::vector<char> Copy;
    Arena Blocks{Arena::Source::Blocks};
    Arena Records{Arena::Source::Heap};
    // The arenas of the pieces a file was assembled in on several threads.
    std::vector<std::unique_ptr<FileStorage, FileStorageDeleter>> Parts;
    ~FileStorage();
};

}  // namespace logmodel
