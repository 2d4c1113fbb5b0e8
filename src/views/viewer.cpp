#include "views/viewer.h"

#include <algorithm>
#include <string_view>

#include "log/records.h"
#include "support/scan.h"
#include "tui/editor.h"
#include "tui/msgbox.h"
#include "tui/window.h"
#include "tui/writer.h"
#include "views/browser.h"
#include "views/clipcopy.h"
#include "views/growth.h"
#include "views/lineindex.h"

namespace views {

support::ShortString SearchText;

namespace {

constexpr std::string_view SessionStatus =
    " ~\x19\x18\x1b\x1a~ Scroll  ~Tab~ Origin  ~F7~ Search in file  ~Alt-F7~ Search in section"
    "\x12~Esc~ Done ";
constexpr std::string_view FileStatus = " ~\x19\x18\x1b\x1a~ Scroll  ~Tab~ Origin  ~F7~ Search\x12~Esc~ Exit ";
constexpr std::string_view FindBoxStatus = " ~Enter~ Edit  ~Ctrl-Enter~ Start search\x12~Esc~ Done ";
constexpr std::string_view NotFoundText = "\x03\xed Searched string not found ";
constexpr std::string_view OriginMarker = "\x7f\xed\x11\x7f\xed";

// Attribute of colour state 3 of the panel palette (the highlight bar) while
// the viewer is open, and its usual value.
constexpr std::uint8_t ViewerBarAttr = 0x3E;
constexpr std::uint8_t PanelBarAttr = 0x71;
// Colour of the edited text in the find box.
constexpr std::uint8_t FindFieldAttr = 0x1F;

constexpr std::uint8_t SearchMaxLength = 240;
// Characters of the search text named in the status line after a hit.
constexpr std::size_t StatusSearchChars = 42;

// State of the running viewer.
struct ViewerState {
    const logmodel::LogFileRec* file = nullptr;
    const LineIndex* index = nullptr;
    std::int64_t sectionStart = 0;
    std::int64_t sectionEnd = 0;  // one past the section's last byte
    std::int32_t originLine = 0;
    bool sessionMode = false;
    std::int32_t top = 0;
    std::int32_t row = 1;
    std::int32_t origin = 1;
    std::string_view status;
};

ViewerState View;

std::int32_t LineCountOf(const logmodel::LogFileRec& file) {
    return static_cast<std::int32_t>(std::min<std::uint32_t>(file.LineCount, INT32_MAX));
}

// Start of the line after the one that holds offset (the end of the text
// when there is none), as the line cursor steps.
std::int32_t NextLineStart(std::int32_t offset) {
    return View.index->LineStart(static_cast<std::int64_t>(View.index->LineAt(offset)) + 1);
}

// Start of the line of a hit at match, looking back no further than start:
// just after the last LF before the hit, or start when there is none there.
std::int32_t MatchLineStart(std::int32_t start, std::int32_t match) {
    const char* text = View.file->Buffer;
    if (text[match] == '\n') return start;
    // The last LF before the hit is at the earliest the one that ends the
    // previous line, so the look back stops at the hit's line start.
    const std::int32_t lineStart = View.index->LineStart(View.index->LineAt(match));
    const std::int32_t low = std::max(start, lineStart);
    const std::int32_t column = support::LineColumn(text + match, match - low + 1);
    return column >= 0 ? match - column : low;
}

// Puts the line of a hit into the window: at the top where the text allows,
// otherwise the last window of lines with the hit's line highlighted.
void PlaceMatch(std::int32_t matchLine) {
    const std::int32_t count = LineCountOf(*View.file);
    if (matchLine < count - ViewerHeight) {
        View.top = matchLine;
        View.row = 1;
        return;
    }
    View.top = std::max(count - ViewerHeight, 0);
    View.row = matchLine - View.top + 1;
    // A hit on the last line without an end lies one past the movable lines;
    // keep its row inside the window.
    if (View.row > ViewerHeight) {
        View.row = ViewerHeight;
        View.top = matchLine - ViewerHeight + 1;
    }
}

// The find box: returns true when the user started the search with
// Ctrl-Enter, false after Esc.
bool RunFindBox() {
    tui::PaletteTable[tui::PalField][1] = FindFieldAttr;
    tui::OpenWindow(tui::WindowRects[tui::RectFindBox], tui::FrameShadow, tui::PalDialog);
    tui::KeyCode key = SearchText.empty() ? tui::KeyEnter : tui::KeyNone;
    for (;;) {
        tui::WriteStatus(Browser.StatusWindow, FindBoxStatus);
        tui::WriteAt(2, 1, support::ShortString("Find:  ~") + SearchText);
        if (key == tui::KeyEnter) SearchText = tui::EditLine(8, 1, SearchText, SearchMaxLength, SearchMaxLength);
        key = tui::WaitKey();
        if (key == tui::KeyEsc || key == tui::KeyCtrlEnter) {
            tui::CloseWindow();
            return key == tui::KeyCtrlEnter;
        }
    }
}

// F7 (wholeFile) and Alt-F7: the find box, then the hits one by one.
void Search(bool wholeFile) {
    const logmodel::LogFileRec& file = *View.file;
    const std::int32_t size = std::max(file.BufferSize, 0);
    std::int32_t start = 0;
    std::int32_t end = size;
    if (View.sessionMode && !wholeFile) {
        start = static_cast<std::int32_t>(std::min<std::int64_t>(View.sectionStart, size));
        end = static_cast<std::int32_t>(std::clamp<std::int64_t>(View.sectionEnd, start, size));
    }
    if (RunFindBox()) {
        for (;;) {
            std::int32_t match = -1;
            if (end > start && file.Buffer != nullptr) {
                match = support::FindText(file.Buffer + start, end - start, SearchText);
            }
            if (match < 0) {
                tui::WriteStatus(Browser.StatusWindow, support::ShortString(" Find: \x7f") + SearchText);
                tui::MessageBox(tui::PalDialog, "", NotFoundText, tui::ButtonsOk, 0);
                break;
            }
            match += start;
            const std::int32_t lineStart = MatchLineStart(start, match);
            PlaceMatch(static_cast<std::int32_t>(View.index->LineAt(lineStart)));
            tui::HideBar();
            DrawTextLines();
            tui::ShowBar(1, View.row, 0);
            tui::WriteStatus(Browser.StatusWindow, support::ShortString(" Find: \x7f") +
                                                       SearchText.Copy(1, StatusSearchChars) +
                                                       "\x7f \xb3 ~Ctrl-Enter~ Repeat" + "\x12" + "~Esc~ Done ");
            tui::KeyCode key = tui::KeyNone;
            do key = tui::WaitKey();
            while (key != tui::KeyCtrlEnter && key != tui::KeyEsc);
            if (key == tui::KeyEsc) break;
            start = NextLineStart(lineStart);
        }
    }
    tui::WriteStatus(Browser.StatusWindow, View.status);
}

// The end of the text of the session that starts at start (sessions are in
// text order), or end when none starts there any more.
std::int64_t SessionEndFrom(const logmodel::LogFileRec& file, std::int64_t start, std::int64_t end) {
    const logmodel::SessionList& sessions = file.Sessions;
    std::size_t low = 0;
    std::size_t high = sessions.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (sessions[middle].TextStart < start) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low == sessions.size() || sessions[low].TextStart != start) return end;
    return std::int64_t{sessions[low].TextStart} + sessions[low].TextLength;
}

bool IsFileKey(tui::KeyCode key) { return key == tui::KeyF6 || key == tui::KeyShiftF6; }

// The copy key: a session's own lines in session mode, else the lines in
// the window.
void CopyShownLines() {
    const logmodel::LogFileRec& file = *View.file;
    const std::int32_t size = std::max(file.BufferSize, 0);
    std::int64_t start = View.sectionStart;
    std::int64_t end = View.sectionEnd;
    if (!View.sessionMode) {
        start = View.index->LineStart(View.top);
        end = View.index->LineStart(static_cast<std::int64_t>(View.top) + ViewerHeight);
    }
    start = std::clamp<std::int64_t>(start, 0, size);
    end = std::clamp<std::int64_t>(end, start, size);
    if (file.Buffer == nullptr) {
        start = end = 0;
    }
    CopyLines(std::string_view(file.Buffer + start, static_cast<std::size_t>(end - start)));
}

}  // namespace

