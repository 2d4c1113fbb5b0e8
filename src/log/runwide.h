// State that belongs to the whole run, not to one file, and the record of how
// a stretch of walking used it. Files are assembled in command-line order
// against one such state; the parallel assembly walks stretches against a
// guess and settles the true state afterwards from what each stretch set and
// read.
#pragma once

#include <cstdint>

#include "support/fidoaddr.h"
#include "support/short_string.h"

namespace logmodel {

// The name and address of the most recent "Mailing" line and the texts of
// the last transfer start lines.
struct RunWideState {
    support::ShortString MailingName;
    support::FidoAddr MailingAddress{};
    support::ShortString PendingSendLine;
    support::ShortString PendingRecvLine;
};
extern RunWideState RunWide;

// Back to the state before the first file (for tests and the fuzzer).
void ResetRunWide();

// The three parts of RunWideState that are set and read separately.
enum class RunWidePart : std::uint8_t { Mailing = 1, Send = 2, Recv = 4 };

// How a stretch of walking used the run-wide state: which parts it set, and
// which it read before setting them (those come from before the stretch).
class RunWideUse {
public:
    void Set(RunWidePart part) { set_ |= Bit(part); }
    void Read(RunWidePart part) {
        if ((set_ & Bit(part)) == 0) inherited_ |= Bit(part);
    }
    // This stretch followed directly by later.
    void Merge(const RunWideUse& later) {
        inherited_ |= later.inherited_ & ~set_;
        set_ |= later.set_;
    }
    bool WasSet(RunWidePart part) const { return (set_ & Bit(part)) != 0; }
    bool ReadBeforeSet(RunWidePart part) const { return (inherited_ & Bit(part)) != 0; }
    bool ReadsAnyBeforeSet() const { return inherited_ != 0; }

    // The parts this stretch set, copied from after (the state it ended
    // with) into into.
    void CopySetParts(const RunWideState& after, RunWideState& into) const;
    // Whether a part this stretch read before setting differs between a and b.
    bool ReadPartDiffers(const RunWideState& a, const RunWideState& b) const;

private:
    static std::uint8_t Bit(RunWidePart part) { return static_cast<std::uint8_t>(part); }
    std::uint8_t set_ = 0;
    std::uint8_t inherited_ = 0;
};

}  // namespace logmodel
