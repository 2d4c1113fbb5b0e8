// The loader on the logs people keep: compressed logs, pipes, files that are
// changed after they were loaded, and the lines that tell the user what went
// wrong.
#include <bzlib.h>
#include <fcntl.h>
#include <lzma.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <gtest/gtest.h>

#include "../common/limited_child.h"
#include "../common/scratch_dir.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../../bench/loggen.h"
#include "log/decompress.h"
#include "log/loader.h"
#include "support/run_error.h"

namespace {

namespace fs = std::filesystem;
using logmodel::Compression;

std::string Gzip(const std::string& text) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string Bzip2(const std::string& text) {
    std::string out(text.size() + text.size() / 100 + 600, '\0');
    auto length = static_cast<unsigned>(out.size());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(text.data()),
                                       static_cast<unsigned>(text.size()), 9, 0, 0),
              BZ_OK);
    out.resize(length);
    return out;
}

std::string Xz(const std::string& text) {
    std::string out(lzma_stream_buffer_bound(text.size()), '\0');
    std::size_t length = 0;
    EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(text.data()),
                                      text.size(), reinterpret_cast<std::uint8_t*>(out.data()), &length, out.size()),
              LZMA_OK);
    out.resize(length);
    return out;
}

// xz in blocks of 512 KiB of text each, as a multi-threaded xz writes it.
std::string XzInBlocks(const std::string& text) {
    lzma_stream s = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_easy_encoder(&s, 1, LZMA_CHECK_CRC64), LZMA_OK);
    std::string out(lzma_stream_buffer_bound(text.size()) + 4096, '\0');
    s.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    s.avail_out = out.size();
    constexpr std::size_t Block = 512 << 10;
    for (std::size_t at = 0; at < text.size(); at += Block) {
        s.next_in = reinterpret_cast<const std::uint8_t*>(text.data() + at);
        s.avail_in = std::min(Block, text.size() - at);
        lzma_ret result = LZMA_OK;
        while (result == LZMA_OK) result = lzma_code(&s, LZMA_FULL_FLUSH);
        EXPECT_EQ(result, LZMA_STREAM_END);
    }
    lzma_ret result = LZMA_OK;
    while (result == LZMA_OK) result = lzma_code(&s, LZMA_FINISH);
    EXPECT_EQ(result, LZMA_STREAM_END);
    out.resize(out.size() - s.avail_out);
    lzma_end(&s);
    return out;
}

// With a checksum, as the zstd tool writes it.
std::string Zstd(const std::string& text) {
    std::string out(ZSTD_compressBound(text.size()), '\0');
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    const std::size_t length = ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size());
    ZSTD_freeCCtx(context);
    EXPECT_FALSE(ZSTD_isError(length));
    out.resize(length);
    return out;
}

struct Format {
    const char* name;
    Compression kind;
    std::string (*pack)(const std::string&);
};

const Format Formats[] = {
    {"gzip", Compression::Gzip, Gzip},
    {"bzip2", Compression::Bzip2, Bzip2},
    {"xz", Compression::Xz, Xz},
    {"zstd", Compression::Zstd, Zstd},
};

class LoaderSources : public ScratchDirTest {
protected:
    // LoadFile's text as a string ("" when nothing was loaded); the block is given back.
    static std::string Load(const std::string& path, logmodel::LoadOutcome& outcome) {
        support::Block block;
        const std::int32_t got = logmodel::LoadFile(support::ShortString(path), block, &outcome);
        std::string text;
        if (got > 0) {
            text.assign(block.Data, static_cast<std::size_t>(got));
        } else {
            EXPECT_EQ(block.Data, nullptr);
        }
        support::FreeBlock(block);
        return text;
    }
};

const std::string& SampleLog() {
    static const std::string text = loggen::GenerateLog(300000, 11);
    return text;
}

}  // namespace

