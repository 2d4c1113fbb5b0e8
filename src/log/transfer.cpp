#include "log/transfer.h"

#include <cstring>
#include <limits>

#include "log/keywords.h"
#include "log/runwide.h"
#include "log/storage.h"
#include "support/text.h"

namespace logmodel {

namespace {

// The file-name part of a path: what follows its last ":" or "\".
std::string_view NameOf(std::string_view path) {
    // From the end, byte by byte: names are short, and a search for either
    // of two bytes would look each byte up in the pair with a library call.
    std::size_t at = path.size();
    while (at > 0 && path[at - 1] != ':' && path[at - 1] != '\\') --at;
    return path.substr(at);
}

// Where name (a part of pending, the run's pending line) stands in the text,
// when pending is the text at lineAt; otherwise null.
const char* InText(std::string_view name, std::string_view pending, const char* lineAt) {
    if (lineAt == nullptr || pending.empty() || std::memcmp(lineAt, pending.data(), pending.size()) != 0)
        return nullptr;
    return lineAt + (name.data() - pending.data());
}

bool HasSmallLetters(std::string_view text) {
    for (const char c : text)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

}  // namespace

void TransferStartLine(SessionRec& session, TransferWork& work, Direction direction, ProtocolTypes protocol,
                       const char* text, std::int32_t lineStart, std::int32_t keywordEnd, std::int32_t lineEnd,
                       std::int32_t textLength) {
    session.Protocol = protocol;
    // "Transmitting from", "End of", "Bad ": a status report, not a file
    // (which of them does not matter).
    if (AnyKeywordInText(text, keywordEnd, lineEnd, textLength, SliceStatus.First, SliceStatus.Count)) return;
    std::string_view sizeText = ParenTextInLine(text, keywordEnd, lineEnd);
    while (!sizeText.empty() && !(sizeText.back() >= '0' && sizeText.back() <= '9')) sizeText.remove_suffix(1);
    const std::int32_t size = support::NumberOr(sizeText, 0);
    const std::int32_t start = LineTime(text, lineStart, textLength);
    const std::string_view line = RestOfLineView(text, keywordEnd, textLength, true);
    RunWideState& run = *work.Run;
    if (direction == Direction::Send) {
        work.Use->Set(RunWidePart::Send);
        run.PendingSendLine.Assign(line);
        work.SendLineAt = line.data();
        work.SentPendingSize = size;
        work.SentStartTime = start;
    } else {
        work.Use->Set(RunWidePart::Recv);
        run.PendingRecvLine.Assign(line);
        work.RecvLineAt = line.data();
        work.RecvPendingSize = size;
        work.RecvStartTime = start;
    }
}

void TransferCompletionLine(SessionRec& session, TransferWork& work, Direction direction, const char* text,
                            std::int32_t lineStart, std::int32_t textLength) {
    const bool send = direction == Direction::Send;
    std::int32_t& pending = send ? work.SentPendingSize : work.RecvPendingSize;
    if (pending <= 0) return;
    const std::int32_t seconds =
        StampDiff(LineTime(text, lineStart, textLength), send ? work.SentStartTime : work.RecvStartTime);
    std::int32_t& sum = send ? session.SentCps : session.RecvCps;
    sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) + static_cast<std::uint32_t>(seconds));

    TransferRec entry;
    entry.Size = pending;
    const RunWideState& run = *work.Run;
    work.Use->Read(send ? RunWidePart::Send : RunWidePart::Recv);
    if (send) {
        const std::string_view pendingLine = run.PendingSendLine.View();
        const std::string_view name = FirstWord(pendingLine);
        const char* at = InText(name, pendingLine, work.SendLineAt);
        entry.FileName = at != nullptr ? at : work.Names->CopyName(name);
        entry.FileNameLength = static_cast<std::uint8_t>(name.size());
        if (name.size() > session.SentNameWidth) session.SentNameWidth = static_cast<std::uint16_t>(name.size());
        session.SentCount += 1;
        session.SentBytes += pending;
        work.Sent.push_back(entry);
    } else {
        const std::string_view pendingLine = run.PendingRecvLine.View();
        const std::string_view name = NameOf(FirstWord(pendingLine));
        const char* at = HasSmallLetters(name) ? nullptr : InText(name, pendingLine, work.RecvLineAt);
        entry.FileName = at != nullptr ? at : work.Names->CopyName(name, true);
        entry.FileNameLength = static_cast<std::uint8_t>(name.size());
        session.RecvCount += 1;
        session.RecvBytes += pending;
        work.Recv.push_back(entry);
    }
    pending = 0;
}

std::int32_t TransferRate(std::int64_t bytes, std::int32_t seconds) {
    const std::int64_t rate = (2 * bytes + seconds) / (2 * static_cast<std::int64_t>(seconds));
    return rate > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                           : static_cast<std::int32_t>(rate);
}

void TransferRates(SessionRec& session) {
    if (session.RecvCps > 0) session.RecvCps = TransferRate(session.RecvBytes, session.RecvCps);
    if (session.SentCps > 0) session.SentCps = TransferRate(session.SentBytes, session.SentCps);
}

}  // namespace logmodel
