// Memory blocks taken straight from the operating system (not from the heap),
// committed at once. A block that cannot be had or given back ends the
// program with run-time error 216.
#pragma once

#include <cstddef>
#include <cstdint>

namespace support {

struct Block {
    char* Data = nullptr;
    std::int32_t Size = 0;
};

// A readable, writable block of size bytes (zero-filled).
void* AllocBlock(std::size_t size);
// The same, filling block with its address and size.
void AllocBlock(std::size_t size, Block& block);

// The same, but its pages are committed only when first written: for a block
// that is filled bit by bit and may stay partly unused. Failing ends the
// program with failureCode (203 where the block stands in for heap memory).
void* AllocBlockOnTouch(std::size_t size, int failureCode = 216);
// The largest block size at or above size whose block fills whole pages
// (a block takes a little more than its size).
std::size_t BlockSizeInPages(std::size_t size);

// Makes block (from AllocBlock, or empty) hold size bytes, keeping its
// contents up to the smaller size; new bytes are zero. The block may move
// (the system moves its pages; nothing is copied, and only the growth counts
// against the address space limit).
void ResizeBlock(Block& block, std::size_t size);
// The same, but false (block unchanged) when the memory cannot be had.
bool TryResizeBlock(Block& block, std::size_t size);

// A block of size bytes that is about to be written whole, by several threads
// side by side: nothing is committed up front (each writer's pages are
// committed as it writes them, on its own core), and a large one is asked for
// in huge pages where the system allows them. Failing ends the program with
// run-time error 216.
void AllocBlockToFill(std::size_t size, Block& block);
// The same, with address space for room more bytes kept after the block: it
// takes no memory until written, and lets the block grow where it stands.
// Where the address space has no room for it, the block comes without.
void AllocBlockToFillWithRoom(std::size_t size, Block& block, std::size_t room);
// How many bytes from data (a block from any of these) may be written where
// it stands: its size and the room kept after it.
std::size_t BytesInPlace(const void* data);

// Blocks for records that many threads make side by side and that live as
// long as their model (the session lists' and the arenas' chunks): cut from regions of 2 MiB
// asked for in huge pages where the system allows them, so that a large model
// costs a few page faults instead of one per 4 KiB, and the end of the
// process gives it back at once. A block given back is kept for the next one
// of its size (a few sizes are kept apart), never given to the system. Each
// block is aligned for any object; a fresh one is zero-filled, a reused one
// is not. Blocks above 256 KiB are blocks of their own (AllocBlockOnTouch).
// Failing ends the program with failureCode (203 where the blocks stand in
// for heap memory).
void* AllocPooled(std::size_t size, int failureCode = 203);
// Gives back a block from AllocPooled, with the size it was asked for.
void FreePooled(void* data, std::size_t size);

// Gives a block from AllocBlock back. A null address is
// ignored. The size is the one it was obtained with (it is also recorded
// with the block itself).
void FreeBlock(void* data, std::size_t size);
void FreeBlock(void* data);
// Gives block back and clears it.
void FreeBlock(Block& block);

}  // namespace support
