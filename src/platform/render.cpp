/*
 * Turns an 80 x 25 buffer of character and attribute bytes into the escape sequences and text a
 * terminal needs. The painter remembers the cells it last sent, the attribute in force and whether
 * the line-drawing set is on, so each Paint emits just the runs that differ; after an invalidation
 * or a too-small terminal it clears and sends everything. Attributes pass through one mapping to
 * colours or video attributes, and from there to SGR text unless the terminal's own strings are
 * given. Paint only returns the text and records it as shown, so the caller has to send it whole
 * and in order.
 */
#include "platform/render.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/cp437.h"

namespace platform {
namespace {

constexpr int PcAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

void AppendAnsiMove(std::string& out, int row, int column) {
    out += "\x1b[";
    AppendNumber(out, row + 1);
    out += ';';
    AppendNumber(out, column + 1);
    out += 'H';
}

// Cells that may be resent unchanged to join two changed runs, rather than
// moving the cursor.
constexpr int JoinGap = 4;

}  // namespace

// Bit 3 bypasses the table, so PC 9 gives PcAnsi[1] + 8 = 12. The masks keep the index in range
// for any int.
int PcToAnsi(int pc) { return PcAnsi[pc & 7] + (pc & 8); }

int AnsiToPc(int ansi) { return PcToAnsi(ansi); }  // the mapping is its own inverse

AttributeLook LookOf(std::uint8_t attr, int colours, MonoAttributes has) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x0F;
    AttributeLook look;
    if (colours >= 16) {
        look.fg = PcToAnsi(fg);
        look.bg = PcToAnsi(bg);
        return look;
    }
    if (colours >= 8) {
        look.bold = (fg & 8) != 0;
        // The bright bit is dropped after the mapping because bold carries it: PC 12 maps to 9,
        // which leaves colour 1 with bold.
        look.fg = PcToAnsi(fg) & 7;
        look.bg = PcToAnsi(bg) & 7;
        return look;
    }
    // From here fg and bg stay -1, so no colour is sent. Attribute 0x70 becomes plain reverse,
    // 0x17 plain, and 0x1F bold. Colour 8 has to be tested before the general bright bit, or dark
    // grey would turn bold.
    const bool lightPaper = (bg & 7) > 1;
    if (fg == 8)
        look.dim = has.dim;
    else if (fg & 8)
        look.bold = has.bold;
    else if ((fg >= 1 && fg <= 6) || (fg == 7 && lightPaper))
        look.underline = has.underline;
    look.reverse = lightPaper && has.reverse;
    return look;
}

// Attribute 0x1E gives "0;93;44" between the introducer and the final m with 16 colours, and
// "0;1;33;44" with 8. The leading 0 means nothing of the previous attribute carries over.
std::string AttributeSgr(std::uint8_t attr, int colours) {
    const AttributeLook look = LookOf(attr, colours);
    std::string out = "\x1b[0";
    if (look.bold) out += ";1";
    if (look.dim) out += ";2";
    if (look.underline) out += ";4";
    if (look.reverse) out += ";7";
    if (look.fg >= 0) {
        out += ';';
        AppendNumber(out, look.fg < 8 ? 30 + look.fg : 90 + look.fg - 8);
    }
    if (look.bg >= 0) {
        out += ';';
        AppendNumber(out, look.bg < 8 ? 40 + look.bg : 100 + look.bg - 8);
    }
    out += 'm';
    return out;
}

