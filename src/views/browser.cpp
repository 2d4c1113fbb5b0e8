/*
 * Runs the session browser: BrowseLogs shows one log file after another until Esc, and ShowFile
 * loops between waiting in MoveCursor, acting in ActOnKey and redrawing what the returned Result
 * asks for. The shared Browser state carries the position: ListTop counts the entries scrolled off
 * above and ListRow is the highlighted row from 1, so the highlighted entry is ListTop + ListRow -
 * 1, from 0. ListEntries maps an entry to a session of the file. After a change of position or
 * list, DrawSessionPanel must run to bring Browser.Selected up to date.
 */
#include "views/browser.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <string>

#include "log/records.h"
#include "support/datetime.h"
#include "support/text.h"
#include "tui/window.h"
#include "tui/writer.h"
#include "views/akas.h"
#include "views/clipcopy.h"
#include "views/dayandtime.h"
#include "views/detail.h"
#include "views/growth.h"
#include "views/inputbox.h"
#include "views/mainscreen.h"
#include "views/transfers.h"
#include "views/viewer.h"

namespace views {

// Selected points into the shown file's session list, so a changed model needs a DrawSessionPanel
// before it is used again.
BrowserState Browser;

namespace {

using logmodel::ConnectTypes;
using logmodel::LogFileRec;
using logmodel::SessionRec;

// The list's status line; characters 36 to 39 read "Show" or "Hide".
support::ShortString ListStatusText(
    " ~\x19\x18\x1b\x1a~ Scroll  ~Enter~ View  ~F2~ Show App  ~F3~ In  ~F4~ Out  ~F5~ Aka  ~F6~ Next"
    "\x12~Esc~ Exit ");
constexpr std::size_t ShowWordPosition = 36;

// The filter and go-to boxes.
constexpr std::string_view FilterBoxLabel = "Filter: ";
constexpr std::string_view FilterBoxStatus =
    " ~Enter~ Filter  ~+in +out +app +pwerr +err +prot +freq~, - for not\x12~Esc~ Cancel ";
constexpr std::uint8_t FilterMaxLength = 240;
constexpr std::string_view GoToBoxLabel = "Go to: ";
constexpr std::string_view GoToBoxStatus =
    " ~Enter~ Go  Day and time: ~07 Jan~, ~07 Jan 14:30~ or ~14:30~\x12~Esc~ Cancel ";
constexpr std::uint8_t GoToMaxLength = 20;

// File numbers count from 1; the clamp turns a number outside the table into its first or last
// entry instead of an access out of bounds.
LogFileRec& FileEntry(int file) {
    const int index = std::clamp(file, 1, logmodel::MaxLogFiles) - 1;
    return logmodel::LogFileTable[static_cast<std::size_t>(index)];
}

LogFileRec& ShownFile() { return FileEntry(Browser.FileNumber); }

ListEntries& EntriesOf(int file) {
    const int index = std::clamp(file, 1, logmodel::MaxLogFiles) - 1;
    return Browser.Lists[static_cast<std::size_t>(index)];
}

// The shown file's entries, built anew when they are not yet built for the
// browser's ShowApps and the model as it is now (see RebuildListEntries).
ListEntries& ShownEntries() {
    ListEntries& entries = EntriesOf(Browser.FileNumber);
    if (!entries.Built() || entries.Stale() || entries.ShowApps() != Browser.ShowApps) {
        // The filter text goes back in, so a rebuild after growth or an F2 toggle keeps the
        // filter.
        entries.Select(ShownFile(), Browser.ShowApps, entries.FilterText());
    }
    return entries;
}

// List positions are signed 32-bit, so a larger count stops at INT32_MAX instead of turning
// negative.
std::int32_t ToInt32(std::uint64_t value) {
    return static_cast<std::int32_t>(std::min<std::uint64_t>(value, INT32_MAX));
}

void SetShowWord() {
    const char* word = Browser.ShowApps ? "Hide" : "Show";
    // ShowWordPosition counts from 1 and includes the markup bytes; both words have four letters,
    // so the text behind keeps its place.
    for (std::size_t i = 0; i < 4; ++i) ListStatusText[ShowWordPosition - 1 + i] = word[i];
}

// Pulls a highlight past the end back to the last entry, first by scrolling, then by moving the
// row. With 5 entries, top 10 and row 3 are 8 too far, so top becomes 2. With 2 entries, top 1 and
// row 4, top drops to 0 and then row to 2. An empty list ends at top 0, row 1.
void LimitPosition() {
    const std::int32_t count = VisibleCount();
    if (Browser.ListTop + Browser.ListRow > count && Browser.ListTop > 0) {
        Browser.ListTop -= std::min(Browser.ListTop, Browser.ListTop + Browser.ListRow - count);
    }
    if (Browser.ListTop + Browser.ListRow > count && Browser.ListRow > 1) {
        Browser.ListRow -= std::min(Browser.ListRow - 1, Browser.ListTop + Browser.ListRow - count);
    }
}

// The entry of the highlight, or -1 when no session is highlighted.
std::int64_t SelectedEntry() {
    if (Browser.Selected == nullptr) return -1;
    return static_cast<std::int64_t>(Browser.ListTop) + Browser.ListRow - 1;
}

// Moves the highlight to entry (0 to count - 1): only the row when the entry
// is in the window, otherwise the window starts at the entry where the list
// allows, else shows the list's last lines.
void PlaceEntry(std::int32_t entry) {
    const std::int32_t count = VisibleCount();
    if (count <= 0) {
        Browser.ListTop = 0;
        Browser.ListRow = 1;
        return;
    }
    entry = std::clamp(entry, 0, count - 1);
    if (entry >= Browser.ListTop && entry < static_cast<std::int64_t>(Browser.ListTop) + ListHeight) {
        Browser.ListRow = entry - Browser.ListTop + 1;
        return;
    }
    // For a window of 20 lines and 50 entries, entry 25 gives top 25 and row 1, while entry 45
    // gives top 30 and row 16, so no blank lines show at the end.
    Browser.ListTop = std::min(entry, std::max(count - ListHeight, 0));
    Browser.ListRow = entry - Browser.ListTop + 1;
}

// Builds the row as markup text: the stamp in colour state 2, the name in state 1 for incoming, 4
// for outgoing and 0 for other sessions. Both forms of the gap take two columns and return the
// state to 0, so the name's toggle starts from a known state and the names stay aligned.
support::ShortString ListRowText(const SessionRec& session) {
    const support::ShortString stamp = support::StampText(session.StartTime).Copy(5, 14);
    support::ShortString text("\x7f");
    text += stamp;
    if (Browser.ListOrigin <= 1) {
        text += "  \x7f";
    } else {
        text += " \x7f\x7f\xed\x11\x7f\xed";
    }
    if (session.Kind == ConnectTypes::ConIn) {
        text += "~";
    } else if (session.Kind == ConnectTypes::ConOut) {
        text += "\xed";
    }
    const support::ShortString name = logmodel::SysopText(session);
    text += Browser.ListOrigin <= 1 ? name : name.Copy(static_cast<std::size_t>(Browser.ListOrigin), 255);
    return text;
}

// The list's top border: the file name and, while a filter is set, how many
// of the file's sessions it shows ("12 of 3015"), alone when both do not fit.
void WriteListTitle(const support::ShortString& fileName) {
    tui::SelectWindow(ListWindow);
    // Put the border line back first, so that a longer name shown before
    // leaves nothing behind.
    const tui::Window* window = tui::CurrentWindow();
    // 0x7F selects colour state 2, palette byte 3, the attribute DrawWindow gives the frame.
    support::ShortString border("\x7f");
    border += std::string(static_cast<std::size_t>(std::max(window->width, 0)), '\xcd');
    tui::WriteAt(1, 0, border);
    support::ShortString title("\x03 \xed");
    const ListEntries& entries = ShownEntries();
    if (entries.Filtered()) {
        support::ShortString note(support::DecimalText(entries.Count()));
        note += " of ";
        note += support::DecimalText(ToInt32(ShownFile().SessionCount));
        // The added 2s stand for the ": " and for the spaces around the title. With 29 interior
        // columns and the note "12 of 3015", names of up to 13 characters still fit.
        if (fileName.size() + 2 + note.size() + 2 <= static_cast<std::size_t>(std::max(window->width - 2, 0))) {
            title += fileName;
            title += ": ";
        }
        title += note;
    } else {
        title += fileName;
    }
    title += " ";
    tui::WriteAt(1, 0, title);
}

// The list's bottom border: the highlighted session's date, or "[]" with
// the border line put back when no entry is visible.
void DrawListMarks() {
    const std::int32_t count = VisibleCount();
    if (Browser.Selected != nullptr) {
        DrawFrameMarks(count, Browser.ListRow, Browser.ListTop, ListHeight, ListHeight + 1,
                       support::StampText(Browser.Selected->StartTime).Copy(1, 12));
        return;
    }
    const tui::Window* window = tui::CurrentWindow();
    support::ShortString border("\x7f");
    border += std::string(static_cast<std::size_t>(std::max(window->width, 0)), '\xcd');
    tui::WriteAt(1, ListHeight + 1, border);
    tui::WriteAt(0, ListHeight + 1, "\x03\x7f[~\x7f~\x7f]");
    // Takes away an up arrow left by a longer list; the border line written above has already
    // covered the down arrow.
    tui::WriteAt(window->width, 0, "\x7f\xcd");
}

// Nothing keeps waiting under the same bar, RedrawDetail is for a highlight that moved within the
// window, RedrawAll writes the rows again too, and Leave makes ShowFile return the key.
enum class Result { Nothing, RedrawDetail, RedrawAll, Leave };

// The visible entries when the list last waited for a key: whether the
// highlight stood on the last one before the file grew.
std::int32_t ShownCount = 0;

// The shown file's model changed: a highlight on the last entry moves to the
// new last one, any other stays; the dial totals are written again.
Result FollowGrowth() {
    const std::int32_t count = VisibleCount();
    // With 30 entries shown, top 10 and row 20 stood on the last one; at 32 entries a 20-line
    // window moves to top 12, row 20. A list that was empty follows as well, since ShownCount is
    // then 0.
    if (static_cast<std::int64_t>(Browser.ListTop) + Browser.ListRow >= ShownCount) {
        Browser.ListRow = std::max(std::min(count, ListHeight), 1);
        Browser.ListTop = std::max(count - ListHeight, 0);
    }
    LimitPosition();
    const LogFileRec& file = ShownFile();
    if (ShownEntries().Filtered()) WriteListTitle(file.FileName);  // the count changed
    DrawDialTotals(file.DialCount, file.FailedDials);
    tui::SelectWindow(ListWindow);  // the bar is taken off the list next
    return Result::RedrawAll;
}

// Sets the shown file's filter; the highlight stays on its session when the
// filter lets it through, else moves to the next one shown (the last when
// none follows). A filter that shows nothing sounds the tone, and the next
// filter starts from the session the highlight was on before.
void SetFilter(const support::ShortString& text) {
    const std::int64_t entry = SelectedEntry();
    ListEntries& entries = ShownEntries();
    // Taken before Select, because entry numbers mean something else once the filter has changed.
    const std::size_t session = entry >= 0 ? entries.SessionAt(static_cast<std::int32_t>(entry)) : entries.Anchor;
    entries.Select(ShownFile(), Browser.ShowApps, text);
    entries.Anchor = session;
    WriteListTitle(ShownFile().FileName);
    PlaceEntry(entries.EntryAtOrAfter(session));
    if (entries.Count() == 0) tui::Tone(400, 30);
}

// The filter box; true when a filter was set (Enter), false after Esc.
bool RunFilterBox() {
    support::ShortString text = ShownEntries().FilterText();
    if (!RunInputBox(FilterBoxLabel, FilterBoxStatus, text, FilterMaxLength,
                     [](const support::ShortString&) { return true; })) {
        return false;
    }
    tui::WriteStatus(Browser.StatusWindow, ListStatusText);
    SetFilter(text);
    return true;
}

// The go-to box: the highlight moves to the first entry that starts at or
// after the moment given; past the last entry to the last, with the tone.
void GoToTime() {
    const std::int32_t count = VisibleCount();
    const SessionRec* highlighted = Browser.Selected;
    support::TimeStamp target = 0;
    support::ShortString text;
    const auto accept = [&](const support::ShortString& input) {
        return ParseDayAndTime(input, highlighted != nullptr ? highlighted->StartTime : -1, target);
    };
    if (!RunInputBox(GoToBoxLabel, GoToBoxStatus, text, GoToMaxLength, accept)) return;
    if (count <= 0) {
        tui::Tone(400, 30);
        return;
    }
    ListEntries& entries = ShownEntries();
    const logmodel::SessionList& sessions = ShownFile().Sessions;
    // Searches in list order through the entries shown, so a hidden session is not a target; with
    // starts of 10:00, 11:00 and 12:00, a target of 10:30 stops at the second.
    for (std::int32_t entry = 0; entry < count; ++entry) {
        const std::size_t index = entries.SessionAt(entry);
        if (index < sessions.size() && sessions[index].StartTime >= target) {
            PlaceEntry(entry);
            return;
        }
    }
    PlaceEntry(count - 1);
    tui::Tone(400, 30);
}

tui::KeyCode ViewSession(const SessionRec& session) {
    return ViewLogText(static_cast<std::uint32_t>(session.TextStart), static_cast<std::uint32_t>(session.TextLength),
                       session.FirstLine, true, support::ShortString());
}

// Carries out one key for the list and tells ShowFile what to draw. Boxes and popups such as
// ShowAkaList put their own text in the status line, so ListStatusText is written back after them.
Result ActOnKey(tui::KeyCode key) {
    switch (key) {
    case KeyScrolled: return Result::RedrawAll;
    case KeyGrown: return FollowGrowth();
    // These arrive when the row alone changed, as MoveCursor reports a scroll as KeyScrolled; the
    // rows on screen are still right.
    case tui::KeyUp:
    case tui::KeyDown:
    case tui::KeyPgUp:
    case tui::KeyPgDn:
    case tui::KeyHome:
    case tui::KeyEnd: return Result::RedrawDetail;
    case tui::KeyRight:
        if (Browser.ListOrigin >= MaxListOrigin) return Result::Nothing;
        ++Browser.ListOrigin;
        return Result::RedrawAll;
    case tui::KeyLeft:
        if (Browser.ListOrigin <= 1) return Result::Nothing;
        --Browser.ListOrigin;
        return Result::RedrawAll;
    case tui::KeyTab:
        if (Browser.ListOrigin <= 1) return Result::Nothing;
        Browser.ListOrigin = 1;
        return Result::RedrawAll;
    case tui::KeyEnter:
        if (Browser.Selected == nullptr) {
            tui::Tone(400, 30);
            return Result::Nothing;
        }
        {
            // Compared after the viewer to learn whether the log grew while it was open.
            const std::uint32_t changes = GrowthCount;
            ViewSession(*Browser.Selected);
            tui::WriteStatus(Browser.StatusWindow, ListStatusText);
            // The viewer took new lines: the list shows them now.
            return changes != GrowthCount ? FollowGrowth() : Result::Nothing;
        }
    case tui::KeyF2:
        Browser.ShowApps = !Browser.ShowApps;
        // ShownEntries rebuilds the list for the new toggle.
        if (ShownEntries().Filtered()) WriteListTitle(ShownFile().FileName);
        SetShowWord();
        tui::WriteStatus(Browser.StatusWindow, ListStatusText);
        LimitPosition();
        return Result::RedrawAll;
    case tui::KeyF3:
        if (Browser.Selected != nullptr && Browser.Selected->RecvCount > 0) {
            ShowTransferList("Receive", 12, Browser.Selected->RecvCount, Browser.Selected->RecvList());
        } else {
            tui::Tone(400, 30);
        }
        tui::WriteStatus(Browser.StatusWindow, ListStatusText);
        return Result::Nothing;
    case tui::KeyF4:
        if (Browser.Selected != nullptr && Browser.Selected->SentCount > 0) {
            ShowTransferList("Sent", Browser.Selected->SentNameWidth, Browser.Selected->SentCount,
                             Browser.Selected->SentList());
        } else {
            tui::Tone(400, 30);
        }
        tui::WriteStatus(Browser.StatusWindow, ListStatusText);
        return Result::Nothing;
    case tui::KeyF5:
        if (Browser.Selected != nullptr) {
            ShowAkaList(Browser.Selected->AkaList());
        } else {
            tui::Tone(400, 30);
        }
        tui::WriteStatus(Browser.StatusWindow, ListStatusText);
        return Result::Nothing;
    case tui::KeyF6:
    case tui::KeyShiftF6:
        if (Browser.FileCount <= 1) return Result::Nothing;
        // Saved while FileNumber still names this file; ShowFile loads the next file's own view.
        SaveFileView(Browser.FileNumber, Browser.ListTop, Browser.ListRow, Browser.ListOrigin);
        Browser.FileNumber = SteppedFileNumber(key);
        return Result::Leave;
    case tui::KeyEsc:
        // With a filter set, the first Esc takes it off and a second one leaves.
        if (!ShownEntries().Filtered()) return Result::Leave;
        SetFilter(support::ShortString());
        return Result::RedrawAll;
    case KeyFilter:
        if (RunFilterBox()) return Result::RedrawAll;
        tui::WriteStatus(Browser.StatusWindow, ListStatusText);
        return Result::Nothing;
    case KeyGoTo:
    // The letter is taken in both cases: 0x20 is the distance between lower and upper case in
    // ASCII.
    case KeyGoTo - 0x20:
        GoToTime();
        tui::WriteStatus(Browser.StatusWindow, ListStatusText);
        return Result::RedrawAll;
    case KeyCopy:
    case KeyCopy - 0x20:
        if (Browser.Selected == nullptr) {
            tui::Tone(400, 30);
        } else {
            CopySessionLines(ShownFile(), *Browser.Selected);
            tui::WriteStatus(Browser.StatusWindow, ListStatusText);
        }
        return Result::Nothing;
    default: return Result::Nothing;
    }
}

// Shows the current file until the user leaves it; returns F6, Shift-F6 or Esc.
tui::KeyCode ShowFile() {
    const support::ShortString fileName = LoadFileView(Browser.FileNumber);
    LogFileRec& file = ShownFile();
    ShownEntries().Update();
    // A log without sessions has no list to show, so its whole text is viewed and the viewer's key
    // is returned in the list's place.
    if (file.Sessions.empty()) {
        return ViewLogText(0, static_cast<std::uint32_t>(std::max(file.BufferSize, 0)), 0, false, fileName);
    }
    // The stored view may hold a row or origin of 0 or a position past the end of the list; the
    // clamps come first, since LimitPosition lowers the row but does not raise it.
    Browser.ListRow = std::clamp(Browser.ListRow, 1, ListHeight);
    Browser.ListOrigin = std::clamp(Browser.ListOrigin, 1, MaxListOrigin);
    WriteListTitle(fileName);
    DrawDialTotals(file.DialCount, file.FailedDials);
    SetShowWord();
    tui::WriteStatus(Browser.StatusWindow, ListStatusText);
    LimitPosition();
    // Sets Browser.Selected before the loop first needs it, and makes the list window current for
    // ShowBar.
    DrawSessionPanel(true);
    for (;;) {
        tui::ShowBar(1, Browser.ListRow, 0);
        DrawListMarks();
        Result result = Result::Nothing;
        tui::KeyCode key = tui::KeyNone;
        while (result == Result::Nothing) {
            // Kept from before the wait, so FollowGrowth can tell where the old end was.
            ShownCount = VisibleCount();
            {
                const GrowthWait growth;
                key = MoveCursor(ListHeight, ShownCount, Browser.ListTop, Browser.ListRow);
            }
            result = ActOnKey(key);
        }
        // Must precede the redraw: the stored cells are the old row and would otherwise be written
        // over the new one.
        tui::HideBar();
        if (result == Result::Leave) return key;
        DrawSessionPanel(result == Result::RedrawAll);
    }
}

}  // namespace

// Waits until the highlight moves or a key in the leave group is pressed, and updates the caller's
// top and row. Keys that cannot move it further, such as Down on the last entry, and keys without
// a case are swallowed. The position in the list is top + row, from 1. A change of top is reported
// as KeyScrolled, so the caller knows the rows must be drawn again.
tui::KeyCode MoveCursor(std::int32_t height, std::int32_t count, std::int32_t& top, std::int32_t& row) {
    const std::int32_t startTop = top;
    const std::int32_t startRow = row;
    // Worked in 64 bits so that no step can wrap.
    std::int64_t t = top;
    std::int64_t r = row;
    const std::int64_t h = height;
    const std::int64_t n = count;
    tui::KeyCode key = tui::KeyNone;
    for (;;) {
        key = tui::WaitKey();
        bool leave = false;
        switch (key) {
        case tui::KeyEnter:
        case tui::KeyEsc:
        case tui::KeyLeft:
        case tui::KeyRight:
        case tui::KeyShiftF6:
        case tui::KeyF6:
        case tui::KeyTab:
        case tui::KeyF2:
        case tui::KeyF3:
        case tui::KeyF4:
        case tui::KeyF5:
        case tui::KeyF7:
        case tui::KeyAltF7:
        case KeyGrown:
        case KeyFilter:
        case KeyGoTo:
        case KeyGoTo - 0x20:
        case KeyCopy:
        case KeyCopy - 0x20: leave = true; break;
        case tui::KeyUp:
            if (r > 1) {
                --r;
            } else if (t > 0) {
                --t;
            }
            break;
        case tui::KeyHome:
            r = 1;
            t = 0;
            break;
        case tui::KeyPgUp:
            if (r + t > h) {
                // A page is one line less than the window, so a line stays in view. With h 20, t 5
                // and r 18, t becomes -14, which is taken off r: r 4, t 0, 19 entries up.
                t -= h - 1;
                if (t < 0) {
                    r += t;
                    t = 0;
                }
            } else {
                r = 1;
                t = 0;
            }
            break;
        case tui::KeyDown:
            if (r + t < n) {
                if (r < h) {
                    ++r;
                } else {
                    ++t;
                }
            }
            break;
        case tui::KeyEnd:
            r = std::min(n, h);
            t = n - r;
            if (r == 0) r = 1;
            break;
        case tui::KeyPgDn:
            if (t + r < n) {
                t += h - 1;
                // Past the last full page: with h 20, n 50, t 25 and r 3, t would be 44, above 30,
                // so the highlight goes to the last entry at t 30, r 20.
                if (t > n - h) {
                    r = std::min(n, h);
                    t = n - r;
                }
            } else {
                r = std::min(n, h);
                t = n - r;
                if (r == 0) r = 1;
            }
            break;
        default: break;
        }
        top = static_cast<std::int32_t>(t);
        row = static_cast<std::int32_t>(r);
        if (leave || top != startTop || row != startRow) break;
    }
    return top != startTop ? KeyScrolled : key;
}

// Writes the position or the text on the bottom border and scroll arrows in the last interior
// column of both borders: up while entries lie above, down while some lie below. Without an arrow
// the border glyph is put back, which removes an earlier one.
void DrawFrameMarks(std::int32_t count, std::int32_t row, std::int32_t top, std::int32_t height, int bottomRow,
                    std::string_view text) {
    const tui::Window* window = tui::CurrentWindow();
    if (window == nullptr) return;
    const int w = window->width;
    if (text.empty()) {
        support::ShortString marks("\x7f[~\x7f");
        marks += support::DecimalText(
            static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(top) + row, INT32_MAX)));
        marks += "~\x7f]";
        // Border glyphs, as many as count has digits, cover the tail of a longer number shown
        // before, as when 100 becomes 99.
        marks += std::string(support::DecimalText(count).size(), '\xcd');
        tui::WriteAt(2, bottomRow, marks);
    } else {
        support::ShortString marks("\x03\x7f[~\x7f");
        marks += text;
        marks += "~\x7f]";
        tui::WriteAt(0, bottomRow, marks);
    }
    tui::WriteAt(w, 0, top > 0 ? "~\xed\x18" : "\x7f\xcd");
    tui::WriteAt(w, bottomRow, static_cast<std::int64_t>(top) + height < count ? "~\xed\x19" : "\x7f\xcd");
}

