// Copying log lines to the terminal's clipboard: the lines as UTF-8 (the
// code page 437 glyphs the screen shows), CR LF as LF, no frame or marker.
// Nothing is written to any file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "log/records.h"

namespace views {

// Most bytes handed to the clipboard at once (before base64).
constexpr std::size_t ClipboardBound = std::size_t{1} << 20;

// The clipboard text of a run of log bytes: every CR LF and LF becomes LF,
// a tab stays, every other byte becomes its glyph in UTF-8. Stops before
// the first line that would take the text past bound (inside a first line
// that alone passes it, at the last whole character that fits), with cut
// set; cut is false when everything fitted.
std::string ClipboardText(std::string_view lines, std::size_t bound, bool& cut);

// Copies lines to the clipboard; a message box tells when the terminal
// cannot take it or when the copy was cut at the bound.
void CopyLines(std::string_view lines);

// The session's own lines of the file's text.
std::string_view SessionLines(const logmodel::LogFileRec& file, const logmodel::SessionRec& session);

// CopyLines of the session's lines.
void CopySessionLines(const logmodel::LogFileRec& file, const logmodel::SessionRec& session);

}  // namespace views
