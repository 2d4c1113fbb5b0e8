#include "log/decompress.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstring>

#include "support/run_error.h"

namespace logmodel {

namespace {

// Where unpacked bytes go: the block grows (doubling) up to the limit. Once
// it is full a one-byte probe takes the decoder's next byte, if there is
// one, to tell a text cut at the limit from one that ends there. The room
// handed out at a time is at most one progress step, so that the progress
// function is called as the text comes.
class Sink {
public:
    Sink(support::Block& block, std::int64_t limit, std::size_t hint, void (*progress)())
        : block_(block), limit_(limit), progress_(progress) {
        block_ = support::Block{};
        capacity_ = static_cast<std::size_t>(std::min<std::int64_t>(limit_, static_cast<std::int64_t>(hint)));
    }

    char* Room(std::size_t& room) {
        if (static_cast<std::int64_t>(used_) == limit_) {
            room = 1;
            return &probe_;
        }
        if (block_.Data == nullptr || used_ == static_cast<std::size_t>(block_.Size)) {
            if (block_.Data != nullptr)
                capacity_ = static_cast<std::size_t>(std::min<std::int64_t>(limit_, static_cast<std::int64_t>(capacity_) * 2));
            support::ResizeBlock(block_, capacity_);
        }
        room = std::min<std::size_t>(static_cast<std::size_t>(block_.Size) - used_, ProgressStep);
        return block_.Data + used_;
    }

    void Took(std::size_t bytes) {
        if (static_cast<std::int64_t>(used_) == limit_) {
            if (bytes != 0) cut_ = true;
            return;
        }
        used_ += bytes;
        if (progress_ != nullptr && used_ / ProgressStep != reported_) {
            reported_ = used_ / ProgressStep;
            progress_();
        }
    }

    bool Cut() const { return cut_; }
    std::size_t Used() const { return used_; }

    // Gives back the room that was not used.
    void Finish() {
        if (block_.Data == nullptr) return;
        if (used_ == 0)
            support::FreeBlock(block_);
        else if (used_ != static_cast<std::size_t>(block_.Size))
            support::ResizeBlock(block_, used_);
    }

private:
    support::Block& block_;
    std::int64_t limit_;
    void (*progress_)();
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    std::size_t reported_ = 0;  // progress steps passed
    bool cut_ = false;
    char probe_ = 0;
};

enum class Ending { Whole, Corrupt, Truncated };

// The decoders keep a window (a dictionary) of the text already unpacked,
// of the size the data asks for, and take it before any text comes out; a
// header of a few bytes can ask for gigabytes. Nothing ever refers back
// further than the text can be long, and the text can be no longer than the
// limit, nor than the packed bytes can unpack to (at most perByte bytes of
// text each). So a window is allowed up to the smallest power of two that
// holds both, but never held below the 128 MiB that the usual tools keep to.
int SmallestLogHolding(std::uint64_t bytes) {
    int log = 0;
    while (log < 63 && (std::uint64_t{1} << log) < bytes) ++log;
    return log;
}

int WindowLog(std::int64_t limit, std::size_t size, std::uint64_t perByte) {
    constexpr int UsualLargest = 27;
    const std::uint64_t most = size > UINT64_MAX / perByte ? UINT64_MAX : size * perByte;
    return std::min(SmallestLogHolding(static_cast<std::uint64_t>(limit)),
                    std::max(UsualLargest, SmallestLogHolding(most)));
}

bool AllZero(const unsigned char* bytes, std::size_t size) {
    return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

// Every member, one after another; zero bytes after the last are padding.
Ending Gunzip(const char* bytes, std::size_t size, Sink& sink) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) support::RaiseRunError(216);
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
    z.avail_in = static_cast<uInt>(size);
    while (!sink.Cut()) {
        std::size_t room = 0;
        z.next_out = reinterpret_cast<Bytef*>(sink.Room(room));
        z.avail_out = static_cast<uInt>(room);
        const int result = inflate(&z, Z_NO_FLUSH);
        sink.Took(room - z.avail_out);
        if (result == Z_OK) continue;
        if (result == Z_STREAM_END) {
            if (z.avail_in == 0 || AllZero(z.next_in, z.avail_in)) return Ending::Whole;
            if (z.avail_in < 2 || z.next_in[0] != 0x1F || z.next_in[1] != 0x8B) return Ending::Corrupt;
            if (inflateReset(&z) != Z_OK) return Ending::Corrupt;
            continue;
        }
        if (result == Z_MEM_ERROR) support::RaiseRunError(216);
        if (result == Z_BUF_ERROR) return Ending::Truncated;
        return Ending::Corrupt;
    }
    return Ending::Whole;
}

// Every stream, one after another; zero bytes after the last are padding.
Ending Bunzip(const char* bytes, std::size_t size, Sink& sink) {
    bz_stream s{};
    if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) support::RaiseRunError(216);
    struct End {
        bz_stream& s;
        ~End() { BZ2_bzDecompressEnd(&s); }
    } end{s};
    s.next_in = const_cast<char*>(bytes);
    s.avail_in = static_cast<unsigned>(size);
    while (!sink.Cut()) {
        std::size_t room = 0;
        s.next_out = sink.Room(room);
        s.avail_out = static_cast<unsigned>(room);
        const int result = BZ2_bzDecompress(&s);
        const std::size_t took = room - s.avail_out;
        sink.Took(took);
        if (result == BZ_OK) {
            if (s.avail_in == 0 && took == 0) return Ending::Truncated;
            continue;
        }
        if (result == BZ_STREAM_END) {
            const auto* rest = reinterpret_cast<const unsigned char*>(s.next_in);
            if (s.avail_in == 0 || AllZero(rest, s.avail_in)) return Ending::Whole;
            if (s.avail_in < 3 || std::memcmp(rest, "BZh", 3) != 0) return Ending::Corrupt;
            char* next = s.next_in;
            const unsigned left = s.avail_in;
            BZ2_bzDecompressEnd(&s);
            s = bz_stream{};
            if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) support::RaiseRunError(216);
            s.next_in = next;
            s.avail_in = left;
            continue;
        }
        if (result == BZ_MEM_ERROR) support::RaiseRunError(216);
        return Ending::Corrupt;
    }
    return Ending::Whole;
}