TEST_F(LoaderSources, CompressedLogsLoadAsTheirPlainText) {
    for (const Format& format : Formats) {
        SCOPED_TRACE(format.name);
        const std::string packed = format.pack(SampleLog());
        EXPECT_EQ(logmodel::DetectCompression(packed.data(), packed.size()), format.kind);
        // The magic bytes decide, not the name.
        logmodel::LoadOutcome outcome;
        EXPECT_EQ(Load(Write(std::string(format.name) + ".log", packed), outcome), SampleLog());
        EXPECT_TRUE(outcome.Read);
        EXPECT_FALSE(outcome.Cut);
        EXPECT_FALSE(outcome.Damaged);
        EXPECT_EQ(outcome.Reason, "");
        // Members or frames one after another are read whole.
        const std::string half = SampleLog().substr(0, 100000);
        EXPECT_EQ(Load(Write(std::string(format.name) + "-2.log", format.pack(half) + format.pack(half)), outcome),
                  half + half);
        EXPECT_FALSE(outcome.Damaged) << outcome.Reason;
    }
    // A plain log keeps its bytes, whatever its name says.
    logmodel::LoadOutcome outcome;
    EXPECT_EQ(Load(Write("plain.log.gz", "plain\r\n"), outcome), "plain\r\n");
    EXPECT_EQ(logmodel::DetectCompression("BZ", 2), Compression::None);
}

TEST_F(LoaderSources, DamagedCompressedLogKeepsWhatCameBeforeTheFault) {
    for (const Format& format : Formats) {
        SCOPED_TRACE(format.name);
        const std::string packed = format.pack(SampleLog());
        logmodel::LoadOutcome outcome;
        // Broken off: a prefix of the text, and why.
        const std::string text = Load(Write("cut.log", packed.substr(0, packed.size() * 2 / 3)), outcome);
        EXPECT_TRUE(outcome.Read);
        EXPECT_TRUE(outcome.Damaged);
        EXPECT_FALSE(outcome.Cut);
        EXPECT_LT(text.size(), SampleLog().size());
        EXPECT_EQ(text, SampleLog().substr(0, text.size()));
        EXPECT_EQ(outcome.Reason, "truncated " + std::string(format.name) + " data, only the first " +
                                      std::to_string(text.size()) + " bytes unpacked");
        // Garbage in its second half.
        std::string spoilt = packed;
        for (std::size_t i = spoilt.size() / 2; i < spoilt.size(); ++i) spoilt[i] = static_cast<char>(i * 7 + 1);
        const std::string rest = Load(Write("bad.log", spoilt), outcome);
        EXPECT_TRUE(outcome.Damaged);  // what garbage decodes to before it is caught may be anything
        EXPECT_TRUE(outcome.Reason.find(std::string(format.name) + " data, only the first " +
                                        std::to_string(rest.size()) + " bytes unpacked") != std::string::npos)
            << outcome.Reason;
    }
}

