#include "support/memory.h"

#include <sys/mman.h>

#include <cstring>

#include "support/run_error.h"

namespace support {

namespace {

// Each block carries its mapped size in a small header in front of it, so
// that it can be given back by its address alone.
constexpr std::size_t HeaderSize = 16;
constexpr std::size_t LargeBlock = std::size_t{4} << 20;

}  // namespace

void* AllocBlock(std::size_t size) {
    if (size > (std::size_t{1} << 46)) RaiseRunError(216);  // beyond any address space we map
    const std::size_t total = size + HeaderSize;
    // A large block (a whole log) is asked for in huge pages where the system
    // allows them, and committed after that advice: filling it then costs a
    // small part of the page faults.
    const bool large = total >= LargeBlock;
    void* base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | (large ? 0 : MAP_POPULATE),
                        -1, 0);
    if (base == MAP_FAILED) RaiseRunError(216);
    if (large) {
        ::madvise(base, total, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
        ::madvise(base, total, MADV_POPULATE_WRITE);
#endif
    }
    std::memcpy(base, &total, sizeof total);
    return static_cast<char*>(base) + HeaderSize;
}

void AllocBlock(std::size_t size, Block& block) {
    block.Data = static_cast<char*>(AllocBlock(size));
    block.Size = static_cast<std::int32_t>(size);
}

void FreeBlock(void* data) {
    if (data == nullptr) return;
    char* base = static_cast<char*>(data) - HeaderSize;
    std::size_t total = 0;
    std::memcpy(&total, base, sizeof total);
    if (::munmap(base, total) != 0) RaiseRunError(216);
}

void FreeBlock(void* data, std::size_t /*size*/) { FreeBlock(data); }

void FreeBlock(Block& block) {
    FreeBlock(block.Data);
    block = Block{};
}

}  // namespace support
