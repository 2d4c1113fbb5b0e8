#include "log/assembly.h"

#include <algorithm>
#include <cstdint>

#include "log/loader.h"
#include "log/sessionwalk.h"
#include "log/storage.h"

namespace logmodel {

void AssembleAgainst(const char* text, std::int32_t size, LogFileRec& entry, RunWideState& run, RunWideUse& use,
                     bool setsPrevLineStart, std::vector<DialAttempt>* dials, const std::function<void()>* between,
                     std::int32_t stepBytes, ResumePoint* resume) {
    ClearLogFile(entry, EntryReset::Model);
    if (!entry.Storage) entry.Storage.reset(new FileStorage);
    if (resume != nullptr) *resume = ResumePoint();
    if (text == nullptr || size <= 0) return;
    if (setsPrevLineStart) PrevLineStart = 0;
    SessionWalk walk(text, size, 0, 0, run);
    walk.SetOutput(entry, *entry.Storage);
    walk.CollectDials(dials);
    if (setsPrevLineStart) walk.SetPrevLineStart();
    walk.KeepMarks(INT32_MAX);
    const std::int64_t step = stepBytes < 1 ? 1 : stepBytes;
    // Where the walk is stopped next (for the break prompt, or to see whether
    // it stands between calls there), and from where on it returns after each
    // call, so that the last point between calls with text after it is seen.
    std::int64_t offer = between != nullptr || resume != nullptr ? step : INT64_MAX;
    const std::int64_t tail = resume != nullptr ? std::max<std::int64_t>(0, size - step) : INT64_MAX;
    while (walk.Position() < size) {
        const bool inTail = walk.Position() >= tail;
        walk.Run(static_cast<std::int32_t>(std::min<std::int64_t>({offer, inTail ? size : tail, size})), inTail);
        if (resume != nullptr && !walk.InCall() && !walk.LookedToEnd() && walk.Position() < size)
            *resume = {true,
                       walk.Position(),
                       walk.Line(),
                       walk.RunState(),
                       walk.Use(),
                       entry.SessionCount,
                       entry.AppCount,
                       entry.DialCount,
                       entry.FailedDials,
                       dials != nullptr ? dials->size() : 0};
        if (walk.Position() >= offer || walk.Position() >= size) {
            if (between != nullptr) (*between)();
            offer = walk.Position() + step;
        }
    }
    walk.Run();  // a call still open at the end
    entry.LineCount = walk.Line();
    entry.LineMarks.shrink_to_fit();
    run = walk.RunState();
    use = walk.Use();
}

void AssembleSessions(const char* text, std::int32_t size, LogFileRec& entry, std::vector<DialAttempt>* dials) {
    RunWideUse use;
    AssembleAgainst(text, size, entry, RunWide, use, true, dials);
}

}  // namespace logmodel