// Damage near the start, in the middle and near the end of a log packed as
// two members (streams, frames): what is kept is the original text up to
// somewhere before the damage, never what the decoder made of the damage.
// bzip2 and xz verify parts of a member (their blocks, and a usual xz file
// is one block), zstd checks each block as it decodes it; gzip verifies a
// member only as a whole.
TEST(Decompress, DamagedDataKeepsOnlyTextItsFormatVerified) {
    static const std::string text = loggen::GenerateLog(3 << 20, 5);
    const std::string first = text.substr(0, text.size() / 2);
    std::vector<Format> formats(std::begin(Formats), std::end(Formats));
    formats.push_back({"xz in blocks", Compression::Xz, XzInBlocks});
    for (const Format& format : formats) {
        const std::string one = format.pack(first);
        const std::string two = format.pack(text.substr(first.size()));
        const std::string packed = one + two;
        struct Damage {
            const char* name;
            std::size_t at;
            std::size_t least;  // bytes of text kept at least
        };
        // Of 900 kB text each (bzip2), 512 KiB (xz in blocks); zstd's decoder
        // finds damage in the block it is in (of 128 KiB text at most).
        const bool blocks =
            format.kind == Compression::Bzip2 || format.kind == Compression::Zstd || format.pack == XzInBlocks;
        const Damage damages[] = {
            {"near the start", one.size() / 50, 0},
            {"in the middle", one.size() + two.size() / 5, first.size()},
            {"near the end", packed.size() - two.size() / 20, first.size() + (blocks ? 800000 : 0)},
        };
        for (const Damage& damage : damages) {
            SCOPED_TRACE(std::string(format.name) + ", damaged " + damage.name);
            std::string spoilt = packed;
            for (std::size_t i = damage.at; i < damage.at + 4; ++i) spoilt[i] = static_cast<char>(~spoilt[i]);
            support::Block block;
            const logmodel::Unpacked unpacked =
                logmodel::Decompress(format.kind, spoilt.data(), spoilt.size(), logmodel::LargestText, block);
            const std::string kept(block.Data == nullptr ? "" : block.Data, static_cast<std::size_t>(unpacked.Size));
            support::FreeBlock(block);
            EXPECT_TRUE(unpacked.Damaged);
            EXPECT_GE(kept.size(), damage.least);
            EXPECT_LT(kept.size(), text.size());
            EXPECT_TRUE(kept == text.substr(0, kept.size())) << "the first " << kept.size() << " bytes kept differ";
        }
    }
}

// zstd reports nothing of what a failing call wrote: a block in the middle
// of a single frame that its decoder finds damaged (its header given the
// reserved block type) still leaves the blocks before it, as the zstd tool
// does.
TEST(Decompress, DamagedZstdFrameKeepsTheBlocksBeforeTheFault) {
    const std::string text = loggen::GenerateLog(3 << 20, 5);
    std::string packed = Zstd(text);
    // The frame header: magic, descriptor, window, dictionary id, content size.
    const auto descriptor = static_cast<unsigned char>(packed[4]);
    const bool single = (descriptor & 0x20) != 0;
    const std::size_t idBytes[] = {0, 1, 2, 4};
    const std::size_t sizeBytes[] = {single ? 1u : 0u, 2, 4, 8};
    std::size_t at = 5 + (single ? 0 : 1) + idBytes[descriptor & 3] + sizeBytes[descriptor >> 6];
    for (;;) {  // to the first block header in the second half
        ASSERT_LT(at + 3, packed.size());
        const auto byte = [&](std::size_t i) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(packed[at + i]));
        };
        const std::uint32_t header = byte(0) | byte(1) << 8 | byte(2) << 16;
        if (at >= packed.size() / 2) {
            packed[at] = static_cast<char>(byte(0) | 6);  // type 3: reserved
            break;
        }
        ASSERT_EQ(header & 1, 0u) << "the last block came first";
        at += 3 + (((header >> 1) & 3) == 1 ? 1 : header >> 3);
    }
    support::Block block;
    const logmodel::Unpacked unpacked =
        logmodel::Decompress(Compression::Zstd, packed.data(), packed.size(), logmodel::LargestText, block);
    const std::string kept(block.Data == nullptr ? "" : block.Data, static_cast<std::size_t>(unpacked.Size));
    support::FreeBlock(block);
    EXPECT_TRUE(unpacked.Damaged);
    EXPECT_GE(kept.size(), text.size() / 3);
    EXPECT_EQ(kept.size() % (128 << 10), 0u);  // whole blocks
    EXPECT_TRUE(kept == text.substr(0, kept.size()));
}

