/*
 * Plays screen, keyboard and system services in memory. Drawing calls go to the cell buffer, while
 * sleeps, tones and waits are only noted down and take no time. Input comes from one queue in
 * which keys, idle steps and breaks stand in the order they were pushed; polling, waiting and
 * reading use it up from the front. A break that is reached there becomes a pending flag, which
 * stays set until TakeBreakRequest collects it.
 */
#include "platform/headless.h"

#include <algorithm>

namespace platform {

HeadlessBackend::HeadlessBackend(std::uint8_t fillChar, std::uint8_t fillAttr, int columns, int rows)
    : screen_(columns, rows, fillChar, fillAttr) {}

std::uint16_t HeadlessBackend::VioGetBuf() {
    // The size is held at 65535 to fit the return type; an 80 x 25 screen gives 4000.
    return static_cast<std::uint16_t>(std::min<std::size_t>(screen_.size(), 0xFFFF));
}

void HeadlessBackend::VioReadCellStr(std::uint8_t* buffer, std::uint16_t& count, int row, int column) {
    screen_.Read(buffer, count, row, column);
}

void HeadlessBackend::VioWrtCellStr(const std::uint8_t* buffer, std::uint16_t count, int row, int column) {
    screen_.Write(buffer, count, row, column);
}

void HeadlessBackend::VioWrtNCell(const std::uint8_t cell[2], std::uint16_t times, int row, int column) {
    screen_.WriteRepeated(cell, times, row, column);
}

void HeadlessBackend::VioScrollUp(int top, int left, int bottom, int right, int lines, const std::uint8_t cell[2]) {
    screen_.ScrollUp(top, left, bottom, right, lines, cell);
}

void HeadlessBackend::VioGetCurPos(std::uint16_t& row, std::uint16_t& column) {
    row = static_cast<std::uint16_t>(cursorRow_);
    column = static_cast<std::uint16_t>(cursorColumn_);
}

void HeadlessBackend::VioSetCurPos(std::uint16_t row, std::uint16_t column) {
    cursorRow_ = row;
    cursorColumn_ = column;
}

void HeadlessBackend::VioSetCurType(std::uint8_t first, std::uint8_t last, bool visible) {
    cursorFirst_ = first;
    cursorLast_ = last;
    cursorVisible_ = visible;
}

// A key stays in the queue for KbdCharIn to take, so repeated polls keep answering true. An idle
// step or a break is used up by the poll that meets it, and that poll answers false even if a key
// comes next.
bool HeadlessBackend::KbdPeek() {
    if (script_.empty()) return false;
    const Scripted front = script_.front();
    switch (front.kind) {
    case Entry::Key:
    case Entry::TypeAhead: return true;
    case Entry::Idle: script_.pop_front(); return false;
    case Entry::Break:
        script_.pop_front();
        breakPending_ = true;
        return false;
    }
    return false;
}

KeyData HeadlessBackend::KbdCharIn() {
    while (!script_.empty()) {
        // A copy, since the entry is removed before its key is returned.
        const Scripted front = script_.front();
        script_.pop_front();
        if (front.kind == Entry::Key || front.kind == Entry::TypeAhead) return front.key;
        // Reading does not stop at a break. With an idle step, a break and then 'a' queued, this
        // returns 'a' and leaves the break pending.
        if (front.kind == Entry::Break) breakPending_ = true;
    }
    throw HeadlessOutOfKeys();
}

void HeadlessBackend::KbdFlushBuffer() {
    ++keyboardFlushes_;
    // Typed-ahead keys go wherever they stand in the queue; the other entries keep their order.
    std::erase_if(script_, [](const Scripted& s) { return s.kind == Entry::TypeAhead; });
}

bool HeadlessBackend::KbdWait(int timeoutMs, int /*extraFd*/) {
    // Noted before the check below, so a wait that throws is recorded too.
    waits_.push_back(timeoutMs);
    // A pending break counts as something to wake up for, so the caller still gets the chance to
    // collect it with an empty script.
    if (script_.empty() && !breakPending_) throw HeadlessOutOfKeys();
    // A key or a break ends the wait; so does an idle step, which stands for
    // the timeout or the extra descriptor.
    return KbdPeek();
}

void HeadlessBackend::DosSleep(std::uint32_t milliseconds) {
    sleeps_.push_back(milliseconds);
    // Sleeping uses up no script entry; it only checks that something is left to go on with.
    if (script_.empty() && !breakPending_) throw HeadlessOutOfKeys();
}

void HeadlessBackend::DosBeep(std::uint16_t frequency, std::uint16_t milliseconds) {
    tones_.push_back({frequency, milliseconds});
}

void HeadlessBackend::SetTitle(std::string_view title) { title_ = std::string(title); }

bool HeadlessBackend::SetClipboard(std::string_view text) {
    if (!clipboardSupported_) return false;
    clipboard_.emplace_back(text);
    return true;
}

void HeadlessBackend::Flush() { ++flushes_; }

// Reading clears the flag, and breaks raised before the call merge into one.
bool HeadlessBackend::TakeBreakRequest() {
    const bool pending = breakPending_;
    breakPending_ = false;
    return pending;
}

std::uint8_t HeadlessBackend::Char(int column, int row) const {
    // The cell buffer's own Char does no bounds check, so a position outside the screen is caught
    // here and reads as 0.
    return screen_.Inside(column, row) ? screen_.Char(column, row) : 0;
}

std::uint8_t HeadlessBackend::Attr(int column, int row) const {
    return screen_.Inside(column, row) ? screen_.Attr(column, row) : 0;
}

void HeadlessBackend::SetCell(int column, int row, std::uint8_t ch, std::uint8_t attr) {
    screen_.Set(column, row, ch, attr);
}

void HeadlessBackend::Fill(std::uint8_t ch, std::uint8_t attr) { screen_.Fill(ch, attr); }

std::string HeadlessBackend::RowText(int row) const { return Text(0, row, screen_.Columns()); }

std::string HeadlessBackend::Text(int column, int row, int count) const {
    std::string text;
    // Columns off either side are left out, so column -2 with count 5 gives columns 0 to 2. A row
    // off the screen is not left out: its characters come back as zero bytes.
    for (int c = column; c < column + count && c < screen_.Columns(); ++c) {
        if (c >= 0) text.push_back(static_cast<char>(Char(c, row)));
    }
    return text;
}

std::string HeadlessBackend::Dump() const {
    std::string text;
    for (int row = 0; row < screen_.Rows(); ++row) {
        text += RowText(row);
        text.push_back('\n');
    }
    return text;
}

void HeadlessBackend::PushKey(KeyData key) { script_.push_back({Entry::Key, key}); }

void HeadlessBackend::PushKey(std::uint16_t code) {
    KeyData key;
    // 0x3B00 becomes ch 0 with scan 0x3B, while 0x1C0D becomes ch 0x0D and its high byte is
    // dropped.
    if ((code & 0xFF) == 0) {
        key.ch = 0;
        key.scan = static_cast<std::uint8_t>(code >> 8);
    } else {
        key.ch = static_cast<std::uint8_t>(code & 0xFF);
        key.scan = 0;
    }
    PushKey(key);
}

void HeadlessBackend::PushKeys(std::initializer_list<std::uint16_t> codes) {
    for (std::uint16_t code : codes) PushKey(code);
}

void HeadlessBackend::PushText(std::string_view text) {
    for (char c : text) PushKey(KeyData{static_cast<std::uint8_t>(c), 0});
}

void HeadlessBackend::PushIdle(int polls) {
    for (int i = 0; i < polls; ++i) script_.push_back({Entry::Idle, {}});
}

void HeadlessBackend::PushBreak() { script_.push_back({Entry::Break, {}}); }

void HeadlessBackend::PushTypeAhead(std::uint16_t code) {
    PushKey(code);
    // Relies on PushKey having added exactly one entry at the back.
    script_.back().kind = Entry::TypeAhead;
}

std::size_t HeadlessBackend::PendingKeys() const {
    return static_cast<std::size_t>(std::count_if(script_.begin(), script_.end(), [](const Scripted& s) {
        return s.kind == Entry::Key || s.kind == Entry::TypeAhead;
    }));
}

// The title, clipboard texts, cursor, script and pending break are kept.
void HeadlessBackend::ClearRecords() {
    tones_.clear();
    sleeps_.clear();
    waits_.clear();
    flushes_ = 0;
    keyboardFlushes_ = 0;
}

}  // namespace platform
