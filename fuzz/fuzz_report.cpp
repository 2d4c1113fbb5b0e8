// Arbitrary bytes through the loader, the byte scanners, the session
// assembly and the report output: up to two files (split at the first byte 0,
// so the run-wide state carries over; the first is read from a file by the
// loader, the second taken from memory), then the model's invariants, the
// scanners against plain loops, and every output line parsed as JSON.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "log/assembly.h"
#include "log/decompress.h"
#include "log/loader.h"
#include "log/logfile.h"
#include "log/records.h"
#include "log/report.h"
#include "support/datetime.h"
#include "support/memory.h"
#include "support/scan.h"

#include "reference.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckModel(const logmodel::LogFileRec& entry, const std::vector<logmodel::DialAttempt>& dials) {
    Check(entry.SessionCount == entry.Sessions.size());
    std::uint32_t apps = 0;
    std::int64_t end = 0;
    for (const logmodel::SessionRec& s : entry.Sessions) {
        Check(s.TextStart >= end);
        Check(s.TextLength >= 0);
        end = static_cast<std::int64_t>(s.TextStart) + s.TextLength;
        Check(end <= entry.BufferSize);
        Check(s.Kind == logmodel::ConnectTypes::ConIn || s.Kind == logmodel::ConnectTypes::ConOut ||
              s.Kind == logmodel::ConnectTypes::ConBbs);
        apps += s.Kind == logmodel::ConnectTypes::ConBbs;
        Check(s.RecvCount == static_cast<std::int32_t>(s.RecvList().size()));
        Check(s.SentCount == static_cast<std::int32_t>(s.SentList().size()));
        std::int64_t bytes = 0;
        for (const auto& t : s.SentList()) {
            Check(t.Size > 0);
            bytes += t.Size;
        }
        Check(bytes == s.SentBytes);
        bytes = 0;
        for (const auto& t : s.RecvList()) {
            Check(t.Size > 0);
            bytes += t.Size;
        }
        Check(bytes == s.RecvBytes);
        Check(s.Texts.Pool != nullptr && s.Texts.Pool[0] == 0);
    }
    Check(apps == entry.AppCount);
    Check(entry.FailedDials <= entry.DialCount);
    // The attempts handed out are the ones counted, in log order.
    Check(dials.size() == entry.DialCount);
    std::uint32_t failed = 0;
    for (std::size_t i = 0; i < dials.size(); ++i) {
        failed += !dials[i].Connected;
        Check(i == 0 || dials[i].Line > dials[i - 1].Line);
        Check(dials[i].Line <= entry.LineCount);
    }
    Check(failed == entry.FailedDials);
}

// Every line a JSON object with a type, in valid UTF-8 without raw control
// characters.
void CheckOutput(std::string_view out) {
    for (std::size_t i = 0; i < out.size();) {
        const auto b = static_cast<std::uint8_t>(out[i]);
        if (b < 0x80) {
            Check(b >= 0x20 || b == '\n');
            Check(b != 0x7F);
            ++i;
            continue;
        }
        const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        Check(b >= 0xC2 && b < 0xF5 && i + n <= out.size());
        for (std::size_t k = 1; k < n; ++k) Check((static_cast<std::uint8_t>(out[i + k]) & 0xC0) == 0x80);
        i += n;
    }
    Check(reference::EveryLineIsAJsonRecord(out));
}

