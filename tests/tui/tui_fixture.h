// A headless screen with the toolkit started on it; every test starts from
// the start-up palettes and insert mode and ends with the toolkit shut down.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/headless.h"
#include "tui/editor.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/window.h"
#include "tui/writer.h"

class TuiTest : public ::testing::Test {
protected:
    // The user's screen before start-up: '.' in light grey on black.
    static constexpr std::uint8_t UserChar = '.';
    static constexpr std::uint8_t UserAttr = 0x07;

    platform::HeadlessBackend screen{UserChar, UserAttr};
    platform::ScopedBackend scope{screen};

    void SetUp() override {
        tui::ResetPalettes();
        tui::InsertMode = true;
        tui::TuiInit();
    }
    void TearDown() override { tui::TuiDone(); }

    // Title bar, work area and status line, as the program opens them.
    void OpenBaseWindows() {
        tui::OpenWindow(tui::WindowRects[tui::RectTitleBar], 1, tui::PalBar);
        tui::OpenWindow(tui::WindowRects[tui::RectWorkArea], 0, tui::PalDesktop);
        tui::OpenWindow(tui::WindowRects[tui::RectStatusLine], 1, tui::PalBar);
    }

    // Screen text from (column, row), 1-based like the rectangles.
    std::string At(int column, int row, int count) const { return screen.Text(column - 1, row - 1, count); }
    std::uint8_t AttrAt(int column, int row) const { return screen.Attr(column - 1, row - 1); }
    std::uint8_t CharAt(int column, int row) const { return screen.Char(column - 1, row - 1); }
};
