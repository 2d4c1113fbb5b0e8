// Reading a log file into a file-table entry: the text loaded whole and the
// entry's own fields filled as the load phase does, with or without the
// session assembly.
#pragma once

#include <string_view>
#include <vector>

#include "log/assembly.h"
#include "log/loader.h"
#include "log/records.h"
#include "support/short_string.h"

namespace logmodel {

// Loads path whole and, when that gave any bytes, assembles it into entry and
// fills it as the load phase does: FileName (file-name part of the path, upper
// case, cut to 12), Buffer/BufferSize (owned by entry), the counters, ShowApps
// off and list position 0, 1, 1. Returns false (entry cleared) when the file
// could not be read or was empty.
// outcome, when given, says what the load found (see LoadFile); dials, when
// given, gets the file's call attempts (see AssembleSessions).
bool LoadLogFile(const support::ShortString& path, LogFileRec& entry, LoadOutcome* outcome = nullptr,
                 std::vector<DialAttempt>* dials = nullptr);

// The same without the assembly: the text is loaded and entry filled as
// LoadLogFile does, with no sessions and zero counters yet.
bool ReadLogFile(const support::ShortString& path, LogFileRec& entry, LoadOutcome* outcome = nullptr);

// The same over bytes in memory (copied into entry, which then owns them);
// name is what FileName is made of. Used by tests and the fuzzer. An empty
// text leaves entry cleared and returns false.
bool LoadLogText(std::string_view bytes, const support::ShortString& path, LogFileRec& entry,
                 std::vector<DialAttempt>* dials = nullptr);

}  // namespace logmodel
