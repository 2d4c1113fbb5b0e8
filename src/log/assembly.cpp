#include "log/assembly.h"

#include "log/loader.h"
#include "log/sessionwalk.h"
#include "log/storage.h"

namespace logmodel {

void AssembleAgainst(const char* text, std::int32_t size, LogFileRec& entry, RunWideState& run, RunWideUse& use,
                     bool setsPrevLineStart, std::vector<DialAttempt>* dials, const std::function<void()>* between,
                     std::int32_t stepBytes) {
    ClearLogFile(entry, EntryReset::Model);
    if (!entry.Storage) entry.Storage.reset(new FileStorage);
    if (text == nullptr || size <= 0) return;
    if (setsPrevLineStart) PrevLineStart = 0;
    SessionWalk walk(text, size, 0, 0, run);
    walk.SetOutput(entry, *entry.Storage);
    walk.CollectDials(dials);
    if (setsPrevLineStart) walk.SetPrevLineStart();
    walk.KeepMarks(INT32_MAX);
    if (between == nullptr) {
        walk.Run();
    } else {
        const std::int32_t step = stepBytes < 1 ? 1 : stepBytes;
        while (walk.Position() < size) {
            walk.Run(walk.Position() > size - step ? size : walk.Position() + step);
            (*between)();
        }
        walk.Run();  // a call still open at the end
    }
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
