// An in-memory twin of the platform for tests: a cell buffer that can be read
// back, a scripted keyboard, recorded tones, sleeps, title, cursor and break.
//
// Running out of keys: KbdCharIn with no scripted key left throws
// HeadlessOutOfKeys, and so do KbdWait and DosSleep when no key, idle step or
// break is left in the script (a test that ran out of keys ends at once
// instead of spinning). Script idle steps (PushIdle) to let a poll find
// nothing, or a wait end without a key (as its timeout or its extra
// descriptor would), before the next key.
//
// KbdFlushBuffer only discards keys pushed with PushTypeAhead (keys "typed
// before the program started"); scripted keys survive it, so a test can push
// its keys before it runs code that starts the toolkit.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cellbuffer.h"
#include "platform/platform.h"

namespace platform {

struct HeadlessOutOfKeys : std::runtime_error {
    HeadlessOutOfKeys() : std::runtime_error("headless keyboard: no scripted key left") {}
};

struct HeadlessTone {
    std::uint16_t frequency = 0;
    std::uint16_t milliseconds = 0;
    bool operator==(const HeadlessTone&) const = default;
};

class HeadlessBackend : public Backend {
public:
    // A screen of columns x rows cells, every cell (fillChar, fillAttr).
    explicit HeadlessBackend(std::uint8_t fillChar = 0x20, std::uint8_t fillAttr = 0x07, int columns = ScreenColumns,
                             int rows = ScreenRows);

    // Backend.
    std::uint16_t VioGetBuf() override;
    void VioReadCellStr(std::uint8_t* buffer, std::uint16_t& count, int row, int column) override;
    void VioWrtCellStr(const std::uint8_t* buffer, std::uint16_t count, int row, int column) override;
    void VioWrtNCell(const std::uint8_t cell[2], std::uint16_t times, int row, int column) override;
    void VioScrollUp(int top, int left, int bottom, int right, int lines, const std::uint8_t cell[2]) override;
    void VioGetCurPos(std::uint16_t& row, std::uint16_t& column) override;
    void VioSetCurPos(std::uint16_t row, std::uint16_t column) override;
    void VioSetCurType(std::uint8_t first, std::uint8_t last, bool visible) override;
    bool KbdPeek() override;
    KeyData KbdCharIn() override;
    void KbdFlushBuffer() override;
    bool KbdWait(int timeoutMs, int extraFd) override;
    void DosSleep(std::uint32_t milliseconds) override;
    void DosBeep(std::uint16_t frequency, std::uint16_t milliseconds) override;
    void SetTitle(std::string_view title) override;
    bool SetClipboard(std::string_view text) override;
    void Flush() override;
    bool TakeBreakRequest() override;

    // Screen (column, row from 0).
    int Columns() const { return screen_.Columns(); }
    int Rows() const { return screen_.Rows(); }
    std::uint8_t Char(int column, int row) const;
    std::uint8_t Attr(int column, int row) const;
    void SetCell(int column, int row, std::uint8_t ch, std::uint8_t attr);
    void Fill(std::uint8_t ch, std::uint8_t attr);
    // The characters of a row (all columns), or count of them from column.
    std::string RowText(int row) const;
    std::string Text(int column, int row, int count) const;
    // Every row's characters, one line each (for failure messages).
    std::string Dump() const;
    // The raw cell bytes (character, attribute, ...) of the whole screen.
    const std::vector<std::uint8_t>& Cells() const { return screen_.Bytes(); }

    // Keyboard script.
    void PushKey(KeyData key);
    // A KeyCode as the keyboard delivers it: low byte 0 -> (ch 0, scan high
    // byte), otherwise (ch low byte, scan 0).
    void PushKey(std::uint16_t code);
    void PushKeys(std::initializer_list<std::uint16_t> codes);
    // Each byte of the text as a typed character.
    void PushText(std::string_view text);
    // One poll, or one wait, that finds no key.
    void PushIdle(int polls = 1);
    // A break request raised when the script reaches this point.
    void PushBreak();
    // A key typed before the program started: discarded by KbdFlushBuffer.
    void PushTypeAhead(std::uint16_t code);
    // Keys left in the script.
    std::size_t PendingKeys() const;

    // Raises a break request now.
    void RaiseBreak() { breakPending_ = true; }
    bool BreakPending() const { return breakPending_; }

    // Recorded services.
    const std::vector<HeadlessTone>& tones() const { return tones_; }
    const std::vector<std::uint32_t>& sleeps() const { return sleeps_; }
    // The timeouts KbdWait was called with.
    const std::vector<int>& waits() const { return waits_; }
    const std::string& title() const { return title_; }
    // Every text handed to the clipboard, in order; a terminal without a
    // clipboard is played with SetClipboardSupported(false).
    const std::vector<std::string>& clipboard() const { return clipboard_; }
    void SetClipboardSupported(bool supported) { clipboardSupported_ = supported; }
    int flushes() const { return flushes_; }
    int keyboardFlushes() const { return keyboardFlushes_; }
    void ClearRecords();

    // Cursor.
    int CursorRow() const { return cursorRow_; }
    int CursorColumn() const { return cursorColumn_; }
    bool CursorVisible() const { return cursorVisible_; }
    std::uint8_t CursorFirst() const { return cursorFirst_; }
    std::uint8_t CursorLast() const { return cursorLast_; }

private:
    enum class Entry : std::uint8_t { Key, TypeAhead, Idle, Break };
    struct Scripted {
        Entry kind = Entry::Key;
        KeyData key{};
    };

    CellBuffer screen_;
    std::deque<Scripted> script_;
    std::vector<HeadlessTone> tones_;
    std::vector<std::uint32_t> sleeps_;
    std::vector<int> waits_;
    std::string title_;
    std::vector<std::string> clipboard_;
    bool clipboardSupported_ = true;
    int flushes_ = 0;
    int keyboardFlushes_ = 0;
    bool breakPending_ = false;
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    bool cursorVisible_ = true;
    std::uint8_t cursorFirst_ = 12;
    std::uint8_t cursorLast_ = 15;
};

// Installs a backend for the lifetime of the scope and puts the previous one back.
class ScopedBackend {
public:
    explicit ScopedBackend(Backend& backend) : previous_(Current()) { Install(&backend); }
    ~ScopedBackend() { Install(previous_); }
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;

private:
    Backend* previous_;
};

}  // namespace platform