// Code page 437 bytes and the VT100 line-drawing character that stands for
// them: double lines as single ones, shades as the checkerboard.
constexpr struct {
    std::uint8_t byte;
    char vt100;
} LineDrawingNames[] = {
    {0xC4, 'q'}, {0xCD, 'q'}, {0xB3, 'x'}, {0xBA, 'x'}, {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'}, {0xD6, 'l'}, {0xBF, 'k'},
    {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'}, {0xC0, 'm'}, {0xC8, 'm'}, {0xD4, 'm'}, {0xD3, 'm'}, {0xD9, 'j'}, {0xBC, 'j'},
    {0xBE, 'j'}, {0xBD, 'j'}, {0xC3, 't'}, {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'}, {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'},
    {0xB6, 'u'}, {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'}, {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'}, {0xD0, 'v'},
    {0xC5, 'n'}, {0xCE, 'n'}, {0xD8, 'n'}, {0xD7, 'n'}, {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'}, {0xDB, '0'}, {0xF8, 'f'},
    {0xF1, 'g'}, {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'}, {0x9C, '}'}, {0xF9, '~'}, {0xFA, '~'}, {0x10, '+'}, {0x1A, '+'},
    {0x11, ','}, {0x1B, ','}, {0x18, '-'}, {0x19, '.'},
};

ScreenPainter::ScreenPainter(PaintOptions options)
    : options_(std::move(options)), shown_(static_cast<std::size_t>(ScreenColumns) * ScreenRows * 2, 0) {
    if (options_.utf8 || options_.lineDrawingStart.empty() || options_.lineDrawingEnd.empty()) return;
    const std::string& pairs = options_.lineDrawingPairs;
    for (const auto& name : LineDrawingNames) {
        // Each pair is the VT100 name, then the character to send for it. An odd character at the
        // end is ignored, and the first pair with a printable character wins.
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
            const char shown = pairs[i + 1];
            if (pairs[i] == name.vt100 && shown > 0x20 && shown < 0x7F) {
                lineDrawing_[name.byte] = shown;
                break;
            }
        }
    }
}

// The table is indexed row by row, so row 1, column 0 is entry 80. Positions outside the screen or
// beyond the table get the ANSI sequence, which counts from 1.
void ScreenPainter::AppendMove(std::string& out, int row, int column) const {
    const std::size_t i = static_cast<std::size_t>(row) * ScreenColumns + static_cast<std::size_t>(column);
    if (row >= 0 && row < ScreenRows && column >= 0 && column < ScreenColumns && i < options_.cursorMoves.size()) {
        out += options_.cursorMoves[i];
    } else {
        AppendAnsiMove(out, row, column);
    }
}

// Attributes end before the erase, since many terminals fill erased cells with the current
// background colour.
void ScreenPainter::AppendClear(std::string& out) const {
    if (options_.described) {
        out += options_.exitAttributes;
        out += options_.clearScreen;
        return;
    }
    out += options_.exitAttributes.empty() ? std::string("\x1b[0m") : options_.exitAttributes;
    out += options_.clearScreen.empty() ? std::string("\x1b[2J") : options_.clearScreen;
}

void ScreenPainter::EndLineDrawing(std::string& out) {
    if (inLineDrawing_) {
        out += options_.lineDrawingEnd;
        inLineDrawing_ = false;
    }
}

std::string ScreenPainter::Notice(int columns, int rows) {
    return "(now " + std::to_string(columns) + " x " + std::to_string(rows) + ")";
}

// Expects the cursor to be on the cell already; printing moves it to the next one. pen_ is an int
// so that -1 differs from every attribute byte and forces the first one out.
void ScreenPainter::AppendCell(std::string& out, std::uint8_t ch, std::uint8_t attr) {
    if (pen_ != attr) {
        if (options_.attributes.size() == 256) {
            // A description's attribute reset may also leave the line-drawing set.
            EndLineDrawing(out);
            out += options_.attributes[attr];
        } else if (!options_.described) {
            out += AttributeSgr(attr, options_.colours);
        }
        pen_ = attr;
    }
    if (options_.utf8) {
        AppendUtf8(out, CellGlyph(ch));
    } else if (lineDrawing_[ch] != 0) {
        if (!inLineDrawing_) {
            out += options_.lineDrawingStart;
            inLineDrawing_ = true;
        }
        out += lineDrawing_[ch];
    } else {
        // Without leaving the set first, an ordinary letter such as q would appear as a line.
        EndLineDrawing(out);
        out += Cp437ToAscii(ch);
    }
}

// cells must hold all 80 x 25 pairs whatever the terminal's size, as rows are compared and read at
// fixed offsets.
std::string ScreenPainter::Paint(const std::uint8_t* cells, int columns, int rows) {
    std::string out;
    if (columns < ScreenColumns || rows < ScreenRows) {
        if (!tooSmall_ || columns != noticeColumns_ || rows != noticeRows_) {
            AppendClear(out);
            pen_ = -1;
            const std::string lines[3] = {NoticeText, WayOutText, Notice(columns, rows)};
            // On a 30 x 2 terminal the first line is cut to 30 characters, the second to 29, and
            // the third is dropped.
            for (int row = 0; row < 3 && row < rows; ++row) {
                // Keep off the bottom-right cell.
                int room = row == rows - 1 ? columns - 1 : columns;
                if (room <= 0) continue;
                AppendMove(out, row, 0);
                out += lines[row].substr(0, static_cast<std::size_t>(room));
            }
        }
        tooSmall_ = true;
        noticeColumns_ = columns;
        noticeRows_ = rows;
        // The notice has overwritten the picture, so the first Paint with enough room must start
        // from a clear screen.
        valid_ = false;
        return out;
    }
    tooSmall_ = false;
    const bool full = !valid_;
    if (full) {
        AppendClear(out);
        // The clear also reset the terminal's attributes, so the remembered one no longer holds.
        pen_ = -1;
    }
    constexpr std::size_t RowBytes = static_cast<std::size_t>(ScreenColumns) * 2;
    for (int row = 0; row < ScreenRows; ++row) {
        const std::size_t rowStart = static_cast<std::size_t>(row) * RowBytes;
        // Most rows are as shown: one comparison passes them over.
        if (!full && std::memcmp(shown_.data() + rowStart, cells + rowStart, RowBytes) == 0) continue;
        auto differs = [&](int column) {
            const std::size_t i = rowStart + static_cast<std::size_t>(column) * 2;
            return full || shown_[i] != cells[i] || shown_[i + 1] != cells[i + 1];
        };
        int column = 0;
        while (column < ScreenColumns) {
            if (!differs(column)) {
                ++column;
                continue;
            }
            // A run of changed cells, joined over short unchanged gaps.
            int end = column + 1;
            // With changes at columns 10 and 15, the probe at 15 is 4 past end 11 and joins them,
            // resending columns 11 to 14. A change at 16 would start a run of its own.
            for (int probe = end; probe < ScreenColumns && probe - end <= JoinGap; ++probe) {
                if (differs(probe)) end = probe + 1;
            }
            if (options_.keepOffLastCell && row == ScreenRows - 1 && end == ScreenColumns) {
                const std::size_t last = rowStart + static_cast<std::size_t>(ScreenColumns - 1) * 2;
                // The skipped cell is recorded as shown, or it would count as changed on every
                // later Paint. In a full repaint column 79 still comes round again as a run of
                // one; the break then ends the row instead of looping on it.
                shown_[last] = cells[last];
                shown_[last + 1] = cells[last + 1];
                if (--end == column) break;
            }
            // The move goes out in the normal character set; the run's first line-drawing cell
            // switches back in.
            EndLineDrawing(out);
            AppendMove(out, row, column);
            for (int c = column; c < end; ++c) {
                const std::size_t i = rowStart + static_cast<std::size_t>(c) * 2;
                AppendCell(out, cells[i], cells[i + 1]);
                shown_[i] = cells[i];
                shown_[i + 1] = cells[i + 1];
            }
            column = end;
        }
    }
    // Whatever is sent next starts in the normal set. pen_ is kept across calls, so other output
    // must not change the attributes behind the painter's back.
    EndLineDrawing(out);
    valid_ = true;
    return out;
}

PaintOptions PaintOptionsFor(const TerminalInfo& info, bool utf8) {
    PaintOptions options;
    options.utf8 = utf8;
    options.colours = info.colours;
    if (!utf8) {
        options.lineDrawingPairs = info.lineDrawingPairs;
        options.lineDrawingStart = info.lineDrawingStart;
        options.lineDrawingEnd = info.lineDrawingEnd;
    }
    options.cursorMoves = info.cursorMoves;
    options.attributes = info.attributes;
    options.clearScreen = info.clearScreen;
    options.exitAttributes = info.exitAttributes;
    // Makes an empty clear or reset string mean that nothing is sent, rather than the ANSI
    // default.
    options.described = true;
    // The corner is given up only when the terminal wraps and has no sequence to turn that off.
    options.keepOffLastCell = info.wrapsAtLastColumn && info.autoMarginsOff.empty();
    return options;
}

}  // namespace platform