// Concatenated streams and their padding, as the format allows.
Ending Unxz(const char* bytes, std::size_t size, Sink& sink, std::int64_t limit) {
    // The dictionary and the decoder's own state (well under a megabyte). An
    // LZMA2 chunk unpacks to at most 2 MiB and takes at least six bytes.
    const std::uint64_t memory = (std::uint64_t{1} << WindowLog(limit, size, std::uint64_t{1} << 19)) + (std::uint64_t{1} << 24);
    lzma_stream s = LZMA_STREAM_INIT;
    const lzma_ret init = lzma_stream_decoder(&s, memory, LZMA_CONCATENATED);
    if (init == LZMA_MEM_ERROR) support::RaiseRunError(216);
    struct End {
        lzma_stream& s;
        ~End() { lzma_end(&s); }
    } end{s};
    if (init != LZMA_OK) return Ending::Corrupt;
    s.next_in = reinterpret_cast<const std::uint8_t*>(bytes);
    s.avail_in = size;
    while (!sink.Cut()) {
        std::size_t room = 0;
        s.next_out = reinterpret_cast<std::uint8_t*>(sink.Room(room));
        s.avail_out = room;
        const lzma_ret result = lzma_code(&s, LZMA_FINISH);
        sink.Took(room - s.avail_out);
        if (result == LZMA_OK) continue;
        if (result == LZMA_STREAM_END) return Ending::Whole;
        if (result == LZMA_MEM_ERROR) support::RaiseRunError(216);
        if (result == LZMA_BUF_ERROR) return Ending::Truncated;
        return Ending::Corrupt;
    }
    return Ending::Whole;
}

// Every frame, one after another (the decoder goes on to the next by itself).
Ending Unzstd(const char* bytes, std::size_t size, Sink& sink, std::int64_t limit) {
    ZSTD_DCtx* context = ZSTD_createDCtx();
    if (context == nullptr) support::RaiseRunError(216);
    struct End {
        ZSTD_DCtx* c;
        ~End() { ZSTD_freeDCtx(c); }
    } end{context};
    // Logs packed with windows larger than the default (long-distance
    // matching) are read too, up to what the data can use. A block unpacks
    // to at most 128 KiB and takes at least four bytes.
    const ZSTD_bounds bounds = ZSTD_dParam_getBounds(ZSTD_d_windowLogMax);
    ZSTD_DCtx_setParameter(context, ZSTD_d_windowLogMax,
                           std::clamp(WindowLog(limit, size, std::uint64_t{1} << 15), bounds.lowerBound, bounds.upperBound));
    ZSTD_inBuffer in{bytes, size, 0};
    while (!sink.Cut()) {
        std::size_t room = 0;
        ZSTD_outBuffer out{sink.Room(room), room, 0};
        const std::size_t result = ZSTD_decompressStream(context, &out, &in);
        if (ZSTD_isError(result)) {
            if (ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation) support::RaiseRunError(216);
            return Ending::Corrupt;
        }
        sink.Took(out.pos);
        if (in.pos == in.size) {
            if (result == 0) return Ending::Whole;
            if (out.pos < out.size) return Ending::Truncated;  // it wants more input than there is
        }
    }
    return Ending::Whole;
}

