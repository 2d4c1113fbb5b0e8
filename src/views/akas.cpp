/*
 * Shows a session's further addresses in a small shadowed list window in the middle of the screen.
 * The rectangle is worked out from the count, the row callback turns addresses into fields as the
 * popup scrolls, and the field marker colour is changed for as long as the window is open.
 */
#include "views/akas.h"

#include <algorithm>
#include <cstdint>

#include "support/fidoaddr.h"
#include "support/short_string.h"
#include "tui/keys.h"
#include "tui/window.h"
#include "tui/writer.h"
#include "views/browser.h"
#include "views/transfers.h"

namespace views {

void ShowAkaList(std::span<const logmodel::AkaNode> list) {
    const auto count = static_cast<std::int32_t>(std::min<std::size_t>(list.size(), INT32_MAX));
    if (count == 0) {
        tui::Tone(400, 30);
        return;
    }
    // Two frame lines and the shadow row add 3; 20 addresses or more share 19 interior rows.
    const int height = count <= 19 ? count + 3 : 22;
    tui::Rect& rect = tui::WindowRects[tui::RectListWindow];
    rect.x = static_cast<std::int16_t>((81 - 20) / 2 + 1);
    rect.y = static_cast<std::int16_t>((26 - height) / 2 + 1);
    rect.width = 20;
    rect.height = static_cast<std::int16_t>(height);

    tui::OpenWindow(rect, tui::FrameShadow, tui::PalDialog);
    // Red blank fill and marker of the fields while the window is open.
    tui::PaletteTable[tui::PalField][4] = 0x74;
    tui::WriteStatus(Browser.StatusWindow, PopupStatusText);
    tui::WriteAt(0, 0, "\x03\xed Akalist ");

    const std::int32_t visible = PopupVisibleRows(count);
    RunPopupList(count, 50, [&](std::int32_t top, std::int32_t origin) {
        for (std::int32_t r = 1; r <= visible && top + r <= count; ++r) {
            const support::ShortString address = support::AddrText(list[static_cast<std::size_t>(top + r - 1)].Address);
            tui::WriteField(1, r, 0, PopupEntryText(address, origin));
        }
    });

    // Markers use the low four bits, so 0x7A gives the colour of the start value 0x1A again.
    tui::PaletteTable[tui::PalField][4] = 0x7A;
    tui::CloseWindow();
}

}  // namespace views
