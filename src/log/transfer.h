// Transfer accounting inside a session body: start lines announce a file and
// its size, completion lines confirm it; the pairs become the session's lists
// of sent and received files, and the summed seconds become rates.
#pragma once

#include <cstdint>
#include <vector>

#include "log/records.h"

namespace logmodel {

class Arena;
struct RunWideState;
class RunWideUse;

enum class Direction { Send, Receive };

// What the session being assembled has in hand: its lists so far, the file
// announced by the last start line of each direction (a size of 0: none
// pending) and where file names go.
struct TransferWork {
    std::vector<TransferRec> Recv;
    std::vector<TransferRec> Sent;
    std::int32_t RecvPendingSize = 0;
    std::int32_t RecvStartTime = 0;
    std::int32_t SentPendingSize = 0;
    std::int32_t SentStartTime = 0;
    Arena* Names = nullptr;
    // Where the pending lines that this walk set start in its text (null:
    // none set yet). A name is kept as a pointer into the text when the
    // pending line still is that text.
    const char* SendLineAt = nullptr;
    const char* RecvLineAt = nullptr;
    // Where the file name of each pending line stands in it, found with the
    // line's other parts when the start line is read: the name is bytes
    // [start, end) of the pending line; a received name's small letters
    // make it a copy in capitals.
    std::uint8_t SendNameEnd = 0;
    std::uint8_t RecvNameStart = 0;
    std::uint8_t RecvNameEnd = 0;
    bool RecvNameSmall = false;
    // The run-wide state the pending lines go to and where their use is
    // noted (both set by the walk before the first line).
    RunWideState* Run = nullptr;
    RunWideUse* Use = nullptr;

    void Clear() {
        Recv.clear();
        Sent.clear();
        RecvPendingSize = RecvStartTime = SentPendingSize = SentStartTime = 0;
    }
};

// A start line ("HSend:", "ZSend/32", "HRecv:", "ZRecv/32"); keywordEnd is the
// offset just after the keyword, lineEnd just after the line's CR.
void TransferStartLine(SessionRec& session, TransferWork& work, Direction direction, ProtocolTypes protocol,
                       const char* text, std::int32_t lineStart, std::int32_t keywordEnd, std::int32_t lineEnd,
                       std::int32_t textLength);

// A completion line ("Sent-H", "Sent-Z", "Rcvd-H", "Rcvd-Z").
void TransferCompletionLine(SessionRec& session, TransferWork& work, Direction direction, const char* text,
                            std::int32_t lineStart, std::int32_t textLength);

// Bytes per second, rounded half away from zero (bytes >= 0, seconds > 0);
// a rate beyond the 32-bit range is held at its largest value.
std::int32_t TransferRate(std::int64_t bytes, std::int32_t seconds);

// Replaces the summed seconds in RecvCps and SentCps by rates where the sum
// is greater than 0.
void TransferRates(SessionRec& session);

}  // namespace logmodel