TEST(Decompress, StopsAtTheLimit) {
    // The same bound holds a decompression bomb to the largest text.
    const std::string text(200000, 'x');
    for (const Format& format : Formats) {
        SCOPED_TRACE(format.name);
        const std::string packed = format.pack(text);
        support::Block block;
        logmodel::Unpacked cut = logmodel::Decompress(format.kind, packed.data(), packed.size(), 150000, block);
        EXPECT_TRUE(cut.Cut);
        EXPECT_FALSE(cut.Damaged);
        EXPECT_EQ(cut.Size, 150000);
        EXPECT_EQ(cut.Reason, "cut at 150000 bytes");
        ASSERT_NE(block.Data, nullptr);
        EXPECT_EQ(std::string(block.Data, 150000), text.substr(0, 150000));
        support::FreeBlock(block);
        // A text that ends right at the limit is whole.
        logmodel::Unpacked whole = logmodel::Decompress(format.kind, packed.data(), packed.size(), 200000, block);
        EXPECT_FALSE(whole.Cut);
        EXPECT_EQ(whole.Size, 200000);
        EXPECT_EQ(whole.Reason, "");
        support::FreeBlock(block);
    }
}

// A long unpacking calls its progress function as it goes, and a throw
// from there ends it with nothing kept.
TEST(Decompress, ProgressIsCalledAsTheTextComes) {
    std::string text = SampleLog();
    text.resize(2 * logmodel::ProgressStep + 1000, 'x');  // quick to pack
    static int calls;
    for (const Format& format : Formats) {
        SCOPED_TRACE(format.name);
        const std::string packed = format.pack(text);
        support::Block block;
        calls = 0;
        const logmodel::Unpacked whole = logmodel::Decompress(format.kind, packed.data(), packed.size(),
                                                              logmodel::LargestText, block, [] { ++calls; });
        EXPECT_EQ(static_cast<std::size_t>(whole.Size), text.size());
        EXPECT_EQ(calls, 2);
        support::FreeBlock(block);
        calls = 0;
        EXPECT_THROW(logmodel::Decompress(format.kind, packed.data(), packed.size(), logmodel::LargestText, block,
                                          [] {
                                              if (++calls == 2) throw std::runtime_error("break");
                                          }),
                     std::runtime_error);
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(block.Data, nullptr);
    }
}

// An xz stream of text whose dictionary size is patched to 1 GiB: the block
// header holds it (with its own CRC32), so the data still decodes.
std::string XzWithHugeDictionary(const std::string& text) {
    std::string packed = Xz(text);
    const std::size_t header = 12;  // the stream header; the block header follows
    const std::size_t length = (static_cast<unsigned char>(packed[header]) + 1u) * 4u;
    const unsigned flags = static_cast<unsigned char>(packed[header + 1]);
    std::size_t at = header + 2;
    const auto skip_number = [&] {
        while (static_cast<unsigned char>(packed[at++]) & 0x80) {
        }
    };
    if (flags & 0x40) skip_number();  // compressed size
    if (flags & 0x80) skip_number();  // uncompressed size
    EXPECT_EQ(packed[at], 0x21);      // LZMA2, one property byte
    EXPECT_EQ(packed[at + 1], 0x01);
    packed[at + 2] = 36;  // 2 << (36 / 2 + 11) bytes
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(packed.data() + header), static_cast<uInt>(length - 4));
    for (int i = 0; i < 4; ++i) packed[header + length - 4 + i] = static_cast<char>(crc >> (8 * i));
    return packed;
}

// A zstd stream of text packed as from a pipe (its size unknown, so the
// frame keeps the window it was given): windowLog 2^log.
std::string ZstdWithWindow(const std::string& text, int log) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, log);
    std::string out(ZSTD_compressBound(text.size()) + 1024, '\0');
    ZSTD_outBuffer to{out.data(), out.size(), 0};
    ZSTD_inBuffer from{text.data(), text.size(), 0};
    EXPECT_FALSE(ZSTD_isError(ZSTD_compressStream2(context, &to, &from, ZSTD_e_continue)));
    ZSTD_inBuffer none{nullptr, 0, 0};
    EXPECT_EQ(ZSTD_compressStream2(context, &to, &none, ZSTD_e_end), 0u);
    ZSTD_freeCCtx(context);
    out.resize(to.pos);
    return out;
}

