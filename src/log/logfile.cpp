/*
 * Gives an entry its text, either as the block LoadFile hands over or as a copy of bytes in
 * memory, with Buffer pointing into the entry's own Storage and so valid just as long as that
 * Storage is kept.
 */
#include "log/logfile.h"

#include <cstdint>

#include "log/cmdline.h"
#include "log/storage.h"
#include "support/memory.h"

namespace logmodel {

namespace {
void FillEntry(const support::ShortString& path, LogFileRec& entry) {
    entry.FileName = LogFileName(path);
    entry.ShowApps = false;
    entry.ListTop = 0;
    entry.ListOrigin = 1;
    entry.ListRow = 1;
}
}  // namespace

bool ReadLogFile(const support::ShortString& path, LogFileRec& entry, LoadOutcome* outcome) {
    ClearLogFile(entry);
    support::Block block;
    const std::int32_t read = LoadFile(path, block, outcome);
    if (read <= 0) {
        if (block.Data != nullptr) support::FreeBlock(block);
        return false;
    }
    entry.Storage.reset(new FileStorage);
    entry.Storage->BlockData = static_cast<char*>(block.Data);
    // The block's size, not the text's: if a 100-byte file shrinks to 60 while being read,
    // BufferSize is 60 and BlockSize stays at least 100.
    entry.Storage->BlockSize = block.Size;
    entry.Buffer = entry.Storage->BlockData;
    entry.BufferSize = read;
    FillEntry(path, entry);
    return true;
}

bool LoadLogFile(const support::ShortString& path, LogFileRec& entry, LoadOutcome* outcome,
                 std::vector<DialAttempt>* dials) {
    // On failure the assembly is not reached, so dials keeps whatever it held before.
    if (!ReadLogFile(path, entry, outcome)) return false;
    AssembleSessions(entry.Buffer, entry.BufferSize, entry, dials);
    return true;
}

bool LoadLogText(std::string_view bytes, const support::ShortString& path, LogFileRec& entry,
                 std::vector<DialAttempt>* dials) {
    ClearLogFile(entry);
    if (bytes.empty()) return false;
    // Keeps the size within the signed 32-bit BufferSize; bytes past 2147483647 are dropped
    // without notice.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
        bytes = bytes.substr(0, static_cast<std::size_t>(INT32_MAX));
    entry.Storage.reset(new FileStorage);
    entry.Storage->Copy.assign(bytes.begin(), bytes.end());
    entry.Buffer = entry.Storage->Copy.data();
    entry.BufferSize = static_cast<std::int32_t>(entry.Storage->Copy.size());
    AssembleSessions(entry.Buffer, entry.BufferSize, entry, dials);
    FillEntry(path, entry);
    return true;
}

}  // namespace logmodel
