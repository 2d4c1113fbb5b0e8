// Windows: rectangles with a palette, an optional frame and drop shadow, and
// a write position. Each window keeps the cells it covers and gives them back
// when it closes. Windows are numbered from 1 in the order they were opened.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tui/screen.h"

namespace tui {

// Screen column and row of the top-left corner (from 1) and the outer size,
// frame and shadow included.
struct Rect {
    std::int16_t x = 1;
    std::int16_t y = 1;
    std::int16_t width = 0;
    std::int16_t height = 0;
};

// 0, 1: no frame; 2: frame; 3: frame and drop shadow.
using FrameKind = std::uint8_t;
constexpr FrameKind FrameNone = 0;
constexpr FrameKind FrameBar = 1;
constexpr FrameKind FrameSingle = 2;
constexpr FrameKind FrameShadow = 3;

constexpr int BarStoreCells = 100;

struct Window {
    Window* opener = nullptr;  // the window that was current when this one opened
    int left = 0;              // screen column of the corner, from 0
    int top = 0;               // screen row of the corner, from 0
    int width = 0;             // interior width
    int height = 0;            // interior height
    int outerWidth = 0;
    int outerHeight = 0;
    int column = 1;  // write position of the markup writer
    int row = 1;
    std::vector<Cell> saved;  // the screen under the window, row by row
    FrameKind frameKind = 0;
    std::uint8_t palette = 0;
    std::array<Cell, BarStoreCells> barStore{};
    int barBytes = 0;
    int barColumn = 0;
    int barRow = 0;

    int Framed() const { return frameKind >= FrameSingle ? 1 : 0; }
};

// The program's fixed rectangles.
enum WindowRectIndex : int {
    RectTitleBar = 0,
    RectWorkArea = 1,
    RectSessionList = 2,
    RectStatusBox = 3,
    RectEmsiBox = 4,
    RectInboundBox = 5,
    RectOutboundBox = 6,
    RectDialsBox = 7,
    RectStatusLine = 8,
    RectLogViewer = 9,
    RectFindBox = 10,
    RectListWindow = 11,  // set before each use (traffic and AKA windows)
};
extern std::array<Rect, 12> WindowRects;

// Opens, draws and selects a window; returns its number.
int OpenWindow(Rect rect, FrameKind frameKind, std::uint8_t palette);
// Closes the current window, writing back what it covered, and makes current
// the window that was current when it opened. Nothing without a window.
void CloseWindow();
// Number 1 or less selects the first window, beyond the list the last.
void SelectWindow(int number);

// The window that receives output, or nullptr.
Window* CurrentWindow();
// Makes a window remembered from CurrentWindow() current again (nullptr: none).
// Changes nothing on the screen.
void SetCurrentWindow(Window* window);
// Number of open windows, and the window with a number (nullptr if none).
int WindowCount();
Window* WindowAt(int number);
// Number of the current window (0 when none).
int CurrentWindowNumber();

}  // namespace tui