// A header of a few bytes can ask for a window (dictionary) of gigabytes,
// which the decoders would take before any text comes out. They allow no
// more than a text within the limit, and within what the packed bytes can
// unpack to, can use, so such data is refused as damaged instead of ending
// the program for want of memory. Run in a child whose address space is
// limited to what it uses plus 256 MiB.
TEST(Decompress, WindowLargerThanTheTextCanBeIsRefusedNotAllocated) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
#else
    const std::string line = "+ 07 Jan 12:00:00 XEN  Dialing 1:2/3\r\n";
    // Frame headers without a content size: windows of 2^30 + 2^27 and 2^31 bytes.
    const std::string zstd1G("\x28\xB5\x2F\xFD\x00\xA1", 6);
    const std::string zstd2G("\x28\xB5\x2F\xFD\x00\xA8", 6);
    const std::string xz1G = XzWithHugeDictionary(line);
    const struct {
        const char* name;
        Compression kind;
        const std::string& bytes;
        std::int64_t limit;
    } cases[] = {
        {"zstd, 1 MiB limit", Compression::Zstd, zstd1G, 1 << 20},
        {"zstd, largest text", Compression::Zstd, zstd2G, logmodel::LargestText},
        {"xz, 1 MiB limit", Compression::Xz, xz1G, 1 << 20},
        {"xz, largest text", Compression::Xz, xz1G, logmodel::LargestText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int code = RunInLimitedChild(256, [&] {
            try {
                support::Block block;
                const logmodel::Unpacked unpacked =
                    logmodel::Decompress(c.kind, c.bytes.data(), c.bytes.size(), c.limit, block);
                return unpacked.Damaged && unpacked.Size == 0 ? 0 : 1;
            } catch (const support::RunError& error) {
                return error.code;
            } catch (...) {
                return 2;
            }
        });
        EXPECT_EQ(code, 0);
    }
#endif
}

