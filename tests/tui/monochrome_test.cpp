// The palettes on a terminal without colours (vt100): every window keeps its
// text, frames and highlight bar apart, and the status line stands out from
// the panels.
#include <gtest/gtest.h>

#include <string>

#include "platform/terminfo.h"
#include "tui/writer.h"

namespace {

TEST(Monochrome, PalettesStayDistinguishableOnVt100) {
    platform::TerminalInfo info;
    std::string error;
    ASSERT_TRUE(platform::ReadTerminalInfo("vt100", info, error)) << error;
    ASSERT_EQ(info.attributes.size(), 256u);
    const auto look = [&info](std::uint8_t attr) { return info.attributes[attr]; };
    tui::ResetPalettes();
    for (int p : {tui::PalBar, tui::PalPanel, tui::PalDialog, tui::PalInfo, tui::PalSpare, tui::PalError}) {
        SCOPED_TRACE(p);
        const tui::Palette& palette = tui::PaletteTable[static_cast<std::size_t>(p)];
        EXPECT_NE(look(palette[1]), look(palette[3])) << "text and frame";
        EXPECT_NE(look(palette[1]), look(palette[4])) << "text and bar";
    }
    const tui::Palette& panel = tui::PaletteTable[tui::PalPanel];
    EXPECT_NE(look(0x3E), look(panel[1])) << "the viewer's bar";
    EXPECT_NE(look(0x31), look(tui::PaletteTable[tui::PalInfo][1])) << "the boxes' frames";
    EXPECT_NE(look(tui::PaletteTable[tui::PalBar][1]), look(panel[1])) << "status line and panel";
    EXPECT_NE(look(tui::PaletteTable[tui::PalBar][1]), look(tui::PaletteTable[tui::PalBar][2])) << "hot keys";
}

}  // namespace
