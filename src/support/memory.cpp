#include "support/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "support/run_error.h"

namespace support {

namespace {

// Each block carries, just in front of its data, the size of its whole
// mapping and how far the data lies from the mapping's start, so that it can
// be given back by its address alone.
struct Header {
    std::size_t Total;
    std::size_t Lead;
};
static_assert(sizeof(Header) == 16);
constexpr std::size_t HeaderSize = sizeof(Header);
constexpr std::size_t LargeBlock = std::size_t{4} << 20;
constexpr std::size_t HugePage = std::size_t{2} << 20;
constexpr std::size_t LargestBlock = std::size_t{1} << 46;  // beyond any address space we map

Header ReadHeader(const void* data) {
    Header header{};
    std::memcpy(&header, static_cast<const char*>(data) - HeaderSize, HeaderSize);
    return header;
}

void WriteHeader(void* data, const Header& header) {
    std::memcpy(static_cast<char*>(data) - HeaderSize, &header, HeaderSize);
}

}  // namespace

void* AllocBlock(std::size_t size) {
    if (size > LargestBlock) RaiseRunError(216);
    const std::size_t total = size + HeaderSize;
    // A large block (a whole log) is asked for in huge pages where the system
    // allows them, and committed after that advice: filling it then costs a
    // small part of the page faults.
    const bool large = total >= LargeBlock;
    void* base =
        ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | (large ? 0 : MAP_POPULATE), -1, 0);
    if (base == MAP_FAILED) RaiseRunError(216);
    if (large) {
        ::madvise(base, total, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
        ::madvise(base, total, MADV_POPULATE_WRITE);
#endif
    }
    char* data = static_cast<char*>(base) + HeaderSize;
    WriteHeader(data, {total, HeaderSize});
    return data;
}

void* AllocBlockOnTouch(std::size_t size, int failureCode) {
    if (size > LargestBlock) RaiseRunError(failureCode);
    const std::size_t total = size + HeaderSize;
    void* base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) RaiseRunError(failureCode);
    char* data = static_cast<char*>(base) + HeaderSize;
    WriteHeader(data, {total, HeaderSize});
    return data;
}

std::size_t BlockSizeInPages(std::size_t size) {
    constexpr std::size_t Page = 4096;
    return (size + HeaderSize + Page - 1) / Page * Page - HeaderSize;
}

void AllocBlock(std::size_t size, Block& block) {
    block.Data = static_cast<char*>(AllocBlock(size));
    block.Size = static_cast<std::int32_t>(size);
}

bool TryResizeBlock(Block& block, std::size_t size) {
    if (size > LargestBlock) return false;
    const std::size_t total = size + HeaderSize;
    if (block.Data == nullptr) {
        void* base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) return false;
        block.Data = static_cast<char*>(base) + HeaderSize;
    } else {
        const Header header = ReadHeader(block.Data);
        const std::size_t whole = size + header.Lead;
        void* moved = ::mremap(block.Data - header.Lead, header.Total, whole, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) return false;
        block.Data = static_cast<char*>(moved) + header.Lead;
        block.Size = static_cast<std::int32_t>(size);
        WriteHeader(block.Data, {whole, header.Lead});
        return true;
    }
    block.Size = static_cast<std::int32_t>(size);
    WriteHeader(block.Data, {total, HeaderSize});
    return true;
}

void ResizeBlock(Block& block, std::size_t size) {
    if (!TryResizeBlock(block, size)) RaiseRunError(216);
}

void AllocBlockToFill(std::size_t size, Block& block) { AllocBlockToFillWithRoom(size, block, 0); }

