/*
 * Shows a session's transferred files in a centred pop-up that scrolls and shifts until Esc.
 * ShowTransferList sizes and opens the window, then passes a row-drawing callback to RunPopupList,
 * which owns the scroll position, highlight row and origin and calls back when the shown text
 * changes. The window rectangle and palette are shared tables, so the colour changed for the
 * pop-up is set back after the loop.
 */
#include "views/transfers.h"

#include <algorithm>

#include "support/short_string.h"
#include "support/text.h"
#include "tui/keys.h"
#include "tui/window.h"
#include "tui/writer.h"
#include "views/browser.h"

namespace views {

const std::string_view PopupStatusText = " ~\x19\x18\x1b\x1a~ Scroll  ~Tab~ Origin\x12~Esc~ Done ";

std::int32_t PopupVisibleRows(std::int32_t count) { return std::min<std::int32_t>(count, 19); }

// origin counts characters from 1: with origin 3, "ABCDE" is shown from "C" on, behind the marker.
support::ShortString PopupEntryText(const support::ShortString& entry, std::int32_t origin) {
    if (origin == 1) return support::ShortString("\xed ") + entry.View();
    return support::ShortString("~\xed\x11~") + entry.Copy(static_cast<std::size_t>(origin), 255).View();
}

void RunPopupList(std::int32_t count, std::int32_t maxOrigin,
                  const std::function<void(std::int32_t top, std::int32_t origin)>& drawRows) {
    const std::int32_t visible = PopupVisibleRows(count);
    std::int32_t top = 0;
    std::int32_t row = 1;
    std::int32_t origin = 1;
    // Starting as if a scroll had just happened makes the first pass draw the rows.
    tui::KeyCode key = KeyScrolled;
    for (;;) {
        // A key that only moves the highlight needs no redraw of the rows.
        if (key == KeyScrolled || key == tui::KeyLeft || key == tui::KeyRight || key == tui::KeyTab) {
            drawRows(top, origin);
        }
        DrawFrameMarks(count, row, top, visible, visible + 1, "");
        tui::ShowBar(1, row, 0);
        for (;;) {
            key = MoveCursor(visible, count, top, row);
            if (key == tui::KeyRight) {
                // At either limit the key becomes KeyNone, so the inner loop keeps waiting without
                // a redraw.
                if (origin < maxOrigin)
                    ++origin;
                else
                    key = tui::KeyNone;
            } else if (key == tui::KeyLeft) {
                if (origin > 1)
                    --origin;
                else
                    key = tui::KeyNone;
            } else if (key == tui::KeyTab) {
                // Tab works in two steps: a shifted list first returns to origin 1, and only an
                // unshifted one jumps to its first entry.
                if (origin > 1) {
                    origin = 1;
                } else {
                    row = 1;
                    top = 0;
                }
            }
            if (IsMoveKey(key) || key == tui::KeyTab) break;
        }
        tui::HideBar();
        if (key == tui::KeyEsc) return;
    }
}

void ShowTransferList(std::string_view title, std::uint16_t nameWidth, std::int32_t count,
                      std::span<const logmodel::TransferRec> list) {
    // Never walk past the end of the list, whatever count says.
    count = std::min<std::int32_t>(count, static_cast<std::int32_t>(std::min<std::size_t>(list.size(), INT32_MAX)));
    // Leaving here, before the palette and window are touched, means there is nothing to undo.
    if (count <= 0) return;
    // Both caps join without a jump: 58 + 17 is 75 and 19 + 3 is 22. Five entries with nameWidth
    // 12 give 29 by 8, placed at x 27, y 10.
    const int width = nameWidth <= 58 ? nameWidth + 17 : 75;
    const int height = count <= 19 ? count + 3 : 22;
    tui::Rect& rect = tui::WindowRects[tui::RectListWindow];
    rect.x = static_cast<std::int16_t>((81 - width) / 2 + 1);
    rect.y = static_cast<std::int16_t>((26 - height) / 2 + 1);
    rect.width = static_cast<std::int16_t>(width);
    rect.height = static_cast<std::int16_t>(height);

    // Red blank fill and marker of the fields while the window is open.
    tui::PaletteTable[tui::PalField][4] = 0x74;
    tui::OpenWindow(rect, tui::FrameShadow, tui::PalDialog);
    tui::WriteStatus(Browser.StatusWindow, PopupStatusText);
    support::ShortString heading("\x03\xed ");
    heading += title;
    heading += " ";
    tui::WriteAt(0, 0, heading);

    const std::int32_t visible = PopupVisibleRows(count);
    RunPopupList(count, 175, [&](std::int32_t top, std::int32_t origin) {
        for (std::int32_t r = 1; r <= visible && top + r <= count; ++r) {
            const logmodel::TransferRec& entry = list[static_cast<std::size_t>(top + r - 1)];
            // The name goes first because the size shares its row and must stay visible where they
            // overlap.
            tui::WriteField(1, r, 0, PopupEntryText(logmodel::TransferName(entry), origin));
            support::ShortString size("\x12");
            size += support::PictureText(entry.Size, "#.###.###");
            size += " ";
            // Right-aligned from column 1, so that a name filling its field
            // cannot push the size onto the next row.
            tui::WriteAt(1, r, size);
        }
    });

    tui::PaletteTable[tui::PalField][4] = 0x7A;
    tui::CloseWindow();
}

}  // namespace views
