// Session assembly: one pass over a loaded log text that cuts it into
// sessions and counts the call attempts, plus the one call that loads a path
// into a file-table entry.
#pragma once

#include <cstdint>
#include <string_view>

#include "log/loader.h"
#include "log/records.h"
#include "support/fidoaddr.h"
#include "support/short_string.h"

namespace logmodel {

// State that belongs to the whole run, not to one file: the name and address
// of the most recent "Mailing" line and the texts of the last transfer start
// lines. Files are assembled in command-line order against it.
struct RunWideState {
    support::ShortString MailingName;
    support::FidoAddr MailingAddress{};
    support::ShortString PendingSendLine;
    support::ShortString PendingRecvLine;
};
extern RunWideState RunWide;

// Back to the state before the first file (for tests and the fuzzer).
void ResetRunWide();

// Walks text[0, size) once and fills entry's Sessions, SessionCount,
// LineCount, AppCount, DialCount and FailedDials (entry's earlier sessions and
// counters are replaced). The text must stay alive as long as entry's
// sessions are used; Buffer and BufferSize are not touched.
void AssembleSessions(const char* text, std::int32_t size, LogFileRec& entry);

// Loads path whole and, when that gave any bytes, assembles it into entry and
// fills it as the load phase does: FileName (file-name part of the path, upper
// case, cut to 12), Buffer/BufferSize (owned by entry), the counters, ShowApps
// off and list position 0, 1, 1. Returns false (entry cleared) when the file
// could not be read or was empty.
// outcome, when given, says what the load found (see LoadFile).
bool LoadLogFile(const support::ShortString& path, LogFileRec& entry, LoadOutcome* outcome = nullptr);

// The same over bytes in memory (copied into entry, which then owns them);
// name is what FileName is made of. Used by tests and the fuzzer. An empty
// text leaves entry cleared and returns false.
bool LoadLogText(std::string_view bytes, const support::ShortString& path, LogFileRec& entry);

}  // namespace logmodel