// Memory that a file's decoder cannot have makes that file unreadable, with
// its note, instead of ending the program: a window the data may rightly
// use, a text that outgrows what is left. And a stated size is believed only
// up to 256 times the packed size, so a tiny file cannot have a large block
// taken for it. Each in a child limited to what it uses plus 64 MiB.
TEST(Decompress, MemoryThatCannotBeHadMakesOnlyThatFileUnreadable) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "address-space limits do not work under the sanitizers";
#else
    const std::string window = ZstdWithWindow(SampleLog(), 28);  // 256 MiB
    const std::string large = Gzip(std::string(std::size_t{200} << 20, 'x'));
    // 23 bytes whose trailer claims 63 MiB of text.
    std::string claims = Gzip("");
    claims.replace(claims.size() - 4, 4, std::string("\x00\x00\xF0\x03", 4));
    const struct {
        const char* name;
        Compression kind;
        const std::string& bytes;
        bool noMemory;
    } cases[] = {
        {"a 256 MiB window", Compression::Zstd, window, true},
        {"200 MiB of text", Compression::Gzip, large, true},
        {"a stated size of 63 MiB", Compression::Gzip, claims, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int code = RunInLimitedChild(64, [&] {
            try {
                support::Block block;
                const logmodel::Unpacked unpacked =
                    logmodel::Decompress(c.kind, c.bytes.data(), c.bytes.size(), logmodel::LargestText, block);
                if (unpacked.NoMemory != c.noMemory) return 1;
                if (!unpacked.NoMemory) return 0;
                const std::string note =
                    std::string("not enough memory to unpack its ") + logmodel::CompressionName(c.kind) + " data";
                return block.Data == nullptr && unpacked.Size == 0 && unpacked.Reason == note ? 0 : 3;
            } catch (const support::RunError& error) {
                return error.code;
            } catch (...) {
                return 2;
            }
        });
        EXPECT_EQ(code, 0);
    }
    // The loader makes that an unreadable file with its note.
    const int code = RunInLimitedChild(64, [&window] {
        const std::string path = testing::TempDir() + "/quillog-window-" + std::to_string(::getpid()) + ".zst";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(window.data(), 1, window.size(), file);
        std::fclose(file);
        support::Block block;
        logmodel::LoadOutcome outcome;
        const std::int32_t got = logmodel::LoadFile(support::ShortString(path), block, &outcome);
        std::remove(path.c_str());
        const bool said =
            logmodel::LoadNotices("quillog", "x.zst", outcome) ==
            std::vector<std::string>{"quillog: cannot read x.zst: not enough memory to unpack its zstd data"};
        return got == -1 && block.Data == nullptr && !outcome.Read && said ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
#endif
}

// Data that can use a large window still gets it: a log packed with a
// 256 MiB window, long enough to need it.
TEST(Decompress, LargeWindowIsAllowedForDataThatCanUseIt) {
    const std::string packed = ZstdWithWindow(SampleLog(), 28);
    // No single-segment flag, so a window descriptor: exponent 28 - 10, no mantissa.
    ASSERT_GT(packed.size(), 6u);
    ASSERT_EQ(packed[4] & 0x20, 0);
    ASSERT_EQ(static_cast<unsigned char>(packed[5]), (28 - 10) << 3);
    ASSERT_GE(packed.size(), std::size_t{1} << (28 - 15));  // long enough to unpack to 256 MiB
    support::Block block;
    const logmodel::Unpacked unpacked =
        logmodel::Decompress(Compression::Zstd, packed.data(), packed.size(), logmodel::LargestText, block);
    EXPECT_FALSE(unpacked.Damaged) << unpacked.Reason;
    ASSERT_EQ(static_cast<std::size_t>(unpacked.Size), SampleLog().size());
    EXPECT_EQ(std::string(block.Data, SampleLog().size()), SampleLog());
    support::FreeBlock(block);
}

TEST_F(LoaderSources, NamedPipeIsReadToItsEnd) {
    const std::string fifo = (dir_ / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string packed = Gzip(SampleLog());
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for the loader to open it
        ASSERT_GE(fd, 0);
        for (std::size_t at = 0; at < packed.size();) {
            const ssize_t put = ::write(fd, packed.data() + at, std::min<std::size_t>(packed.size() - at, 7000));
            ASSERT_GT(put, 0);
            at += static_cast<std::size_t>(put);
        }
        ::close(fd);
    });
    logmodel::LoadOutcome outcome;
    const std::string text = Load(fifo, outcome);
    writer.join();
    EXPECT_EQ(text, SampleLog());
    EXPECT_TRUE(outcome.Read);
    EXPECT_EQ(outcome.Reason, "");
}

TEST_F(LoaderSources, NamedPipeWithoutAWriterWaitsWithTheHook) {
    const std::string fifo = (dir_ / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    static int calls;
    calls = 0;
    logmodel::LoadWaitHook = [] {
        if (++calls == 3) throw std::runtime_error("break");
    };
    support::Block block;
    EXPECT_THROW(logmodel::LoadFile(support::ShortString(fifo), block), std::runtime_error);
    logmodel::LoadWaitHook = nullptr;
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(block.Data, nullptr);
}

// A pipe that keeps sending gives the break prompt its chances too: the
// hook is called as the bytes come, and a break there keeps nothing.
TEST_F(LoaderSources, PipeThatKeepsSendingCallsTheHook) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::thread writer([&] {
        // The reader goes away first: a write then fails instead of signalling.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 64; ++i)
            for (std::size_t at = 0; at < chunk.size();) {
                const ssize_t put = ::write(ends[1], chunk.data() + at, chunk.size() - at);
                if (put <= 0) return;  // the reader is gone
                at += static_cast<std::size_t>(put);
            }
    });
    static std::size_t calls;
    calls = 0;
    logmodel::LoadWaitHook = [] {
        if (++calls == 2) throw std::runtime_error("break");
    };
    support::Block block;
    EXPECT_THROW(logmodel::LoadFile(support::ShortString("/dev/fd/" + std::to_string(ends[0])), block),
                 std::runtime_error);
    logmodel::LoadWaitHook = nullptr;
    ::close(ends[0]);
    writer.join();
    ::close(ends[1]);
    EXPECT_EQ(block.Data, nullptr);
    EXPECT_EQ(calls, 2u);
}

TEST_F(LoaderSources, UnnamedPipeEndsWhenItsWritersAreGone) {
    for (const std::string& bytes : {std::string(), SampleLog()}) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::thread writer([&] {
            for (std::size_t at = 0; at < bytes.size();) {
                const ssize_t put = ::write(ends[1], bytes.data() + at, bytes.size() - at);
                ASSERT_GT(put, 0);
                at += static_cast<std::size_t>(put);
            }
            ::close(ends[1]);
        });
        // As a shell passes <(command): a path to the descriptor.
        // Waits come only while the writer is slow; a load that waited on
        // after the writer was gone would be ended by the hook.
        static int waits;
        waits = 0;
        logmodel::LoadWaitHook = [] {
            if (++waits == 100) throw std::runtime_error("still waiting");
        };
        logmodel::LoadOutcome outcome;
        std::string text;
        EXPECT_NO_THROW(text = Load("/dev/fd/" + std::to_string(ends[0]), outcome));
        logmodel::LoadWaitHook = nullptr;
        writer.join();
        ::close(ends[0]);
        EXPECT_EQ(text, bytes);
        EXPECT_TRUE(outcome.Read);
    }
}

