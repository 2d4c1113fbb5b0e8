#include "tui/editor.h"

#include <algorithm>
#include <vector>

#include "platform/platform.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/window.h"
#include "tui/writer.h"

namespace tui {

bool InsertMode = true;

namespace {

void ShowCursorShape() {
    if (InsertMode) {
        SetCursorShape(12, 15);
    } else {
        SetCursorShape(1, 15);
    }
}

void WriteCells(const Window& w, const std::vector<Cell>& cells, int x, int y) {
    platform::VioWrtCellStr(reinterpret_cast<const std::uint8_t*>(cells.data()),
                            static_cast<std::uint16_t>(cells.size() * 2), w.top + y, w.left + x);
}

}  // namespace

support::ShortString EditLine(int x, int y, const support::ShortString& initial, std::uint8_t maxLength,
                              std::uint8_t displayWidth) {
    Window* w = CurrentWindow();
    if (w == nullptr) return initial;
    SetWritePos(x, y);
    const int sx = w->column;
    const int sy = w->row;
    const Palette& field = PaletteTable[PalField];
    const Palette& own = PaletteTable[w->palette % PaletteCount];
    const auto marker = static_cast<std::uint8_t>((own[1] & 0xF0) | (field[4] & 0x0F));

    int fieldWidth = displayWidth != 0 ? displayWidth : maxLength;
    fieldWidth = std::max(std::min(fieldWidth, w->width - sx - 1), 1);

    support::ShortString text = initial;
    auto startPos = [&] { return static_cast<int>(text.size()) <= fieldWidth ? static_cast<int>(text.size()) : 0; };
    int pos = startPos();
    int offset = 0;
    bool fresh = true;
    bool changed = false;
    bool redraw = true;
    ShowCursorShape();

    for (;;) {
        const int length = static_cast<int>(text.size());
        if (redraw) {
            if (pos - offset >= fieldWidth) {
                offset = pos - fieldWidth + 1;
            } else if (pos < offset && offset > 0) {
                offset = pos;
            }
            if (pos == maxLength) --offset;
            offset = std::max(offset, 0);
            const int shown = std::clamp(length - offset, 0, fieldWidth);

            std::vector<Cell> cells(static_cast<std::size_t>(fieldWidth) + 2, Cell{field[0], field[5]});
            cells.front() = {static_cast<std::uint8_t>(offset > 0 ? 0x11 : 0x20), marker};
            const std::uint8_t textAttr = fresh ? field[2] : field[1];
            for (int i = 0; i < shown; ++i) {
                cells[static_cast<std::size_t>(i) + 1] = {static_cast<std::uint8_t>(text[static_cast<std::size_t>(offset + i)]),
                                                          textAttr};
            }
            cells.back() = {static_cast<std::uint8_t>(length - offset > fieldWidth ? 0x10 : 0x20), marker};
            WriteCells(*w, cells, sx, sy);
            w->column = sx + 1 + pos - offset;
            PlaceCursor();
        }

        const KeyCode key = WaitKey();
        bool acted = true;
        bool done = false;
        switch (key) {
        case KeyIns:
            InsertMode = !InsertMode;
            ShowCursorShape();
            acted = false;
            break;
        case KeyDel:
            if (fresh) {
                changed = changed || length > 0;
                acted = length > 0;
                text.SetLength(0);
                pos = 0;
            } else if (pos < length) {
                text.Delete(static_cast<std::size_t>(pos) + 1, 1);
                changed = true;
            } else {
                acted = false;
            }
            break;
        case KeyCtrlT:
            if (pos < length) {
                text.SetLength(static_cast<std::size_t>(pos));
                changed = true;
            } else {
                acted = false;
            }
            break;
        case KeyLeft:
            if (pos > 0) --pos; else acted = false;
            break;
        case KeyRight:
            if (pos < length) ++pos; else acted = false;
            break;
        case KeyHome:
            pos = 0;
            break;
        case KeyEnd:
            pos = length;
            break;
        case KeyBackspace:
            if (pos > 0) {
                text.Delete(static_cast<std::size_t>(pos), 1);
                --pos;
                changed = true;
            } else {
                acted = false;
            }
            break;
        case KeyEsc:
            text = initial;
            w->column = sx;
            w->row = sy;
            pos = startPos();
            offset = 0;
            if (!changed) done = true;
            changed = false;
            break;
        case KeyEnter:
            done = true;
            break;
        case KeyNoGlyph:  // typed, but no character of the code page
            Beep();
            acted = false;
            break;
        default:
            if ((key & 0xFF) < 0x20) break;  // extended and control keys: ignored, field redrawn
            {
                if (fresh) {
                    text.SetLength(0);
                    pos = 0;
                }
                const int len = static_cast<int>(text.size());
                if (len < maxLength || (!InsertMode && pos < maxLength)) {
                    const char c = static_cast<char>(key & 0xFF);
                    if (InsertMode || pos == len) {
                        text.Insert(std::string_view(&c, 1), static_cast<std::size_t>(pos) + 1);
                    } else {
                        text[static_cast<std::size_t>(pos)] = c;
                    }
                    ++pos;
                    changed = true;
                } else {
                    Beep();
                    acted = false;
                }
            }
            break;
        }
        if (done) break;
        redraw = acted || fresh;
        fresh = false;
    }

    SetCursorShape(255, 255);
    const int length = static_cast<int>(text.size());
    const int shown = std::min(length, fieldWidth);
    std::vector<Cell> cells;
    cells.push_back({0x20, marker});
    for (int i = 0; i < shown; ++i) cells.push_back({static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]), own[2]});
    if (length > fieldWidth) {
        cells.push_back({0x10, marker});
    } else {
        for (int i = shown; i < fieldWidth; ++i) cells.push_back({own[0], own[1]});
    }
    WriteCells(*w, cells, sx, sy);
    return text;
}

}  // namespace tui
