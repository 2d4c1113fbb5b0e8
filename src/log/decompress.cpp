#include "log/decompress.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstring>

#include "log/textsink.h"

namespace logmodel {

namespace {

// How an unpacking ended. NoMemory: the decoder's own memory (its window,
// its state) or the block for its text could not be had.
enum class Ending { Whole, Corrupt, Truncated, NoMemory };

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
// A member's CRC is all that verifies its text: of a corrupt member nothing
// is kept (what inflate makes of damage may read as text for megabytes
// before it is caught), of one that breaks off, what came before the end.
Ending Gunzip(const char* bytes, std::size_t size, TextSink& sink) {
    z_stream z{};
    const int init = inflateInit2(&z, 15 + 16);
    if (init == Z_MEM_ERROR) return Ending::NoMemory;
    if (init != Z_OK) return Ending::Corrupt;
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
    z.avail_in = static_cast<uInt>(size);
    std::size_t member = sink.Used();  // where the member being read starts in the text
    while (!sink.Cut()) {
        std::size_t room = 0;
        char* into = sink.Room(room);
        if (into == nullptr) return Ending::NoMemory;
        z.next_out = reinterpret_cast<Bytef*>(into);
        z.avail_out = static_cast<uInt>(room);
        const int result = inflate(&z, Z_NO_FLUSH);
        sink.Took(room - z.avail_out);
        if (result == Z_OK) continue;
        if (result == Z_STREAM_END) {
            if (z.avail_in == 0 || AllZero(z.next_in, z.avail_in)) return Ending::Whole;
            if (z.avail_in < 2 || z.next_in[0] != 0x1F || z.next_in[1] != 0x8B) return Ending::Corrupt;
            if (inflateReset(&z) != Z_OK) return Ending::Corrupt;
            member = sink.Used();
            continue;
        }
        if (result == Z_MEM_ERROR) return Ending::NoMemory;
        if (result == Z_BUF_ERROR) return Ending::Truncated;
        sink.KeepOnly(member);
        return Ending::Corrupt;
    }
    return Ending::Whole;
}

// Every stream, one after another; zero bytes after the last are padding.
//
// Only whole blocks whose CRC held are kept. The decoder writes a block's
// text out before it checks the block's CRC, so the text is taken in a way
// that shows where blocks end: a block is decoded whole (from its input)
// before any of it is written, and once written out it asks for input
// again. So the decoder is first called with no input until it asks for
// some: everything written so far belongs to blocks whose CRC held. Then it
// is given a little input at a time, so that one call rarely finishes more
// than one block. At a fault the text goes back to the last such point.
Ending Bunzip(const char* bytes, std::size_t size, TextSink& sink) {
    constexpr unsigned InputStep = 16 << 10;
    bz_stream s{};
    struct End {
        bz_stream& s;
        bool open = false;
        ~End() {
            if (open) BZ2_bzDecompressEnd(&s);
        }
    } end{s};
    const auto start = [&] {
        const int init = BZ2_bzDecompressInit(&s, 0, 0);
        end.open = init == BZ_OK;
        return init == BZ_OK ? Ending::Whole : init == BZ_MEM_ERROR ? Ending::NoMemory : Ending::Corrupt;
    };
    char* next = const_cast<char*>(bytes);
    std::size_t left = size;
    if (const Ending init = start(); init != Ending::Whole) return init;
    std::size_t verified = sink.Used();  // the text up to the end of the last block whose CRC held
    bool drained = false;                // the decoder asked for input since it last had some
    while (!sink.Cut()) {
        std::size_t room = 0;
        char* into = sink.Room(room);
        if (into == nullptr) {
            sink.KeepOnly(verified);
            return Ending::NoMemory;
        }
        s.next_out = into;
        s.avail_out = static_cast<unsigned>(room);
        unsigned given = 0;
        if (drained) {
            given = static_cast<unsigned>(std::min<std::size_t>(left, InputStep));
            s.next_in = next;
            s.avail_in = given;
        } else {
            s.avail_in = 0;
        }
        const int result = BZ2_bzDecompress(&s);
        const std::size_t took = room - s.avail_out;
        const std::size_t consumed = given - s.avail_in;
        next += consumed;
        left -= consumed;
        s.avail_in = 0;
        sink.Took(took);
        if (result == BZ_OK) {
            if (!drained) {
                // Without input it stopped short of filling the room: it wants input.
                if (s.avail_out != 0) {
                    verified = sink.Used();
                    drained = true;
                }
                continue;
            }
            if (left == 0 && consumed == 0 && took == 0) {
                sink.KeepOnly(verified);
                return Ending::Truncated;
            }
            drained = false;
            continue;
        }
        if (result == BZ_STREAM_END) {
            const auto* rest = reinterpret_cast<const unsigned char*>(next);
            if (left == 0 || AllZero(rest, left)) return Ending::Whole;
            if (left < 3 || std::memcmp(rest, "BZh", 3) != 0) return Ending::Corrupt;
            BZ2_bzDecompressEnd(&s);
            end.open = false;
            s = bz_stream{};
            if (const Ending init = start(); init != Ending::Whole) return init;
            verified = sink.Used();
            drained = false;
            continue;
        }
        sink.KeepOnly(verified);
        if (result == BZ_MEM_ERROR) return Ending::NoMemory;
        return Ending::Corrupt;
    }
    return Ending::Whole;
}

// The text of the whole blocks at the start of the xz stream at bytes
// (size bytes to the end of the data) whose checks hold: each decoded again
// alone, its text only counted. memory bounds a block's dictionary.
std::size_t VerifiedXzBlocks(const std::uint8_t* bytes, std::size_t size, std::uint64_t memory) {
    lzma_stream_flags flags{};
    if (size < LZMA_STREAM_HEADER_SIZE || lzma_stream_header_decode(&flags, bytes) != LZMA_OK) return 0;
    std::size_t at = LZMA_STREAM_HEADER_SIZE;
    std::size_t text = 0;
    static thread_local std::uint8_t scratch[1 << 16];
    while (at < size && bytes[at] != 0) {  // 0: the index follows the blocks
        lzma_filter filters[LZMA_FILTERS_MAX + 1];
        lzma_block block{};
        block.version = 1;
        block.check = flags.check;
        block.filters = filters;
        block.header_size = lzma_block_header_size_decode(bytes[at]);
        if (block.header_size > size - at || lzma_block_header_decode(&block, nullptr, bytes + at) != LZMA_OK) break;
        const bool fits = lzma_raw_decoder_memusage(filters) <= memory;
        lzma_stream s = LZMA_STREAM_INIT;
        bool whole = false;
        std::size_t blockText = 0;
        if (fits && lzma_block_decoder(&s, &block) == LZMA_OK) {
            s.next_in = bytes + at + block.header_size;
            s.avail_in = size - at - block.header_size;
            for (;;) {
                s.next_out = scratch;
                s.avail_out = sizeof scratch;
                const lzma_ret result = lzma_code(&s, LZMA_RUN);
                blockText += sizeof scratch - s.avail_out;
                if (result == LZMA_STREAM_END) whole = true;
                if (result != LZMA_OK) break;
            }
        }
        lzma_end(&s);
        lzma_filters_free(filters, nullptr);
        if (!whole) break;
        text += blockText;
        at += static_cast<std::size_t>(lzma_block_total_size(&block));
    }
    return text;
}

// Concatenated streams and their padding, as the format allows. A block's
// check verifies its text only at the block's end: of a corrupt stream the
// whole blocks before the damaged one are kept, of one that breaks off, what
// came before the end.
Ending Unxz(const char* bytes, std::size_t size, TextSink& sink, std::int64_t limit) {
    // The dictionary and the decoder's own state (well under a megabyte). An
    // LZMA2 chunk unpacks to at most 2 MiB and takes at least six bytes.
    const std::uint64_t memory =
        (std::uint64_t{1} << WindowLog(limit, size, std::uint64_t{1} << 19)) + (std::uint64_t{1} << 24);
    lzma_stream s = LZMA_STREAM_INIT;
    struct End {
        lzma_stream& s;
        ~End() { lzma_end(&s); }
    } end{s};
    const auto start = [&] {
        const lzma_ret init = lzma_stream_decoder(&s, memory, 0);
        return init == LZMA_OK ? Ending::Whole : init == LZMA_MEM_ERROR ? Ending::NoMemory : Ending::Corrupt;
    };
    if (const Ending init = start(); init != Ending::Whole) return init;
    s.next_in = reinterpret_cast<const std::uint8_t*>(bytes);
    s.avail_in = size;
    std::size_t stream = sink.Used();             // where the stream being read starts in the text
    const std::uint8_t* streamBytes = s.next_in;  // and in the data
    while (!sink.Cut()) {
        std::size_t room = 0;
        char* into = sink.Room(room);
        if (into == nullptr) return Ending::NoMemory;
        s.next_out = reinterpret_cast<std::uint8_t*>(into);
        s.avail_out = room;
        const lzma_ret result = lzma_code(&s, LZMA_FINISH);
        sink.Took(room - s.avail_out);
        if (result == LZMA_OK) continue;
        if (result == LZMA_STREAM_END) {
            // Stream padding (zero bytes), then perhaps the next stream.
            while (s.avail_in != 0 && *s.next_in == 0) {
                ++s.next_in;
                --s.avail_in;
            }
            if (s.avail_in == 0) return Ending::Whole;
            if (s.avail_in < 6 || std::memcmp(s.next_in,
                                              "\xFD"
                                              "7zXZ\0",
                                              6) != 0)
                return Ending::Corrupt;
            const std::uint8_t* next = s.next_in;
            const std::size_t left = s.avail_in;
            if (const Ending init = start(); init != Ending::Whole) return init;
            s.next_in = next;
            s.avail_in = left;
            stream = sink.Used();
            streamBytes = next;
            continue;
        }
        if (result == LZMA_MEM_ERROR) return Ending::NoMemory;
        if (result == LZMA_BUF_ERROR) return Ending::Truncated;
        const auto rest = static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(bytes) + size - streamBytes);
        sink.KeepOnly(std::min(sink.Used(), stream + VerifiedXzBlocks(streamBytes, rest, memory)));
        return Ending::Corrupt;
    }
    return Ending::Whole;
}

// Every frame, one after another (the decoder goes on to the next by itself).
// The decoder checks each block as it decodes it: at a fault, the blocks
// before are kept. A frame's checksum, where it has one, verifies the whole
// frame: when that fails, nothing of the frame is kept.
Ending Unzstd(const char* bytes, std::size_t size, TextSink& sink, std::int64_t limit) {
    ZSTD_DCtx* context = ZSTD_createDCtx();
    if (context == nullptr) return Ending::NoMemory;
    struct End {
        ZSTD_DCtx* c;
        ~End() { ZSTD_freeDCtx(c); }
    } end{context};
    // Logs packed with windows larger than the default (long-distance
    // matching) are read too, up to what the data can use. A block unpacks
    // to at most 128 KiB and takes at least four bytes.
    const ZSTD_bounds bounds = ZSTD_dParam_getBounds(ZSTD_d_windowLogMax);
    ZSTD_DCtx_setParameter(
        context, ZSTD_d_windowLogMax,
        std::clamp(WindowLog(limit, size, std::uint64_t{1} << 15), bounds.lowerBound, bounds.upperBound));
    ZSTD_inBuffer in{bytes, size, 0};
    std::size_t frame = sink.Used();  // where the frame being read starts in the text
    while (!sink.Cut()) {
        std::size_t room = 0;
        char* into = sink.Room(room);
        if (into == nullptr) return Ending::NoMemory;
        // A failing call reports none of what it wrote: at most a block's
        // text at a time, so that every block before the fault is kept.
        ZSTD_outBuffer out{into, std::min(room, ZSTD_DStreamOutSize()), 0};
        const std::size_t result = ZSTD_decompressStream(context, &out, &in);
        sink.Took(out.pos);
        if (ZSTD_isError(result)) {
            const ZSTD_ErrorCode code = ZSTD_getErrorCode(result);
            if (code == ZSTD_error_memory_allocation) return Ending::NoMemory;
            if (code == ZSTD_error_checksum_wrong) sink.KeepOnly(frame);
            return Ending::Corrupt;
        }
        if (result == 0) frame = sink.Used();  // a frame ended, its checksum held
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
    const std::uint64_t plausible = std::uint64_t{size} * 256;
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
    if (starts("\xFD"
               "7zXZ\0",
               6))
        return Compression::Xz;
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
    block = support::Block{};
    TextSink sink(limit, FirstRoom(kind, bytes, size), ProgressStep, progress);
    Ending ending = Ending::Corrupt;
    switch (kind) {
    case Compression::Gzip: ending = Gunzip(bytes, size, sink); break;
    case Compression::Bzip2: ending = Bunzip(bytes, size, sink); break;
    case Compression::Xz: ending = Unxz(bytes, size, sink, limit); break;
    case Compression::Zstd: ending = Unzstd(bytes, size, sink, limit); break;
    case Compression::None: break;
    }
    if (ending == Ending::NoMemory) {
        result.NoMemory = true;
        result.Reason = std::string("not enough memory to unpack its ") + CompressionName(kind) + " data";
        return result;  // the sink gives its block back
    }
    result.Size = static_cast<std::int32_t>(sink.Used());
    block = sink.Release();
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