void AllocBlockToFillWithRoom(std::size_t size, Block& block, std::size_t room) {
    if (size > LargestBlock || room > LargestBlock) RaiseRunError(216);
    // A large block's data starts on a huge page, so that writers that fill
    // it in huge-page units never share a page (and wait on each other's
    // faults); the header goes in the lead in front.
    const bool large = size + HeaderSize >= LargeBlock;
    const std::size_t align = large ? HugePage : HeaderSize;
    std::size_t total = size + align + room;
    void* base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED && room != 0) {
        // The room is kept where the address space allows it.
        total = size + align;
        base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    if (base == MAP_FAILED) RaiseRunError(216);
    const auto start = reinterpret_cast<std::uintptr_t>(base);
    const std::uintptr_t aligned =
        large ? (start + HeaderSize + HugePage - 1) & ~std::uintptr_t{HugePage - 1} : start + HeaderSize;
    char* data = reinterpret_cast<char*>(aligned);
    WriteHeader(data, {total, aligned - start});
    if (large) ::madvise(data, size, MADV_HUGEPAGE);  // not the lead, where only the header is written
    block.Data = data;
    block.Size = static_cast<std::int32_t>(size);
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __asan_poison_memory_region(void const volatile* addr, std::size_t size);
extern "C" void __asan_unpoison_memory_region(void const volatile* addr, std::size_t size);
void Poison(void* data, std::size_t size) { __asan_poison_memory_region(data, size); }
void Unpoison(void* data, std::size_t size) { __asan_unpoison_memory_region(data, size); }
#else
void Poison(void*, std::size_t) {}
void Unpoison(void*, std::size_t) {}
#endif

constexpr std::size_t PoolAlign = 64;
constexpr std::size_t LargestPooled = std::size_t{256} << 10;

// The regions the pooled blocks are cut from, and the blocks given back,
// one list per size. Never destroyed: blocks may be given back by
// destructors that run at the process's end.
struct Pool {
    std::mutex Lock;
    char* At = nullptr;  // the unused rest of the newest region
    std::size_t Left = 0;
    struct FreeList {
        std::size_t Size = 0;  // 0: unused
        void* First = nullptr;
    };
    std::array<FreeList, 8> Free{};

    FreeList* ListOf(std::size_t size) {
        for (FreeList& list : Free) {
            if (list.Size == size) return &list;
            if (list.Size == 0) {
                list.Size = size;
                return &list;
            }
        }
        return nullptr;
    }

    // A region of one huge page, on a huge page's boundary (the mapping is
    // asked for a huge page larger and trimmed).
    void NewRegion(int failureCode) {
        void* base = ::mmap(nullptr, 2 * HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) RaiseRunError(failureCode);
        const auto start = reinterpret_cast<std::uintptr_t>(base);
        const std::uintptr_t aligned = (start + HugePage - 1) & ~std::uintptr_t{HugePage - 1};
        if (aligned > start) ::munmap(base, aligned - start);
        if (aligned - start < HugePage)
            ::munmap(reinterpret_cast<char*>(aligned + HugePage), HugePage - (aligned - start));
        At = reinterpret_cast<char*>(aligned);
        Left = HugePage;
        ::madvise(At, HugePage, MADV_HUGEPAGE);
        Poison(At, HugePage);
    }
};

Pool& ThePool() {
    static Pool* const pool = new Pool;
    return *pool;
}

std::size_t PooledSize(std::size_t size) { return size == 0 ? PoolAlign : (size + PoolAlign - 1) & ~(PoolAlign - 1); }

}  // namespace

void* AllocPooled(std::size_t size, int failureCode) {
    if (size > LargestPooled) return AllocBlockOnTouch(size, failureCode);
    const std::size_t bytes = PooledSize(size);
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.Lock);
    if (Pool::FreeList* list = pool.ListOf(bytes); list != nullptr && list->First != nullptr) {
        void* data = list->First;
        Unpoison(data, bytes);
        std::memcpy(&list->First, data, sizeof(void*));
        return data;
    }
    if (pool.Left < bytes) pool.NewRegion(failureCode);
    char* data = pool.At;
    pool.At += bytes;
    pool.Left -= bytes;
    Unpoison(data, bytes);
    return data;
}

void FreePooled(void* data, std::size_t size) {
    if (data == nullptr) return;
    if (size > LargestPooled) {
        FreeBlock(data);
        return;
    }
    const std::size_t bytes = PooledSize(size);
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.Lock);
    Pool::FreeList* list = pool.ListOf(bytes);
    if (list == nullptr) {
        // More sizes than lists: the block stays unused.
        Poison(data, bytes);
        return;
    }
    std::memcpy(data, &list->First, sizeof(void*));
    list->First = data;
    Poison(static_cast<char*>(data) + sizeof(void*), bytes - sizeof(void*));
}

std::size_t BytesInPlace(const void* data) {
    const Header header = ReadHeader(data);
    return header.Total - header.Lead;
}

void FreeBlock(void* data) {
    if (data == nullptr) return;
    const Header header = ReadHeader(data);
    char* base = static_cast<char*>(data) - header.Lead;
    if (::munmap(base, header.Total) != 0) RaiseRunError(216);
}

void FreeBlock(void* data, std::size_t /*size*/) { FreeBlock(data); }

void FreeBlock(Block& block) {
    FreeBlock(block.Data);
    block = Block{};
}

}  // namespace support