void DrawTextLines() {
    if (View.file == nullptr) return;
    std::string_view marker;
    std::size_t shift = 0;
    if (View.origin > 1) {
        marker = OriginMarker;
        shift = 1;
    }
    const auto from = static_cast<std::size_t>(std::max(View.origin, 1)) + shift;
    for (int r = 1; r <= ViewerHeight; ++r) {
        const std::int32_t offset = View.index->LineStart(static_cast<std::int64_t>(View.top) + r - 1);
        std::string_view colour = "~";
        if (View.sessionMode) {
            const bool inSection = View.sectionStart <= offset && offset < View.sectionEnd;
            colour = inSection ? std::string_view("\x7f\xed") : std::string_view("\x7f");
        }
        support::ShortString text(marker);
        text += colour;
        text += View.index->LineText(offset).Copy(from, support::ShortString::MaxLength);
        tui::WriteField(1, r, 0, text);
    }
}

tui::KeyCode ViewLogText(std::uint32_t sectionStart, std::uint32_t sectionLength, std::uint32_t originLine,
                         bool sessionMode, const support::ShortString& title) {
    const int fileNumber = std::clamp(Browser.FileNumber, 1, logmodel::MaxLogFiles);
    logmodel::LogFileRec& file = logmodel::LogFileTable[static_cast<std::size_t>(fileNumber - 1)];
    const ViewerState outer = View;  // the viewer does not nest; kept all the same

    View = ViewerState{};
    View.file = &file;
    View.index = &FileLineIndex(fileNumber);
    View.sectionStart = sectionStart;
    View.sectionEnd = static_cast<std::int64_t>(sectionStart) + sectionLength;
    View.originLine = static_cast<std::int32_t>(std::min<std::uint32_t>(originLine, INT32_MAX));
    View.sessionMode = sessionMode;
    View.status = sessionMode ? SessionStatus : FileStatus;

    tui::PaletteTable[tui::PalPanel][4] = ViewerBarAttr;
    tui::OpenWindow(tui::WindowRects[tui::RectLogViewer], tui::FrameSingle, tui::PalPanel);
    if (!title.empty()) tui::WriteAt(0, 0, support::ShortString("\x03\xed ") + title + " ");
    if (sessionMode) {
        View.top = View.originLine;
        View.row = 1;
        View.origin = 1;
    } else {
        View.top = static_cast<std::int32_t>(std::min<std::uint32_t>(file.ListTop, INT32_MAX));
        View.origin = std::clamp<std::int32_t>(file.ListOrigin, 1, MaxViewerOrigin);
        View.row = std::clamp<std::int32_t>(file.ListRow, 1, ViewerHeight);
    }
    tui::WriteStatus(Browser.StatusWindow, View.status);

    std::int32_t count = LineCountOf(file);
    tui::KeyCode key = KeyScrolled;
    bool draw = true;
    for (;;) {
        if (draw) {
            if (key == KeyScrolled || key == tui::KeyLeft || key == tui::KeyRight || key == tui::KeyTab) {
                DrawTextLines();
            }
            tui::ShowBar(1, View.row, 0);
        }
        DrawFrameMarks(count, View.row, View.top, ViewerHeight, ViewerHeight + 1, {});
        {
            const GrowthWait growth;
            key = MoveCursor(ViewerHeight, count, View.top, View.row);
        }
        switch (key) {
        case KeyGrown: {
            // With the file's last line on screen the new lines scroll
            // in (a highlight on the last line stays on it); otherwise
            // the view stays where it is.
            const std::int32_t before = count;
            View.index = &FileLineIndex(fileNumber);
            count = LineCountOf(file);
            if (static_cast<std::int64_t>(View.top) + ViewerHeight >= before) {
                const bool onLast = static_cast<std::int64_t>(View.top) + View.row >= before;
                View.top = std::max(View.top, count - ViewerHeight);
                if (onLast) View.row = std::clamp(count - View.top, 1, ViewerHeight);
            }
            // The session shown may have gained lines (one still open
            // at the end): its section is the session's as it is now.
            if (sessionMode) View.sectionEnd = SessionEndFrom(file, View.sectionStart, View.sectionEnd);
            key = KeyScrolled;
            break;
        }
        case tui::KeyF6:
        case tui::KeyShiftF6:
            if (!sessionMode && Browser.FileCount > 1) {
                SaveFileView(fileNumber, View.top, View.row, View.origin);
                Browser.FileNumber = SteppedFileNumber(key);
            } else {
                key = tui::KeyNone;
            }
            break;
        case tui::KeyTab:
            if (View.origin > 1) {
                View.origin = 1;
            } else {
                View.row = 1;
                View.top = View.originLine;
            }
            break;
        case tui::KeyRight:
            if (View.origin < MaxViewerOrigin)
                ++View.origin;
            else
                key = tui::KeyNone;
            break;
        case tui::KeyLeft:
            if (View.origin > 1)
                --View.origin;
            else
                key = tui::KeyNone;
            break;
        case tui::KeyF7:
        case tui::KeyAltF7:
            Search(key == tui::KeyF7 || !sessionMode);
            key = tui::KeyNone;
            break;
        case KeyCopy:
        case KeyCopy - 0x20:
            CopyShownLines();
            tui::WriteStatus(Browser.StatusWindow, View.status);
            key = tui::KeyNone;
            break;
        default: break;
        }
        draw = IsMoveKey(key) || key == tui::KeyTab || IsFileKey(key);
        if (draw) {
            tui::HideBar();
            if (key == tui::KeyEsc || IsFileKey(key)) break;
        }
    }
    tui::CloseWindow();
    tui::PaletteTable[tui::PalPanel][4] = PanelBarAttr;
    View = outer;
    return key;
}

}  // namespace views
