// The session model as JSON Lines: one file record per file argument, then
// that file's sessions in list order, then its outgoing call attempts in log
// order. The format is fixed for scripts (docs/quillog-report.1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "log/assembly.h"
#include "log/records.h"
#include "support/short_string.h"

namespace logmodel {

// Appends bytes as a JSON string (with quotes): printable ASCII as itself
// (with \" and \\), bytes below 0x20 and 0x7F as \u00XX, bytes from 0x80 as
// their code page 437 character in UTF-8.
void AppendJsonString(std::string& out, std::string_view bytes);

// Appends a path as a JSON string: like AppendJsonString, except that bytes
// forming valid UTF-8 sequences are kept as they are (file names on this
// system are mostly UTF-8); only the other bytes count as code page 437.
void AppendJsonPath(std::string& out, std::string_view bytes);

// "YYYY-MM-DDThh:mm:ss" of a stamp, read as the log's wall-clock time (no zone).
std::string IsoText(std::int32_t stamp);

// What the file record says besides the entry's counters.
struct FileFacts {
    bool Loaded = false;   // read (an empty file counts as read)
    bool Cut = false;      // only its first 2147483647 bytes were taken
    bool Damaged = false;  // its data broke off; what came before was taken
};

// One line each, ending in "\n".
void AppendFileRecord(std::string& out, int index, std::string_view path, const LogFileRec& entry,
                      const FileFacts& facts);
void AppendSessionRecord(std::string& out, int file, std::uint32_t number, const SessionRec& session);
// Asks the processor to start reading what AppendSessionRecord reads of a
// session (much of it in the loaded text, from text on): called a few
// sessions ahead, so that the formatting seldom waits for memory.
void PrefetchSessionRecord(const SessionRec& session, const char* text);
void AppendDialRecord(std::string& out, int file, const DialAttempt& dial);

}  // namespace logmodel
