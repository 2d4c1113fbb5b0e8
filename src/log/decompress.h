// Compressed logs (rotated logs are often kept compressed): recognising the
// four usual formats by their magic bytes and unpacking one whole into a
// memory block, so that from then on it is the same as a plain log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/memory.h"

namespace logmodel {

enum class Compression { None, Gzip, Bzip2, Xz, Zstd };

// The format the bytes start with (gzip 1F 8B, bzip2 "BZh", xz FD "7zXZ" 00,
// zstd 28 B5 2F FD); None for anything else.
Compression DetectCompression(const char* bytes, std::size_t size);

// "gzip", "bzip2", "xz", "zstd".
const char* CompressionName(Compression kind);

struct Unpacked {
    std::int32_t Size = 0;  // bytes unpacked into the block
    bool Cut = false;       // more than the limit would have come out
    bool Damaged = false;   // the data broke off or is corrupt: Size bytes came before that
    bool NoMemory = false;  // the decoder's memory, or its text's, could not be had: nothing kept
    std::string Reason;     // why, for Cut, Damaged and NoMemory
};

// How much is unpacked between two calls of Decompress's progress function.
inline constexpr std::size_t ProgressStep = std::size_t{8} << 20;

// Unpacks bytes (every member or frame, one after another) into a new block
// of at most limit bytes; block is left empty when nothing came out. Of
// damaged data, every byte the decoder gave before the fault is kept (bzip2:
// every whole block whose CRC held). Memory that cannot be had, for the
// decoder or for the text, leaves nothing (NoMemory) rather than ending the
// program. progress, when given, is called after every ProgressStep bytes
// unpacked, so that a long unpacking can be broken off: it may throw, and
// nothing is kept then.
Unpacked Decompress(Compression kind, const char* bytes, std::size_t size, std::int64_t limit, support::Block& block,
                    void (*progress)() = nullptr);

}  // namespace logmodel