// Room for the unpacked text at first. A gzip member ends with its size
// (modulo 4 GiB) and a zstd frame usually starts with it: taken where it is
// plausible, so the block is had at once instead of grown. Otherwise four
// times the packed bytes, for a log packs to a small part of its size.
std::size_t FirstRoom(Compression kind, const char* bytes, std::size_t size) {
    const std::size_t guess = std::clamp<std::size_t>(size * 4, std::size_t{1} << 16, std::size_t{1} << 26);
    std::uint64_t stated = 0;
    if (kind == Compression::Gzip && size >= 18) {
        const auto* end = reinterpret_cast<const unsigned char*>(bytes + size - 4);
        stated = end[0] | (end[1] << 8) | (end[2] << 16) | (std::uint64_t{end[3]} << 24);
    } else if (kind == Compression::Zstd) {
        const unsigned long long frame = ZSTD_getFrameContentSize(bytes, size);
        if (frame != ZSTD_CONTENTSIZE_UNKNOWN && frame != ZSTD_CONTENTSIZE_ERROR) stated = frame;
    }
    // A stated size is only believed up to what the data could plausibly
    // unpack to, so a tiny file cannot have a huge block committed for it.
    const std::uint64_t plausible = std::max<std::uint64_t>(std::uint64_t{size} * 256, std::uint64_t{1} << 26);
    if (stated > guess && stated <= plausible) return static_cast<std::size_t>(stated);
    return guess;
}

}  // namespace

Compression DetectCompression(const char* bytes, std::size_t size) {
    const auto starts = [&](const char* magic, std::size_t length) {
        return size >= length && std::memcmp(bytes, magic, length) == 0;
    };
    if (starts("\x1F\x8B", 2)) return Compression::Gzip;
    if (starts("BZh", 3)) return Compression::Bzip2;
    if (starts("\xFD" "7zXZ\0", 6)) return Compression::Xz;
    if (starts("\x28\xB5\x2F\xFD", 4)) return Compression::Zstd;
    return Compression::None;
}

const char* CompressionName(Compression kind) {
    switch (kind) {
        case Compression::Gzip: return "gzip";
        case Compression::Bzip2: return "bzip2";
        case Compression::Xz: return "xz";
        case Compression::Zstd: return "zstd";
        case Compression::None: break;
    }
    return "";
}

Unpacked Decompress(Compression kind, const char* bytes, std::size_t size, std::int64_t limit, support::Block& block,
                    void (*progress)()) {
    Unpacked result;
    Sink sink(block, limit, FirstRoom(kind, bytes, size), progress);
    Ending ending = Ending::Corrupt;
    try {
        switch (kind) {
            case Compression::Gzip: ending = Gunzip(bytes, size, sink); break;
            case Compression::Bzip2: ending = Bunzip(bytes, size, sink); break;
            case Compression::Xz: ending = Unxz(bytes, size, sink, limit); break;
            case Compression::Zstd: ending = Unzstd(bytes, size, sink, limit); break;
            case Compression::None: break;
        }
    } catch (...) {
        if (block.Data != nullptr) support::FreeBlock(block);
        throw;
    }
    sink.Finish();
    result.Size = static_cast<std::int32_t>(sink.Used());
    if (sink.Cut()) {
        result.Cut = true;
        result.Reason = "cut at " + std::to_string(limit) + " bytes";
    } else if (ending != Ending::Whole) {
        result.Damaged = true;
        result.Reason = std::string(ending == Ending::Corrupt ? "corrupt " : "truncated ") + CompressionName(kind) +
                        " data, only the first " + std::to_string(result.Size) + " bytes unpacked";
    }
    return result;
}

}  // namespace logmodel
