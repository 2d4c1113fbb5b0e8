// The session model as JSON Lines: one file record per file argument, then
// that file's sessions in list order. The format is fixed for scripts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "log/records.h"
#include "support/short_string.h"

namespace logmodel {

// The Unicode code point of a code page 437 byte from 0x80 to 0xFF.
std::uint16_t Cp437CodePoint(std::uint8_t byte);

// Appends bytes as a JSON string (with quotes): printable ASCII as itself
// (with \" and \\), bytes below 0x20 and 0x7F as \u00XX, bytes from 0x80 as
// their code page 437 character in UTF-8.
void AppendJsonString(std::string& out, std::string_view bytes);

// One line each, ending in "\n".
void AppendFileRecord(std::string& out, int index, std::string_view path, const LogFileRec& entry, bool loaded);
void AppendSessionRecord(std::string& out, int file, std::uint32_t number, const SessionRec& session);

// The quillog-report command without its program name: [--today YYYY-MM] ARG...
// Output goes through write, error lines through error; returns the exit code.
int RunReport(const std::vector<std::string_view>& args, const std::function<void(std::string_view)>& write,
              const std::function<void(std::string_view)>& error);

}  // namespace logmodel
