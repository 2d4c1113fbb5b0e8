// Turning the 80 x 25 cell buffer into terminal output: the colour mapping
// of PC attributes and the painter that sends only what changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/terminfo.h"

namespace platform {

// The ANSI colour number (0-15) of a PC colour number (0-15): the low three
// bits swap red and blue, the bright bit stays.
int PcToAnsi(int pc);
// And back.
int AnsiToPc(int ansi);

// The SGR sequence (starting with a reset) that shows attribute attr on a
// terminal with the given number of colours: 16 or more use the bright
// colours 90-97 / 100-107, 8 show a bright foreground as bold (and the
// background without its bright bit), fewer show bright as bold and a
// background other than black as reverse video.
std::string AttributeSgr(std::uint8_t attr, int colours);

struct PaintOptions {
    bool utf8 = true;    // glyphs as UTF-8; otherwise stand-ins
    int colours = 256;   // as the terminal's description says
    // Without UTF-8: the terminal's line-drawing set as its description
    // gives it (acsc pairs, the sequences that switch to it and back). Box,
    // shade and a few other glyphs are drawn with it where the set has a
    // printable character for them; everything else gets ASCII stand-ins.
    std::string lineDrawingPairs;
    std::string lineDrawingStart;
    std::string lineDrawingEnd;
    // The terminal description's own strings, where it has them (empty:
    // the ANSI sequences): a cursor move to every cell of the 80 x 25
    // screen row by row, the attribute strings of all 256 attributes (see
    // AttributeSgr), clearing the screen and ending all attributes.
    std::vector<std::string> cursorMoves;
    std::vector<std::string> attributes;
    std::string clearScreen;
    std::string exitAttributes;
};

// The painter's options for a terminal of that description, with UTF-8
// output or without (then its line-drawing set).
PaintOptions PaintOptionsFor(const TerminalInfo& info, bool utf8);

// Keeps what the terminal shows and produces the output that brings it up to
// date with a cell buffer. The terminal must not wrap at the right margin
// (the backend turns autowrap off), so the bottom-right cell is safe.
class ScreenPainter {
public:
    explicit ScreenPainter(PaintOptions options = {});

    // Output for a terminal of columns x rows showing cells (ScreenColumns x
    // ScreenRows cells of character, attribute). A terminal at least 80 x 25
    // shows the buffer in its top-left corner and the rest blank; a smaller
    // one shows the notice asking for more room instead.
    std::string Paint(const std::uint8_t* cells, int columns, int rows);
    // The next Paint clears and repaints everything.
    void Invalidate() { valid_ = false; }
    // Appends a move of the terminal's cursor to (row, column), from 0.
    void AppendMove(std::string& out, int row, int column) const;
    // True when the last Paint showed the notice instead of the cells.
    bool TooSmall() const { return tooSmall_; }

    // The notice: a fixed line and the size the terminal has now.
    static constexpr const char* NoticeText = "Please enlarge the terminal to 80 x 25";
    static std::string Notice(int columns, int rows);

private:
    void AppendCell(std::string& out, std::uint8_t ch, std::uint8_t attr);
    void EndLineDrawing(std::string& out);
    void AppendClear(std::string& out) const;

    PaintOptions options_;
    std::vector<std::uint8_t> shown_;
    bool valid_ = false;
    bool tooSmall_ = false;
    int noticeColumns_ = -1;
    int noticeRows_ = -1;
    int pen_ = -1;  // attribute of the last SGR sent, -1 unknown
    char lineDrawing_[256] = {};  // per cell byte: the character in the line-drawing set, 0 none
    bool inLineDrawing_ = false;
};

}  // namespace platform