bool IsMoveKey(tui::KeyCode key) {
    switch (key) {
    case KeyScrolled:
    case tui::KeyUp:
    case tui::KeyHome:
    case tui::KeyPgUp:
    case tui::KeyDown:
    case tui::KeyEnd:
    case tui::KeyPgDn:
    case tui::KeyLeft:
    case tui::KeyRight:
    case tui::KeyEsc: return true;
    default: return false;
    }
}

support::ShortString LoadFileView(int file) {
    const LogFileRec& entry = FileEntry(file);
    Browser.ShowApps = entry.ShowApps;
    Browser.ListTop = ToInt32(entry.ListTop);
    Browser.ListRow = entry.ListRow;
    Browser.ListOrigin = entry.ListOrigin;
    return entry.FileName;
}

void SaveFileView(int file, std::int32_t top, std::int32_t row, std::int32_t origin) {
    LogFileRec& entry = FileEntry(file);
    entry.ShowApps = Browser.ShowApps;
    // The casts would wrap a negative or too large value, so each is limited to its field's range
    // first.
    entry.ListTop = static_cast<std::uint32_t>(std::max(top, 0));
    entry.ListRow = static_cast<std::uint16_t>(std::clamp(row, 0, 0xFFFF));
    entry.ListOrigin = static_cast<std::uint16_t>(std::clamp(origin, 0, 0xFFFF));
}

