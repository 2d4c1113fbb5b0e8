/*
 * Turns markup text into screen cells for the current window. WriteText gathers bytes in a run of
 * cells, coloured from the window's palette by the toggle state, and writes the run in one piece
 * at an alignment code, a line code, the right edge or the end of the text. It wraps and scrolls,
 * while WriteField lays its text out in a private row first and so stays on its line. Both leave
 * the write position behind the drawn text. The highlight bar works on cells already on the screen
 * and keeps the originals in the window.
 */
#include "tui/writer.h"

#include <algorithm>
#include <vector>

#include "platform/platform.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace tui {
namespace {

// The row order must follow PaletteRole, since a window stores just the row number.
constexpr std::array<Palette, PaletteCount> InitialPalettes = {{
    {0xB2, 0x78, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // PalDesktop
    {0x20, 0x70, 0x74, 0x71, 0x73, 0xFF, 0xFF, 0xFF, 0xFF},  // PalBar
    {0x20, 0x1F, 0x1E, 0x17, 0x71, 0x1B, 0x74, 0x1A, 0x14},  // PalPanel
    {0x20, 0x70, 0x74, 0x71, 0x1F, 0x71, 0x74, 0x72, 0xFF},  // PalDialog
    {0x20, 0x30, 0x3E, 0x37, 0x1E, 0x3F, 0x74, 0x31, 0x3B},  // PalInfo
    {0x20, 0x20, 0x21, 0x2F, 0x2E, 0xFF, 0x74, 0xFF, 0xFF},  // PalButton
    {0xB0, 0x3F, 0x2E, 0x1E, 0x1A, 0x17, 0x74, 0xFF, 0xFF},  // PalField
    {0x20, 0x30, 0x3F, 0x31, 0x1E, 0x3E, 0x74, 0x31, 0x3B},  // PalSpare
    {0x20, 0x4E, 0x4F, 0x47, 0x43, 0x4F, 0x74, 0xFF, 0xFF},  // PalError
}};

constexpr std::size_t ShortMax = 255;

enum class Align { Left, Centre, Right };

const Palette& PaletteOf(const Window& w) { return PaletteTable[w.palette % PaletteCount]; }

// The attribute of field markers: the window's background, the marker colour.
std::uint8_t MarkerAttr(const Window& w) {
    // With the start-up palettes a PalDialog window gives 0x70 & 0xF0 and PalField gives 0x1A &
    // 0x0F, together 0x7A.
    return static_cast<std::uint8_t>((PaletteOf(w)[1] & 0xF0) | (PaletteTable[PalField][4] & 0x0F));
}

// Must name the codes TakeMarkupCode takes, plus CR and LF; WriteField counts visible bytes with
// it, and a code missing here would raise that count.
bool IsControl(std::uint8_t b) {
    switch (b) {
    case 0x7E:
    case 0x7F:
    case 0xED:
    case 0x03:
    case 0x12:
    case 0x0C:
    case 0x0D:
    case 0x0A: return true;
    default: return false;
    }
}

// The codes a field acts on: CR and LF would leave the field's row, so there
// they are drawn as their glyphs.
bool IsFieldControl(std::uint8_t b) { return b != 0x0D && b != 0x0A && IsControl(b); }

// The colour toggles and alignment codes, which running text and fields
// treat alike: true when b is one of them. A run pending before an alignment
// code is written first.
template <typename WriteRun>
bool TakeMarkupCode(std::uint8_t b, int& state, Align& align, WriteRun& writeRun) {
    switch (b) {
    case 0x7E: state ^= 1; return true;
    case 0x7F: state ^= 2; return true;
    case 0xED: state ^= 4; return true;
    case 0x03:
        writeRun();
        // Set after writeRun, which puts align back to Left once it has written something.
        align = Align::Centre;
        return true;
    case 0x12:
        writeRun();
        align = Align::Right;
        return true;
    case 0x0C:
        writeRun();
        align = Align::Left;
        return true;
    default: return false;
    }
}

void Fill(const Window& w, int count, int row, int column) {
    const Palette& pal = PaletteOf(w);
    const std::uint8_t cell[2] = {pal[0], pal[1]};
    platform::VioWrtNCell(cell, static_cast<std::uint16_t>(std::max(count, 0)), row, column);
}

}  // namespace

std::array<Palette, PaletteCount> PaletteTable = InitialPalettes;

void ResetPalettes() { PaletteTable = InitialPalettes; }

void WriteText(const char* bytes, std::size_t count) {
    Window* w = CurrentWindow();
    if (w == nullptr) return;
    const Palette& pal = PaletteOf(*w);
    const int f = w->Framed();
    std::vector<Cell> run;
    run.reserve(static_cast<std::size_t>(std::max(w->width, 0)) + 2);
    int state = 0;
    Align align = Align::Left;

    // Writes the pending cells as one block and starts afresh; an empty run returns early, so
    // toggles and alignment set just before it survive.
    auto writeRun = [&] {
        if (run.empty()) return;
        const int n = static_cast<int>(run.size());
        if (align == Align::Right) {
            w->column = w->width + 1 - n;
        } else if (align == Align::Centre) {
            // Width 30, column 1 and 10 cells give (30 - 1 + 1 - 10) / 2 = 10, so the run covers
            // columns 11 to 20.
            w->column += (w->width - w->column + 1 - n) / 2;
        }
        platform::VioWrtCellStr(reinterpret_cast<const std::uint8_t*>(run.data()), static_cast<std::uint16_t>(n * 2),
                                w->top + w->row - 1 + f, w->left + w->column - 1 + f);
        w->column += n;
        run.clear();
        state = 0;
        align = Align::Left;
    };
    // Scrolls the interior alone at the last row, so the frame stays; the row number then does not
    // change.
    auto advance = [&] {
        if (w->row < w->height) {
            ++w->row;
        } else {
            const std::uint8_t cell[2] = {pal[0], pal[1]};
            platform::VioScrollUp(w->top + f, w->left + f, w->top + f + w->height - 1, w->left + f + w->width - 1, 1,
                                  cell);
        }
    };

    for (std::size_t i = 0; i < count; ++i) {
        // Tested before a byte is taken: a line filled exactly to the edge wraps when another byte
        // follows, not at the end of the text.
        if (w->column + static_cast<int>(run.size()) > w->width) {
            writeRun();
            // Wrapping would scroll a one-row window's single line away, so the rest of the text
            // is dropped instead.
            if (w->height <= 1) return;
            advance();
            w->column = 1;
        }
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (TakeMarkupCode(b, state, align, writeRun)) continue;
        switch (b) {
        case 0x0D:
            writeRun();
            w->column = 1;
            break;
        case 0x0A:
            writeRun();
            advance();
            break;
        default: run.push_back({b, pal[static_cast<std::size_t>(state) + 1]}); break;
        }
    }
    writeRun();
}

void WriteText(std::string_view text) { WriteText(text.data(), text.size()); }

void WriteAt(int x, int y, std::string_view text) {
    SetWritePos(x, y);
    WriteText(text.substr(0, std::min(text.size(), ShortMax)));
}

void SetWritePos(int x, int y) {
    Window* w = CurrentWindow();
    if (w == nullptr) return;
    if (x >= 0) w->column = x;
    if (y >= 0) w->row = y;
}

std::uint8_t WriteColumn() {
    const Window* w = CurrentWindow();
    return w == nullptr ? 0 : static_cast<std::uint8_t>(w->column);
}

void WriteField(int x, int y, std::uint8_t width, std::string_view text) {
    Window* w = CurrentWindow();
    if (w == nullptr) return;
    text = text.substr(0, std::min(text.size(), ShortMax));
    SetWritePos(x, y);
    int fieldWidth = width;
    // One cell is kept for the marker: interior width 30 and column 2 leave 28 text cells, columns
    // 2 to 29, and the marker in column 30.
    if (fieldWidth == 0 || fieldWidth > w->width - w->column) fieldWidth = w->width - w->column;
    if (fieldWidth < 0 || w->column < 1) return;  // no cell of the field lies inside the window

    // The field is laid out in a row of its own w + 1 cells and written in
    // one piece, so nothing in the text can reach a cell outside it: CR and
    // LF are drawn as glyphs, alignment codes align against the field's end,
    // and a run that would pass the text cells is cut there.
    const Palette& pal = PaletteOf(*w);
    const std::uint8_t attr = MarkerAttr(*w);
    const int cells = fieldWidth + 1;
    std::vector<Cell> field(static_cast<std::size_t>(cells), Cell{0x20, attr});

    int visible = 0;
    // Counted ahead because the layout below stops taking bytes at fieldWidth and could not tell
    // how many were cut.
    for (char c : text) {
        if (!IsFieldControl(static_cast<std::uint8_t>(c))) ++visible;
    }

    std::vector<Cell> run;
    int column = 0;  // within the field, from 0
    int state = 0;
    int taken = 0;  // visible bytes laid out so far
    Align align = Align::Left;
    auto writeRun = [&] {
        if (run.empty()) return;
        const int n = static_cast<int>(run.size());
        if (align == Align::Right) {
            // Cannot go below 0, as taken keeps a run to fieldWidth cells at most.
            column = fieldWidth - n;
        } else if (align == Align::Centre) {
            column += std::max(fieldWidth - column - n, 0) / 2;
        }
        for (int i = 0; i < n && column + i < fieldWidth; ++i) {
            field[static_cast<std::size_t>(column + i)] = run[static_cast<std::size_t>(i)];
        }
        column = std::min(column + n, fieldWidth);
        run.clear();
        state = 0;
        align = Align::Left;
    };
    for (char c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        if (TakeMarkupCode(b, state, align, writeRun)) continue;
        if (taken == fieldWidth) continue;  // beyond the text cells: cut
        run.push_back({b, pal[static_cast<std::size_t>(state) + 1]});
        ++taken;
    }
    writeRun();
    if (visible > fieldWidth) field[static_cast<std::size_t>(fieldWidth)] = Cell{0x10, attr};

    const int f = w->Framed();
    platform::VioWrtCellStr(reinterpret_cast<const std::uint8_t*>(field.data()), static_cast<std::uint16_t>(cells * 2),
                            w->top + w->row - 1 + f, w->left + w->column - 1 + f);
    w->column += column;
}

void WriteStatus(int windowNumber, std::string_view text) {
    // The status window has to be current while the writer works on it; the old one is put back
    // without touching the screen.
    Window* remembered = CurrentWindow();
    SelectWindow(windowNumber);
    Window* w = CurrentWindow();
    if (w == nullptr) return;
    const int f = w->Framed();
    Fill(*w, w->width, w->top + f, w->left + f);
    SetWritePos(1, 1);
    WriteText(text.substr(0, std::min(text.size(), ShortMax)));
    SetCurrentWindow(remembered);
}

void ClearRow(int y) {
    const Window* w = CurrentWindow();
    if (w == nullptr) return;
    Fill(*w, w->width, w->top + y, w->left + w->Framed());
}

int ShowBar(int x, int y, int length) {
    Window* w = CurrentWindow();
    if (w == nullptr) return 0;
    if (length == 0) length = w->width;
    length = std::clamp(length, 0, BarStoreCells);
    std::uint16_t count = static_cast<std::uint16_t>(std::clamp(std::max(w->width, length), 0, BarStoreCells) * 2);
    // The copy must be taken before the recolouring, or HideBar would write the bar itself back. x
    // and y count from the window's corner, so (1, 1) is the first interior cell of a framed
    // window.
    platform::VioReadCellStr(reinterpret_cast<std::uint8_t*>(w->barStore.data()), count, w->top + y, w->left + x);
    // Palette byte 4 is ORed over the inverted foreground: in a PalDialog window 0x70 becomes 0x0F
    // | 0x1F = 0x1F.
    RecolourCells(2 * length, w->left + x, w->top + y, 0, PaletteOf(*w)[4]);
    w->barBytes = 2 * length;
    w->barColumn = x;
    w->barRow = y;
    return length;
}

// Works on the window that is current now, so the one ShowBar used must be selected. Cells drawn
// under the bar since then are overwritten by the older copy, so hide the bar before redrawing.
void HideBar() {
    const Window* w = CurrentWindow();
    if (w == nullptr || w->barBytes == 0) return;
    platform::VioWrtCellStr(reinterpret_cast<const std::uint8_t*>(w->barStore.data()),
                            static_cast<std::uint16_t>(w->barBytes), w->top + w->barRow, w->left + w->barColumn);
}

}  // namespace tui
