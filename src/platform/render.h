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

// How a PC attribute shows on a terminal: its colours, or on a terminal
// without colours the video attributes that stand in for them.
struct AttributeLook {
    int fg = -1;  // ANSI colour 0-15, -1 none
    int bg = -1;
    bool bold = false;
    bool dim = false;
    bool underline = false;
    bool reverse = false;
};

// The video attributes a terminal without colours has.
struct MonoAttributes {
    bool bold = true;
    bool dim = true;
    bool underline = true;
    bool reverse = true;
};

// The one mapping of PC attributes. 16 colours or more: both colours as
// they are. 8: a bright foreground as bold, the background without its
// bright bit. Fewer: the screen's dark paper (black or blue background)
// shows as normal video and every other background as reverse video; on
// either, a bright foreground is bold, dark grey dim, black and light grey
// plain, and the other dark colours (light grey too on light paper)
// underlined. So the highlight bar, the
// text, the frames and the status line each keep a look of their own.
// What the terminal lacks is left out.
AttributeLook LookOf(std::uint8_t attr, int colours, MonoAttributes has = {});

// The SGR sequence (starting with a reset) of LookOf(attr, colours): 16 or
// more colours use the bright colours 90-97 / 100-107.
std::string AttributeSgr(std::uint8_t attr, int colours);

struct PaintOptions {
    bool utf8 = true;   // glyphs as UTF-8; otherwise stand-ins
    int colours = 256;  // as the terminal's description says
    // Without UTF-8: the terminal's line-drawing set as its description
    // gives it (acsc pairs, the sequences that switch to it and back). Box,
    // shade and a few other glyphs are drawn with it where the set has a
    // printable character for them; everything else gets ASCII stand-ins.
    std::string lineDrawingPairs;
    std::string lineDrawingStart;
    std::string lineDrawingEnd;
    // The terminal description's own strings: a cursor move to every cell
    // of the 80 x 25 screen row by row, the attribute strings of all 256
    // attributes (see LookOf), clearing the screen and ending all
    // attributes. Without a description (described false) empty ones stand
    // for the ANSI sequences; with one, an empty string is a capability the
    // terminal lacks, and nothing is sent for it.
    bool described = false;
    std::vector<std::string> cursorMoves;
    std::vector<std::string> attributes;
    std::string clearScreen;
    std::string exitAttributes;
    // The terminal wraps (and at the bottom scrolls) as soon as the last
    // column is written: the bottom-right cell is left alone.
    bool keepOffLastCell = false;
};

// The painter's options for a terminal of that description, with UTF-8
// output or without (then its line-drawing set).
PaintOptions PaintOptionsFor(const TerminalInfo& info, bool utf8);

// Keeps what the terminal shows and produces the output that brings it up to
// date with a cell buffer. The terminal must not wrap at the right margin
// (the backend turns autowrap off where it can), so the bottom-right cell is
// safe; where it cannot, keepOffLastCell leaves that cell out.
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

    // The notice: two fixed lines and the size the terminal has now.
    static constexpr const char* NoticeText = "Please enlarge the terminal to 80 x 25";
    static constexpr const char* WayOutText = "or press Esc to end the program";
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
    int pen_ = -1;                // attribute of the last SGR sent, -1 unknown
    char lineDrawing_[256] = {};  // per cell byte: the character in the line-drawing set, 0 none
    bool inLineDrawing_ = false;
};

}  // namespace platform