// A pipe's block grows without a copy, and by less than doubling where
// doubling cannot be had: 180 MB through a pipe load in a child limited to
// what it uses plus 200 MiB, where growing from 128 to 256 MiB would not fit.
TEST_F(LoaderSources, PipeFillsTheMemoryThatIsLeft) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
#else
    constexpr std::size_t Bytes = 180u * 1000u * 1000u;
    const int code = RunInLimitedChild(200, [] {
        int ends[2];
        if (::pipe(ends) != 0) return 2;
        const pid_t writer = ::fork();
        if (writer == 0) {
            ::close(ends[0]);
            static char chunk[1 << 16];
            std::memset(chunk, 'p', sizeof chunk);
            for (std::size_t sent = 0; sent < Bytes;) {
                const ssize_t wrote = ::write(ends[1], chunk, std::min(sizeof chunk, Bytes - sent));
                if (wrote <= 0) ::_exit(1);
                sent += static_cast<std::size_t>(wrote);
            }
            ::_exit(0);
        }
        ::close(ends[1]);
        try {
            support::Block block;
            const std::int32_t got =
                logmodel::LoadFile(support::ShortString("/dev/fd/" + std::to_string(ends[0])), block);
            int status = 0;
            ::waitpid(writer, &status, 0);
            return got == static_cast<std::int32_t>(Bytes) && block.Data[Bytes - 1] == 'p' ? 0 : 1;
        } catch (const support::RunError& error) {
            return error.code;
        }
    });
    EXPECT_EQ(code, 0);
#endif
}

