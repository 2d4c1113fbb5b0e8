// Stand-ins for the host services the toolkit is written against: an 80 x 25
// cell screen that can be read back, a keyboard that delivers (character, scan
// code) pairs, sleep, tones, the break signal and the session title.
//
// Everything goes through one Backend. The terminal backend (terminal.h) shows
// the cells on a real terminal; the headless backend (headless.h) keeps them
// in memory for tests. Rows and columns count from 0 here.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr std::uint16_t ScreenLength = ScreenColumns * ScreenRows * 2;  // bytes of cells

// One key as the keyboard reports it: the character and the scan code.
// The toolkit's ReadKeyCode turns this into a KeyCode:
//   ch 0, or ch 0xE0 with scan != 0  -> scan * 256
//   otherwise                         -> ch
struct KeyData {
    std::uint8_t ch = 0;
    std::uint8_t scan = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Video. Byte counts are of cell runs (character, attribute, ...);
    // a run that reaches the end of a row goes on at the start of the next;
    // nothing is read or written past the last cell.
    virtual std::uint16_t VioGetBuf() = 0;  // length in bytes of the whole screen buffer
    virtual void VioReadCellStr(std::uint8_t* buffer, std::uint16_t& count, int row, int column) = 0;
    virtual void VioWrtCellStr(const std::uint8_t* buffer, std::uint16_t count, int row, int column) = 0;
    virtual void VioWrtNCell(const std::uint8_t cell[2], std::uint16_t times, int row, int column) = 0;
    // Moves the rectangle (inclusive bounds) up by lines, filling the freed rows with cell.
    virtual void VioScrollUp(int top, int left, int bottom, int right, int lines, const std::uint8_t cell[2]) = 0;
    virtual void VioGetCurPos(std::uint16_t& row, std::uint16_t& column) = 0;
    virtual void VioSetCurPos(std::uint16_t row, std::uint16_t column) = 0;
    // visible false hides the cursor; first/last are the scan lines of a cell (0-15):
    // the line editor uses 12/15 (underline, insert) and 1/15 (block, overwrite).
    virtual void VioSetCurType(std::uint8_t first, std::uint8_t last, bool visible) = 0;

    // Keyboard. KbdPeek never blocks; KbdCharIn blocks until a key is there.
    virtual bool KbdPeek() = 0;
    virtual KeyData KbdCharIn() = 0;
    virtual void KbdFlushBuffer() = 0;
    // Blocks until a key is waiting, a break request is pending, extraFd (when
    // >= 0) is readable, or timeoutMs (-1: no limit) has passed, keeping the
    // screen up to date meanwhile (a resize is redrawn at once). True when a
    // key is waiting.
    virtual bool KbdWait(int timeoutMs, int extraFd) = 0;

    // Base services.
    virtual void DosSleep(std::uint32_t milliseconds) = 0;
    virtual void DosBeep(std::uint16_t frequency, std::uint16_t milliseconds) = 0;
    virtual void SetTitle(std::string_view title) = 0;
    // Hands UTF-8 text to the terminal's clipboard. False, sending nothing,
    // where the terminal has no way to take it.
    virtual bool SetClipboard(std::string_view text) {
        (void)text;
        return false;
    }

    // Brings what the user sees up to date with the cell buffer (sends only what changed).
    // Called before blocking for input and before long work.
    virtual void Flush() = 0;

    // True once per break request (Ctrl-C, SIGINT, SIGTERM) since the last call.
    virtual bool TakeBreakRequest() = 0;
};

// The backend in use; none until one is installed.
void Install(Backend* backend);
Backend* Current();

// Shorthands that forward to Current(). Each does nothing when no backend is installed.
std::uint16_t VioGetBuf();
void VioReadCellStr(std::uint8_t* buffer, std::uint16_t& count, int row, int column);
void VioWrtCellStr(const std::uint8_t* buffer, std::uint16_t count, int row, int column);
void VioWrtNCell(const std::uint8_t cell[2], std::uint16_t times, int row, int column);
void VioScrollUp(int top, int left, int bottom, int right, int lines, const std::uint8_t cell[2]);
void VioGetCurPos(std::uint16_t& row, std::uint16_t& column);
void VioSetCurPos(std::uint16_t row, std::uint16_t column);
void VioSetCurType(std::uint8_t first, std::uint8_t last, bool visible);
bool KbdPeek();
KeyData KbdCharIn();
void KbdFlushBuffer();
bool KbdWait(int timeoutMs, int extraFd = -1);
void DosSleep(std::uint32_t milliseconds);
void DosBeep(std::uint16_t frequency, std::uint16_t milliseconds);
void SetTitle(std::string_view title);
bool SetClipboard(std::string_view text);  // false also without a backend
void Flush();
bool TakeBreakRequest();

}  // namespace platform
