// The session list screen: the browser's key loop over the loaded files and
// the list movement and border marks shared by every scrolling view.
//
// Positions are pairs (top, row): top counts the entries or lines above the
// window from 0, row is the highlighted window row from 1. They are kept in
// 32 bits so that files beyond the 16-bit ranges move the same way and never
// wrap.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "support/short_string.h"
#include "tui/keys.h"
#include "views/listentries.h"

namespace views {

// MoveCursor's result when the window scrolled (top changed).
constexpr tui::KeyCode KeyScrolled = 0xFFFF;

// Keys of the list (and, for the copy, of the viewer): "&" sets the filter
// (as in less), "g" goes to a day and time, "c" copies a session's lines to
// the clipboard; the letters also upper case.
constexpr tui::KeyCode KeyFilter = '&';
constexpr tui::KeyCode KeyGoTo = 'g';
constexpr tui::KeyCode KeyCopy = 'c';

// Interior height of the session list window.
constexpr std::int32_t ListHeight = 21;

// Largest name origin of the session list.
constexpr std::int32_t MaxListOrigin = 40;

// The browser's state for the whole run (see "State" in ARCHITECTURE.md).
// The shell sets FileCount and StatusWindow before browsing; everything
// else belongs to the browser. Main thread only.
struct BrowserState {
    int FileCount = 0;     // files taken into the table by the load phase, 0 to 20
    int StatusWindow = 0;  // window number of the status line
    int FileNumber = 1;    // the shown file, 1 to FileCount (1 also when FileCount is 0)

    // Working copies of the shown file's view fields (LoadFileView fills them).
    bool ShowApps = false;
    std::int32_t ListTop = 0;
    std::int32_t ListRow = 1;
    std::int32_t ListOrigin = 1;

    // The session highlighted by the last DrawSessionPanel, or none.
    const logmodel::SessionRec* Selected = nullptr;

    // Each file's list entries and filter, kept while other files are shown.
    std::array<ListEntries, logmodel::MaxLogFiles> Lists;
};
extern BrowserState Browser;

// Reads keys until one changes top or row or is a leave key (Enter, Esc,
// Left, Right, Tab, F2 to F7, Shift-F6, Alt-F7, and the filter, go-to and
// copy keys). Returns KeyScrolled when
// top changed, otherwise the last key read.
tui::KeyCode MoveCursor(std::int32_t height, std::int32_t count, std::int32_t& top, std::int32_t& row);

// Writes the bottom-border text (the entry number when text is empty, else
// text centred in brackets) and the two scroll arrows of the current window.
// bottomRow is the window row of the bottom border (height + 1).
void DrawFrameMarks(std::int32_t count, std::int32_t row, std::int32_t top, std::int32_t height, int bottomRow,
                    std::string_view text);

// True for KeyScrolled, Up, Home, PgUp, Down, End, PgDn, Left, Right and Esc.
bool IsMoveKey(tui::KeyCode key);

// Copies the file's ShowApps and list position into Browser and
// gives its FileName. file counts from 1.
support::ShortString LoadFileView(int file);

// Stores the browser's ShowApps and the given position into the file's record.
void SaveFileView(int file, std::int32_t top, std::int32_t row, std::int32_t origin);

// The file number after (F6) or before (Shift-F6) the shown one, cycling
// through 1 to FileCount. Unchanged for other keys and with one file or none.
int SteppedFileNumber(tui::KeyCode key);

// Has every list's entries built again over its file's sessions (after the
// model changed, when any session may have changed), keeping each one's
// application toggle and filter; each list is built when next shown.
void RebuildListEntries();

// Runs the browser over the Browser.FileCount loaded files until Esc in the
// list (or in the viewer of a file without sessions). The title line, work
// area and status line (Browser.StatusWindow) must be open.
void BrowseLogs();

// Finds the top and selected session for ListTop and ListRow, draws the
// detail boxes for the selected one (blanks them when none) and, with
// withList, the list rows. Leaves the list window current.
void DrawSessionPanel(bool withList);

// Number of entries of the shown file's list (the application toggle and
// the filter applied).
std::int32_t VisibleCount();

}  // namespace views