// Wraps at both ends: with 3 files F6 goes from 3 to 1 and Shift-F6 from 1 to 3.
// Browser.FileNumber is left for the caller to set.
int SteppedFileNumber(tui::KeyCode key) {
    if (Browser.FileCount <= 1) return Browser.FileNumber;
    if (key == tui::KeyF6) return Browser.FileNumber >= Browser.FileCount ? 1 : Browser.FileNumber + 1;
    if (key == tui::KeyShiftF6) return Browser.FileNumber <= 1 ? Browser.FileCount : Browser.FileNumber - 1;
    return Browser.FileNumber;
}

std::int32_t VisibleCount() { return ShownEntries().Count(); }

// Finds the highlighted session again from ListTop and ListRow, draws its detail, and with
// withList the rows too. sessions.size() serves as the index of no session, for a highlight or row
// past the end.
void DrawSessionPanel(bool withList) {
    const logmodel::SessionList& sessions = ShownFile().Sessions;
    ListEntries& entries = ShownEntries();
    const std::int64_t count = entries.Count();
    const std::int64_t top = std::max(Browser.ListTop, 0);
    const std::int64_t selected = top + Browser.ListRow - 1;
    const std::size_t selectedIndex = Browser.ListRow >= 1 && selected < count
                                          ? entries.SessionAt(static_cast<std::int32_t>(selected))
                                          : sessions.size();
    Browser.Selected = selectedIndex < sessions.size() ? &sessions[selectedIndex] : nullptr;
    if (Browser.Selected != nullptr) {
        DrawSessionDetail(*Browser.Selected);
    } else {
        ClearSessionDetail();
    }
    // Done even without the rows, because ShowBar and DrawListMarks work on the current window.
    tui::SelectWindow(ListWindow);
    if (!withList) return;
    for (int r = 1; r <= ListHeight; ++r) {
        const std::int64_t entry = top + r - 1;
        const std::size_t index = entry < count ? entries.SessionAt(static_cast<std::int32_t>(entry)) : sessions.size();
        if (index < sessions.size()) {
            tui::WriteField(2, r, 0, ListRowText(sessions[index]));
        } else {
            tui::ClearRow(r);
        }
    }
}

void RebuildListEntries() {
    // Each file's entries are selected anew when it is next shown, so that
    // a growth costs nothing for the files not on screen.
    for (ListEntries& entries : Browser.Lists) entries.Invalidate();
}

void BrowseLogs() {
    Browser.FileCount = std::clamp(Browser.FileCount, 0, logmodel::MaxLogFiles);
    Browser.FileNumber = 1;
    Browser.Selected = nullptr;
    // Drops entries and filters left from an earlier run.
    for (ListEntries& entries : Browser.Lists) entries = ListEntries();
    OpenMainScreen();
    for (;;) {
        const tui::KeyCode key = ShowFile();
        if (key == tui::KeyEsc) break;
    }
    // Leaves no pointer into a session list behind once the browser has ended.
    Browser.Selected = nullptr;
}

}  // namespace views
