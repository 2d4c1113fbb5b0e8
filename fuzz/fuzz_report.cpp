// Arbitrary bytes through the session assembly and the report output: up to
// two files (split at the first byte 0, so the run-wide state carries over),
// then the model's invariants and the output's encoding are checked.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "log/assembly.h"
#include "log/records.h"
#include "log/report.h"
#include "support/datetime.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckModel(const logmodel::LogFileRec& entry) {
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
        Check(s.RecvCount == static_cast<std::int32_t>(s.RecvList.size()));
        Check(s.SentCount == static_cast<std::int32_t>(s.SentList.size()));
        std::int64_t bytes = 0;
        for (const auto& t : s.SentList) {
            Check(t.Size > 0);
            bytes += t.Size;
        }
        Check(bytes == s.SentBytes);
        bytes = 0;
        for (const auto& t : s.RecvList) {
            Check(t.Size > 0);
            bytes += t.Size;
        }
        Check(bytes == s.RecvBytes);
        Check(s.Texts.Pool != nullptr && s.Texts.Pool[0] == 0);
    }
    Check(apps == entry.AppCount);
    Check(entry.FailedDials <= entry.DialCount);
}

// Valid UTF-8 without raw control characters.
void CheckOutput(std::string_view out) {
    for (std::size_t i = 0; i < out.size();) {
        const auto b = static_cast<std::uint8_t>(out[i]);
        if (b < 0x80) {
            Check(b >= 0x20 || b == '\n');
            Check(b != 0x7F);
            ++i;
            continue;
        }
        const std::size_t n = b >= 0xE0 ? 3 : 2;
        Check(b >= 0xC2 && b < 0xF0 && i + n <= out.size());
        for (std::size_t k = 1; k < n; ++k) Check((static_cast<std::uint8_t>(out[i + k]) & 0xC0) == 0x80);
        i += n;
    }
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
    std::string out;
    int index = 0;
    for (const std::string_view bytes : files) {
        logmodel::LogFileRec entry;
        const bool loaded = logmodel::LoadLogText(bytes, "FUZZ.LOG", entry);
        Check(loaded == !bytes.empty());
        CheckModel(entry);
        out.clear();
        logmodel::AppendFileRecord(out, ++index, "FUZZ.LOG", entry, {loaded, false, false});
        std::uint32_t number = 0;
        for (const logmodel::SessionRec& s : entry.Sessions) logmodel::AppendSessionRecord(out, index, ++number, s);
        CheckOutput(out);
    }
    return 0;
}
