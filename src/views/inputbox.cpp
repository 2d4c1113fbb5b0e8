/*
 * Runs a one-line editor in its own window until the caller accepts the text or the user gives up.
 * The field colour is changed in the shared palette table for that time, so both ways out leave
 * the loop by break and pass the clean-up below it.
 */
#include "views/inputbox.h"

#include "tui/editor.h"
#include "tui/keys.h"
#include "tui/window.h"
#include "tui/writer.h"
#include "views/browser.h"

namespace views {

namespace {
// Colour of the edited text, as in the find box.
constexpr std::uint8_t FieldAttr = 0x1F;
}  // namespace

bool RunInputBox(std::string_view label, std::string_view status, support::ShortString& text, std::uint8_t maxLength,
                 const std::function<bool(const support::ShortString&)>& accept) {
    const std::uint8_t savedAttr = tui::PaletteTable[tui::PalField][1];
    tui::PaletteTable[tui::PalField][1] = FieldAttr;
    tui::OpenWindow(tui::WindowRects[tui::RectFindBox], tui::FrameShadow, tui::PalDialog);
    tui::WriteStatus(Browser.StatusWindow, status);
    tui::WriteAt(2, 1, label);
    const int x = 2 + static_cast<int>(label.size());
    support::ShortString current = text;
    bool taken = false;
    for (;;) {
        tui::KeyCode end = tui::KeyEsc;
        const support::ShortString edited = tui::EditLine(x, 1, current, maxLength, 0, &end);
        // Any end key other than Enter counts as giving up.
        if (end != tui::KeyEnter) break;
        if (accept(edited)) {
            text = edited;
            taken = true;
            break;
        }
        tui::Beep();
        // The refused text becomes the start of the next round, so the user corrects it instead of
        // typing it again.
        current = edited;
    }
    tui::CloseWindow();
    tui::PaletteTable[tui::PalField][1] = savedAttr;
    return taken;
}

}  // namespace views
