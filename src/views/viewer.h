// The log text viewer: the raw lines of the shown file in a window over the
// work area, scrolled vertically and horizontally, with a case-insensitive
// search over the whole file or over one session's lines.
//
// Session mode shows the whole file but starts on the session's first line
// and draws the session's own lines in their own colour. Whole-file mode (a
// file without sessions) shows the file name on the top border, starts at the
// position kept in the file's record, and F6 / Shift-F6 switch files.
//
// Line numbers are 32 bits wide, and every key costs time independent of the
// file's size: line starts come from the file's line index (lineindex.h).
#pragma once

#include <cstdint>

#include "support/short_string.h"
#include "tui/keys.h"

namespace views {

// Interior height of the viewer window, and the largest character origin.
constexpr std::int32_t ViewerHeight = 21;
constexpr std::int32_t MaxViewerOrigin = 175;

// The search text, kept for the whole run: the same from one viewer call and
// from one file to the next. Empty at start.
extern support::ShortString SearchText;

// Runs the viewer on the shown file (FileNumber of browser.h) until the user
// leaves it. Session mode: (TextStart, TextLength, FirstLine, true, empty) of
// the selected session. Whole-file mode: (0, BufferSize, 0, false, FileName).
// Returns Esc, or in whole-file mode with more than one file F6 or Shift-F6
// after the file's position was saved and FileNumber changed. The caller's
// windows are as before; the status line holds the viewer's last text.
tui::KeyCode ViewLogText(std::uint32_t sectionStart, std::uint32_t sectionLength, std::uint32_t originLine,
                         bool sessionMode, const support::ShortString& title);

// Writes the 21 rows of the viewer window from the current top, origin and
// mode. Only meaningful while ViewLogText runs.
void DrawTextLines();

}  // namespace views
