// Arbitrary bytes through the four decoders of compressed logs: packed data
// that is damaged, cut short or made to unpack to far more than it holds.
// The first byte picks the decoder when the bytes carry no known magic.
#include <cstddef>
#include <cstdint>

#include "log/decompress.h"
#include "support/memory.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

constexpr std::int64_t Limit = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    logmodel::Compression kind = logmodel::DetectCompression(bytes, size);
    if (kind == logmodel::Compression::None) {
        static constexpr logmodel::Compression Kinds[] = {logmodel::Compression::Gzip, logmodel::Compression::Bzip2,
                                                          logmodel::Compression::Xz, logmodel::Compression::Zstd};
        kind = Kinds[data[0] % 4];
        ++bytes;
        --size;
    }
    support::Block block;
    const logmodel::Unpacked unpacked = logmodel::Decompress(kind, bytes, size, Limit, block);
    Check(unpacked.Size >= 0 && unpacked.Size <= Limit);
    Check((block.Data == nullptr) == (unpacked.Size == 0));
    Check(!(unpacked.Cut && unpacked.Damaged));
    Check(unpacked.Reason.empty() == !(unpacked.Cut || unpacked.Damaged));
    if (block.Data != nullptr) {
        volatile char last = block.Data[unpacked.Size - 1];  // every unpacked byte is there
        (void)last;
        support::FreeBlock(block);
    }
    return 0;
}
