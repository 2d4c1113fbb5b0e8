#include "log/transfer.h"

#include <limits>

#include "log/assembly.h"
#include "log/keywords.h"
#include "log/storage.h"
#include "support/text.h"

namespace logmodel {

void TransferStartLine(SessionRec& session, Direction direction, ProtocolTypes protocol, const char* text,
                       std::int32_t lineStart, std::int32_t keywordEnd, std::int32_t lineEnd, std::int32_t textLength) {
    session.Protocol = protocol;
    // "Transmitting from", "End of", "Bad ": a status report, not a file.
    if (FindKeywordInRange(text, keywordEnd, lineEnd, SliceStatus.First, SliceStatus.Count, false).Number <=
        SliceStatus.Count)
        return;
    support::ShortString sizeText = ParenText(text, keywordEnd, textLength);
    std::size_t n = sizeText.size();
    while (n > 0 && !(sizeText[n - 1] >= '0' && sizeText[n - 1] <= '9')) --n;
    sizeText.SetLength(n);
    const std::int32_t size = support::NumberOr(sizeText, 0);
    const std::int32_t start = LineTime(text, lineStart, textLength);
    if (direction == Direction::Send) {
        RunWide.PendingSendLine = RestOfLine(text, keywordEnd, textLength, true);
        session.SentPendingSize = size;
        session.SentStartTime = start;
    } else {
        RunWide.PendingRecvLine = RestOfLine(text, keywordEnd, textLength, true);
        session.RecvPendingSize = size;
        session.RecvStartTime = start;
    }
}

void TransferCompletionLine(SessionRec& session, Direction direction, TransferWork& work, const char* text,
                            std::int32_t lineStart, std::int32_t textLength) {
    const bool send = direction == Direction::Send;
    std::int32_t& pending = send ? session.SentPendingSize : session.RecvPendingSize;
    if (pending <= 0) return;
    const std::int32_t seconds = StampDiff(LineTime(text, lineStart, textLength), send ? session.SentStartTime : session.RecvStartTime);
    std::int32_t& sum = send ? session.SentCps : session.RecvCps;
    sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) + static_cast<std::uint32_t>(seconds));

    support::ShortString line = send ? RunWide.PendingSendLine : RunWide.PendingRecvLine;
    support::ShortString name = support::TakeWord(line);
    if (!send) name = support::UpperCase(support::NamePart(name));

    TransferRec entry;
    entry.FileName = work.Names->CopyShortString(name.View());
    entry.Size = pending;
    if (send) {
        if (name.size() > session.SentNameWidth) session.SentNameWidth = static_cast<std::uint16_t>(name.size());
        session.SentCount += 1;
        session.SentBytes += pending;
        work.Sent.push_back(entry);
    } else {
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
