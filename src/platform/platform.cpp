/*
 * Routes each free function to the single Backend held in a file-local pointer, so callers need
 * not know which screen or keyboard they drive. Without one, output calls are dropped and queries
 * answer with zero, false or an empty key, which lets code run before Install.
 */
#include "platform/platform.h"

namespace platform {
namespace {
// Not owned: nothing here deletes it, so a backend must be replaced or cleared with
// Install(nullptr) before it is destroyed.
Backend* installed = nullptr;
}  // namespace

void Install(Backend* backend) { installed = backend; }
Backend* Current() { return installed; }

std::uint16_t VioGetBuf() { return installed ? installed->VioGetBuf() : 0; }
// Zeroing count tells the caller that no bytes arrived; buffer itself stays untouched.
void VioReadCellStr(std::uint8_t* buffer, std::uint16_t& count, int row, int column) {
    if (installed)
        installed->VioReadCellStr(buffer, count, row, column);
    else
        count = 0;
}
void VioWrtCellStr(const std::uint8_t* buffer, std::uint16_t count, int row, int column) {
    if (installed) installed->VioWrtCellStr(buffer, count, row, column);
}
void VioWrtNCell(const std::uint8_t cell[2], std::uint16_t times, int row, int column) {
    if (installed) installed->VioWrtNCell(cell, times, row, column);
}
void VioScrollUp(int top, int left, int bottom, int right, int lines, const std::uint8_t cell[2]) {
    if (installed) installed->VioScrollUp(top, left, bottom, right, lines, cell);
}
// Both outputs are set on either path, so callers may pass uninitialised variables.
void VioGetCurPos(std::uint16_t& row, std::uint16_t& column) {
    if (installed)
        installed->VioGetCurPos(row, column);
    else
        row = column = 0;
}
void VioSetCurPos(std::uint16_t row, std::uint16_t column) {
    if (installed) installed->VioSetCurPos(row, column);
}
void VioSetCurType(std::uint8_t first, std::uint8_t last, bool visible) {
    if (installed) installed->VioSetCurType(first, last, visible);
}
bool KbdPeek() { return installed && installed->KbdPeek(); }
// Without a backend this returns ch 0, scan 0 at once instead of blocking.
KeyData KbdCharIn() { return installed ? installed->KbdCharIn() : KeyData{}; }
void KbdFlushBuffer() {
    if (installed) installed->KbdFlushBuffer();
}
// Without a backend even timeoutMs -1 returns false immediately, so a loop around it would spin.
bool KbdWait(int timeoutMs, int extraFd) { return installed && installed->KbdWait(timeoutMs, extraFd); }
void DosSleep(std::uint32_t milliseconds) {
    if (installed) installed->DosSleep(milliseconds);
}
void DosBeep(std::uint16_t frequency, std::uint16_t milliseconds) {
    if (installed) installed->DosBeep(frequency, milliseconds);
}
void SetTitle(std::string_view title) {
    if (installed) installed->SetTitle(title);
}
bool SetClipboard(std::string_view text) { return installed && installed->SetClipboard(text); }
void Flush() {
    if (installed) installed->Flush();
}
bool TakeBreakRequest() { return installed && installed->TakeBreakRequest(); }

}  // namespace platform
