/*
 * Keeps the open windows and the pointer to the one that receives output. Opening copies the cells
 * under the rectangle, then draws fill, frame and shadow over them; closing writes that copy back
 * and hands output to the opener. The list owns the windows, so currentWindow and the openers are
 * plain pointers to its entries. An opener stands earlier in the list than the windows opened from
 * it, and closing drops everything behind the closed window, so the opener of a listed window is
 * still open.
 */
#include "tui/window.h"

#include <algorithm>
#include <memory>
#include <new>

#include "platform/platform.h"
#include "support/run_error.h"
#include "tui/block.h"
#include "tui/writer.h"

namespace tui {

// Positions count from 1 and sizes include frame and shadow, so neighbours must add up: the
// session list takes columns 1 to 32 and the Status box starts at 33.
std::array<Rect, 12> WindowRects = {{
    {1, 1, 80, 1},    // title bar
    {1, 2, 80, 23},   // work area
    {1, 2, 32, 23},   // session list
    {33, 2, 48, 7},   // Status box
    {33, 9, 48, 8},   // Emsi box
    {33, 17, 24, 5},  // Inbound box
    {57, 17, 24, 5},  // Outbound box
    {33, 22, 48, 3},  // Dials box
    {1, 25, 80, 1},   // status line
    {1, 2, 80, 23},   // log viewer
    {15, 11, 50, 4},  // find box
    {0, 0, 0, 0},     // traffic and AKA windows: set before each use
}};

namespace {

// The open windows in opening order; a window's number is its index + 1.
std::vector<std::unique_ptr<Window>> windowList;
// Not an owner; the windows are allocated one by one, so the pointer stays good while windowList
// grows.
Window* currentWindow = nullptr;

std::uint8_t* Bytes(std::vector<Cell>& cells) { return reinterpret_cast<std::uint8_t*>(cells.data()); }

void WriteRun(const std::vector<Cell>& run, int row, int column) {
    platform::VioWrtCellStr(reinterpret_cast<const std::uint8_t*>(run.data()),
                            static_cast<std::uint16_t>(run.size() * 2), row, column);
}

void Shade(int cells, int column, int row) { RecolourCells(cells * 2, column, row, ShadowAttribute, 0); }

// Frameless windows are just filled, row by row. A framed one first shrinks its interior, then is
// written line by line: 20 by 8 cells with shadow leave an interior of 17 by 5, with frame lines
// at rows 0 and 6 and the shadow at row 7.
void DrawWindow(Window& w) {
    const Palette& pal = PaletteTable[w.palette % PaletteCount];
    if (w.frameKind < FrameSingle) {
        const std::uint8_t cell[2] = {pal[0], pal[1]};
        for (int r = 0; r < w.outerHeight; ++r) {
            platform::VioWrtNCell(cell, static_cast<std::uint16_t>(std::max(w.outerWidth, 0)), w.top + r, w.left);
        }
        return;
    }
    const int less = w.frameKind == FrameSingle ? 2 : 3;
    w.width = w.outerWidth - less;
    w.height = w.outerHeight - less;
    if (w.width < 1 || w.height < 1) return;
    const bool shadow = w.frameKind == FrameShadow;
    const std::uint8_t a = pal[3];
    std::vector<Cell> line(static_cast<std::size_t>(w.width) + 2);

    auto frameLine = [&](std::uint8_t first, std::uint8_t middle, std::uint8_t last) {
        line.front() = {first, a};
        for (int i = 1; i <= w.width; ++i) line[static_cast<std::size_t>(i)] = {middle, a};
        line.back() = {last, a};
    };
    frameLine(0xD5, 0xCD, 0xB8);
    WriteRun(line, w.top, w.left);
    frameLine(0xB3, pal[0], 0xB3);
    for (int r = 1; r <= w.height; ++r) {
        WriteRun(line, w.top + r, w.left);
        if (shadow) Shade(1, w.left + w.width + 2, w.top + r);
    }
    frameLine(0xD4, 0xCD, 0xBE);
    WriteRun(line, w.top + w.height + 1, w.left);
    if (shadow) {
        Shade(1, w.left + w.width + 2, w.top + w.height + 1);
        // The shadow starts one column in and, at the side, one row down, so the top right and
        // bottom left cells keep what was there.
        Shade(w.width + 2, w.left + 1, w.top + w.height + 2);
    }
}

}  // namespace

int OpenWindow(Rect rect, FrameKind frameKind, std::uint8_t palette) {
    std::unique_ptr<Window> made;
    try {
        made = std::make_unique<Window>();
    } catch (const std::bad_alloc&) {
        support::RaiseRunError(216);
    }
    Window& w = *made;
    w.opener = currentWindow;
    w.left = rect.x - 1;
    w.top = rect.y - 1;
    w.width = w.outerWidth = rect.width;
    w.height = w.outerHeight = rect.height;
    w.column = 1;
    w.row = 1;
    w.frameKind = frameKind;
    w.palette = palette;
    const int outerWidth = std::max(w.outerWidth, 0);
    const int outerHeight = std::max(w.outerHeight, 0);
    detail::TakeBlock(w.saved, static_cast<std::size_t>(outerWidth) * static_cast<std::size_t>(outerHeight));

    try {
        // From here the list owns the window; w stays valid because the unique_ptr moves, not the
        // window.
        windowList.push_back(std::move(made));
    } catch (const std::bad_alloc&) {
        support::RaiseRunError(216);
    }
    currentWindow = &w;
    const int number = static_cast<int>(windowList.size());

    // Must come before DrawWindow, or closing would write back the window's own cells.
    for (int r = 0; r < outerHeight; ++r) {
        std::uint16_t count = static_cast<std::uint16_t>(outerWidth * 2);
        platform::VioReadCellStr(
            Bytes(w.saved) + static_cast<std::size_t>(r) * static_cast<std::size_t>(outerWidth) * 2, count, w.top + r,
            w.left);
    }
    DrawWindow(w);
    return number;
}

void CloseWindow() {
    if (currentWindow == nullptr) return;
    auto at = std::find_if(windowList.begin(), windowList.end(),
                           [](const std::unique_ptr<Window>& p) { return p.get() == currentWindow; });
    if (at == windowList.end()) {
        currentWindow = nullptr;
        return;
    }
    // Taken out before the erase so that its saved cells and opener outlive its place in the list.
    std::unique_ptr<Window> closing = std::move(*at);
    const bool hadPredecessor = at != windowList.begin();
    // Windows after the closed one drop out of the list with it.
    windowList.erase(at, windowList.end());
    currentWindow = hadPredecessor ? closing->opener : nullptr;

    const int outerWidth = std::max(closing->outerWidth, 0);
    for (int r = 0; r < closing->outerHeight; ++r) {
        platform::VioWrtCellStr(
            Bytes(closing->saved) + static_cast<std::size_t>(r) * static_cast<std::size_t>(outerWidth) * 2,
            static_cast<std::uint16_t>(outerWidth * 2), closing->top + r, closing->left);
    }
}

void SelectWindow(int number) {
    if (windowList.empty()) return;
    const int index = std::clamp(number, 1, static_cast<int>(windowList.size())) - 1;
    currentWindow = windowList[static_cast<std::size_t>(index)].get();
}

Window* CurrentWindow() { return currentWindow; }

// The pointer is looked up, not just stored: one that is not in the list leaves the current window
// as it is.
void SetCurrentWindow(Window* window) {
    if (window == nullptr) {
        currentWindow = nullptr;
        return;
    }
    for (const auto& open : windowList) {
        if (open.get() == window) {
            currentWindow = window;
            return;
        }
    }
}

int WindowCount() { return static_cast<int>(windowList.size()); }

Window* WindowAt(int number) {
    if (number < 1 || number > WindowCount()) return nullptr;
    return windowList[static_cast<std::size_t>(number - 1)].get();
}

int CurrentWindowNumber() {
    for (std::size_t i = 0; i < windowList.size(); ++i) {
        if (windowList[i].get() == currentWindow) return static_cast<int>(i) + 1;
    }
    return 0;
}

}  // namespace tui