// The byte scanners over the whole input and from a few offsets in it,
// against the plain loops they stand for.
void CheckScanners(std::string_view bytes) {
    const char* block = bytes.data();
    const auto length = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t from = 0; from <= length; from += 1 + from / 2) {
        const char* at = block + from;
        const std::int32_t rest = length - from;
        const std::string_view tail = bytes.substr(static_cast<std::size_t>(from));
        Check(support::FindLineEnd(at, rest) == reference::FindLineEnd(tail));
        Check(support::LineLength(at, rest) == reference::LineLength(tail));
        Check(support::SkipBlanks(at, rest) == reference::SkipBlanks(tail));
        Check(support::FindByte(at, rest, '\0') == reference::FindByte(tail, '\0'));
        if (rest > 0) Check(support::FindByte(at, rest, at[rest - 1]) == reference::FindByte(tail, at[rest - 1]));
        Check(support::LineBreakLength(block, from, rest) == reference::LineBreakLength(tail));
        // A pattern from the input itself, searched in the rest from here.
        const std::string_view pattern = bytes.substr(static_cast<std::size_t>(from) / 3, 1 + from % 7);
        Check(support::FindText(at, rest, pattern) == reference::FindText(tail, pattern));
        if (rest > 0)
            Check(support::LineColumn(at, from + 1) ==
                  reference::LineColumn(bytes, static_cast<std::size_t>(from), from + 1));
    }

    // The line cursor passes every CR LF pair once.
    std::uint32_t counter = 0;
    std::int32_t position = 0;
    while (position < length) {
        const std::int32_t next = logmodel::NextLine(block, position, length - position, counter);
        Check(next > position && next <= length);
        position = next;
    }
    Check(counter == reference::CrLfPairs(bytes));
}

// The input as a file the loader can open: one memory file for the whole
// run, rewritten for each input.
const std::string& InputFile() {
    static const std::string path = [] {
        const int fd = ::memfd_create("fuzz_report", 0);
        Check(fd >= 0);
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

void WriteInputFile(std::string_view bytes) {
    const int fd = std::stoi(InputFile().substr(std::strlen("/proc/self/fd/")));
    Check(::ftruncate(fd, 0) == 0);
    Check(::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
}

// Inputs that start like compressed data may be unpacked by the loader, so
// what it gives need not be the bytes written.
bool LooksCompressed(std::string_view bytes) {
    return logmodel::DetectCompression(bytes.data(), bytes.size()) != logmodel::Compression::None;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    support::Today.Year = 1997;
    support::Today.Month = 1;
    logmodel::ResetRunWide();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view files[2] = {input.substr(0, split),
                                       split == std::string_view::npos ? std::string_view() : input.substr(split + 1)};
    CheckScanners(input);

    // The loader on its own, then the assembly through it.
    WriteInputFile(files[0]);
    {
        support::Block block;
        logmodel::LoadOutcome outcome;
        const std::int32_t read = logmodel::LoadFile(support::ShortString(InputFile()), block, &outcome);
        Check(outcome.Read && !outcome.Cut);
        if (!LooksCompressed(files[0])) {
            Check(read == static_cast<std::int32_t>(files[0].size()));
            Check(read == 0 || std::memcmp(block.Data, files[0].data(), files[0].size()) == 0);
        }
        if (block.Data != nullptr) support::FreeBlock(block);
    }

    std::string out;
    std::string path = "{\"type\":";
    logmodel::AppendJsonPath(path, files[0]);  // the input as a path name
    path += "}\n";
    CheckOutput(path);
    int index = 0;
    for (const std::string_view bytes : files) {
        logmodel::LogFileRec entry;
        std::vector<logmodel::DialAttempt> dials;
        logmodel::LoadOutcome outcome;
        const bool loaded = index == 0
                                ? logmodel::LoadLogFile(support::ShortString(InputFile()), entry, &outcome, &dials)
                                : logmodel::LoadLogText(bytes, "FUZZ.LOG", entry, &dials);
        if (index != 0 || !LooksCompressed(bytes)) Check(loaded == !bytes.empty());
        CheckModel(entry, dials);
        out.clear();
        ++index;
        logmodel::AppendFileRecord(out, index, "FUZZ.LOG", entry, {loaded, false, false});
        std::uint32_t number = 0;
        for (const logmodel::SessionRec& s : entry.Sessions) logmodel::AppendSessionRecord(out, index, ++number, s);
        for (const logmodel::DialAttempt& d : dials) logmodel::AppendDialRecord(out, index, d);
        CheckOutput(out);
    }
    return 0;
}
