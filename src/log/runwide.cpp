/*
 * Defines the run-wide state and uses a stretch's set and read masks to copy or compare only the
 * parts concerned.
 */
#include "log/runwide.h"

namespace logmodel {

RunWideState RunWide;

void ResetRunWide() { RunWide = RunWideState(); }

// Parts the stretch did not set keep the value that into already holds.
void RunWideUse::CopySetParts(const RunWideState& after, RunWideState& into) const {
    if (WasSet(RunWidePart::Mailing)) {
        into.MailingName = after.MailingName;
        into.MailingAddress = after.MailingAddress;
    }
    if (WasSet(RunWidePart::Send)) into.PendingSendLine = after.PendingSendLine;
    if (WasSet(RunWidePart::Recv)) into.PendingRecvLine = after.PendingRecvLine;
}

// After Set(Send) and then Read(Send), inherited_ lacks that bit, so a difference in
// PendingSendLine alone still gives false.
bool RunWideUse::ReadPartDiffers(const RunWideState& a, const RunWideState& b) const {
    return (ReadBeforeSet(RunWidePart::Mailing) &&
            !(a.MailingName == b.MailingName && a.MailingAddress == b.MailingAddress)) ||
           (ReadBeforeSet(RunWidePart::Send) && !(a.PendingSendLine == b.PendingSendLine)) ||
           (ReadBeforeSet(RunWidePart::Recv) && !(a.PendingRecvLine == b.PendingRecvLine));
}

}  // namespace logmodel