TEST_F(LoaderSources, LoadedTextStaysWhateverHappensToTheFile) {
    // Large enough to be read in slices side by side.
    const std::string log = loggen::GenerateLog(40 << 20, 3);
    const std::string other = loggen::GenerateLog(log.size(), 4);
    struct Case {
        const char* name;
        void (*change)(const std::string& path, const std::string& other);
    };
    const Case cases[] = {
        {"truncated",
         [](const std::string& path, const std::string&) { ASSERT_EQ(::truncate(path.c_str(), 5000), 0); }},
        {"emptied", [](const std::string& path, const std::string&) { ASSERT_EQ(::truncate(path.c_str(), 0), 0); }},
        {"rewritten in place",
         [](const std::string& path, const std::string& bytes) {
             std::FILE* file = std::fopen(path.c_str(), "r+b");
             ASSERT_NE(file, nullptr);
             std::fwrite(bytes.data(), 1, bytes.size(), file);
             std::fclose(file);
         }},
        {"deleted", [](const std::string& path, const std::string&) { ASSERT_EQ(::unlink(path.c_str()), 0); }},
        {"replaced",
         [](const std::string& path, const std::string& bytes) {
             const std::string next = path + ".new";
             std::FILE* file = std::fopen(next.c_str(), "wb");
             ASSERT_NE(file, nullptr);
             std::fwrite(bytes.data(), 1, bytes.size(), file);
             std::fclose(file);
             ASSERT_EQ(::rename(next.c_str(), path.c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        const std::string path = Write("live.log", log);
        support::Block block;
        const std::int32_t got = logmodel::LoadFile(support::ShortString(path), block);
        ASSERT_EQ(got, static_cast<std::int32_t>(log.size())) << c.name;
        c.change(path, other);
        EXPECT_TRUE(std::string_view(block.Data, static_cast<std::size_t>(got)) == log) << c.name;
        support::FreeBlock(block);
    }
}

TEST_F(LoaderSources, LineEndsWithLfOnlyAreNoticed) {
    struct Case {
        const char* bytes;
        bool lfOnly;
    };
    const Case cases[] = {{"a\nb\n", true}, {"a\r\nb\n", false}, {"abc", false}, {"a\rb\r", false}, {"\n", true}};
    for (const Case& c : cases) {
        logmodel::LoadOutcome outcome;
        Load(Write("x.log", c.bytes), outcome);
        EXPECT_EQ(outcome.LfOnly, c.lfOnly) << testing::PrintToString(std::string(c.bytes));
    }
    logmodel::LoadOutcome outcome;
    Load(Write("packed.log", Zstd("one\ntwo\n")), outcome);
    EXPECT_TRUE(outcome.LfOnly);
}

TEST(LoadNotices, OneLinePerProblem) {
    logmodel::LoadOutcome missing;
    missing.Reason = "No such file or directory";
    logmodel::LoadOutcome lf;
    lf.Read = true;
    lf.LfOnly = true;
    logmodel::LoadOutcome damaged;
    damaged.Read = true;
    damaged.Damaged = true;
    damaged.LfOnly = true;
    damaged.Reason = "truncated gzip data, only the first 10 bytes unpacked";
    logmodel::LoadOutcome whole;
    whole.Read = true;
    using Lines = std::vector<std::string>;
    EXPECT_EQ(logmodel::LoadNotices("quillog", "a.log", missing),
              Lines{"quillog: cannot read a.log: No such file or directory"});
    EXPECT_EQ(logmodel::LoadNotices("quillog", "b.log", lf),
              Lines{"quillog: b.log: no CR LF line ends (lines end with LF only); it shows as one line"});
    EXPECT_EQ(logmodel::LoadNotices("quillog", "c.gz", damaged),
              (Lines{"quillog: cannot read c.gz: truncated gzip data, only the first 10 bytes unpacked",
                     "quillog: c.gz: no CR LF line ends (lines end with LF only); it shows as one line"}));
    EXPECT_EQ(logmodel::LoadNotices("quillog", "d.log", whole), Lines{});
    EXPECT_EQ(logmodel::LoadNotices("quillog", "e", logmodel::PathCutOutcome()),
              Lines{"quillog: cannot read e: path longer than 255 characters"});
}

TEST(LoaderShortRead, FileThatReadsShorterThanItsSizeGivesWhatItHas) {
    // A sysfs file states a size of a page and reads short.
    const char* path = "/sys/devices/system/cpu/online";
    struct stat info {};
    if (::stat(path, &info) != 0 || info.st_size != 4096) GTEST_SKIP() << "no sysfs here";
    std::FILE* file = std::fopen(path, "rb");
    ASSERT_NE(file, nullptr);
    char expected[4096];
    const std::size_t length = std::fread(expected, 1, sizeof expected, file);
    std::fclose(file);
    support::Block block;
    const std::int32_t got = logmodel::LoadFile(support::ShortString(path), block);
    ASSERT_EQ(got, static_cast<std::int32_t>(length));
    EXPECT_EQ(block.Size, 4096);  // the block is as large as the file said it was
    EXPECT_EQ(std::string(block.Data, length), std::string(expected, length));
    support::FreeBlock(block);
}
