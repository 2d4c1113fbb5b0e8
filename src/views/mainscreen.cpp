/*
 * Opens the fixed windows of the main screen, keeps their numbers for the other views, and writes
 * the dial totals. The numbers are plain globals set once by OpenMainScreen, which must run before
 * anything draws into a box.
 */
#include "views/mainscreen.h"

#include <algorithm>
#include <climits>

#include "support/short_string.h"
#include "support/text.h"
#include "tui/window.h"
#include "tui/writer.h"

namespace views {

int ListWindow = 0;
int InboundBox = 0;
int OutboundBox = 0;
int StatusBox = 0;
int EmsiBox = 0;
int DialsBox = 0;

namespace {

int OpenBox(int rectIndex, const char* title) {
    const int number = tui::OpenWindow(tui::WindowRects[rectIndex], tui::FrameSingle, tui::PalInfo);
    // Row 0 is the frame's top line; the write relies on the window just opened being the current
    // one.
    tui::WriteAt(1, 0, title);
    return number;
}

}  // namespace

void OpenMainScreen() {
    // The box frames and title words take colour state 2 of the info palette.
    tui::PaletteTable[tui::PalInfo][3] = 0x31;
    ListWindow = tui::OpenWindow(tui::WindowRects[tui::RectSessionList], tui::FrameSingle, tui::PalPanel);
    InboundBox = OpenBox(tui::RectInboundBox, "\x03 \x7fInbound ");
    OutboundBox = OpenBox(tui::RectOutboundBox, "\x03 \x7fOutbound ");
    StatusBox = OpenBox(tui::RectStatusBox, "\x03 \x7fStatus ");
    // The E here and the D below are hex digits and would be read into \x7f, so these two literals
    // are split.
    EmsiBox = OpenBox(tui::RectEmsiBox,
                      "\x03 \x7f"
                      "Emsi ");
    DialsBox = OpenBox(tui::RectDialsBox,
                       "\x03 \x7f"
                       "Dials ");
}

void DrawDialTotals(std::uint32_t dialCount, std::uint32_t failedDials) {
    tui::SelectWindow(DialsBox);
    support::ShortString total("Total:  \xed");
    // The picture takes a signed number; without the limit a count above 2147483647 could turn
    // negative.
    total += support::PictureText(static_cast<std::int32_t>(std::min<std::uint32_t>(dialCount, INT32_MAX)), "#.###");
    tui::WriteField(2, 1, 0, total);
    support::ShortString failed("Failed: \xed");
    failed += support::PictureText(static_cast<std::int32_t>(std::min<std::uint32_t>(failedDials, INT32_MAX)), "#.###");
    // Shares the row with the total, whose field runs to the border, so it has to be written
    // second.
    tui::WriteAt(26, 1, failed);
}

}  // namespace views
