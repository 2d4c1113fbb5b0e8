/*
 * Runs a modal edit of one input field in the current window. EditLine sets the write position,
 * and a LineEdit takes its place, colours and width from the window at construction. Run then
 * loops over drawing, waiting for a key and passing it to a handler, until a handler sets done_.
 * Handlers only change the text, cursor and flags; Draw works out the scrolling from them.
 * Afterwards the field is painted once more in its resting colours.
 */
#include "tui/editor.h"

#include <algorithm>
#include <vector>

#include "platform/platform.h"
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

// One edit of one field: the text, the cursor and the scroll offset, the
// drawing of the field and one handler per key. A handler returns whether
// it acted (the field is then drawn again).
class LineEdit {
public:
    LineEdit(Window& window, const support::ShortString& initial, std::uint8_t maxLength, std::uint8_t displayWidth)
        : w_(window), sx_(window.column), sy_(window.row), field_(PaletteTable[PalField]),
          own_(PaletteTable[window.palette % PaletteCount]),
          marker_(static_cast<std::uint8_t>((own_[1] & 0xF0) | (field_[4] & 0x0F))), maxLength_(maxLength),
          initial_(initial), text_(initial) {
        const int width = displayWidth != 0 ? displayWidth : maxLength;
        // The cap leaves room for the marker cells on both sides: in a window of width 40 with the
        // field at column 10, at most 29 characters show. StartPos reads this width, so it is set
        // first.
        fieldWidth_ = std::max(std::min(width, w_.width - sx_ - 1), 1);
        pos_ = StartPos();
    }

    // Reads keys until Enter, or Esc with nothing changed; returns that key.
    KeyCode Run() {
        ShowCursorShape();
        bool redraw = true;
        for (;;) {
            if (redraw) Draw();
            const KeyCode key = WaitKey();
            const bool acted = Act(key);
            if (done_) return key;
            // The first key forces a redraw even when its handler did nothing, because the text
            // must lose its fresh colour. fresh_ is therefore read here before it is cleared.
            redraw = acted || fresh_;
            fresh_ = false;
        }
    }

    // The field as it stays after editing: the text from its start in the
    // window's value colour.
    void DrawFinal() const {
        // Scrolling is ignored here. When the text fits, the right marker cell is not written, as
        // the last Draw already left a blank in it.
        const int length = Length();
        const int shown = std::min(length, fieldWidth_);
        std::vector<Cell> cells;
        cells.push_back({0x20, marker_});
        for (int i = 0; i < shown; ++i) cells.push_back({At(i), own_[2]});
        if (length > fieldWidth_) {
            cells.push_back({0x10, marker_});
        } else {
            for (int i = shown; i < fieldWidth_; ++i) cells.push_back({own_[0], own_[1]});
        }
        WriteCells(cells);
    }

    const support::ShortString& Text() const { return text_; }

private:
    int Length() const { return static_cast<int>(text_.size()); }
    std::uint8_t At(int i) const { return static_cast<std::uint8_t>(text_[static_cast<std::size_t>(i)]); }
    // The cursor starts behind a text that fits, but at the front of a longer one, so that its
    // beginning shows.
    int StartPos() const { return Length() <= fieldWidth_ ? Length() : 0; }

    // Passes the cells as raw bytes, so Cell has to stay exactly two bytes, character then
    // attribute.
    void WriteCells(const std::vector<Cell>& cells) const {
        platform::VioWrtCellStr(reinterpret_cast<const std::uint8_t*>(cells.data()),
                                static_cast<std::uint16_t>(cells.size() * 2), w_.top + sy_, w_.left + sx_);
    }

    // Scrolls the field to the cursor, draws it and places the cursor.
    void Draw() {
        // Scrolls just far enough to keep the cursor inside: with width 10, position 10 moves the
        // offset from 0 to 1.
        if (pos_ - offset_ >= fieldWidth_) {
            offset_ = pos_ - fieldWidth_ + 1;
        } else if (pos_ < offset_ && offset_ > 0) {
            offset_ = pos_;
        }
        // Behind the last possible character the cursor may stand on the right marker cell, so the
        // field keeps showing a full width of text. With width and maximum both 10, offset 1 goes
        // back to 0. In a field wider than the maximum the offset would become -1, hence the
        // clamp.
        if (pos_ == maxLength_) --offset_;
        offset_ = std::max(offset_, 0);
        const int length = Length();
        const int shown = std::clamp(length - offset_, 0, fieldWidth_);

        std::vector<Cell> cells(static_cast<std::size_t>(fieldWidth_) + 2, Cell{field_[0], field_[5]});
        cells.front() = {static_cast<std::uint8_t>(offset_ > 0 ? 0x11 : 0x20), marker_};
        const std::uint8_t textAttr = fresh_ ? field_[2] : field_[1];
        for (int i = 0; i < shown; ++i) cells[static_cast<std::size_t>(i) + 1] = {At(offset_ + i), textAttr};
        cells.back() = {static_cast<std::uint8_t>(length - offset_ > fieldWidth_ ? 0x10 : 0x20), marker_};
        WriteCells(cells);
        w_.column = sx_ + 1 + pos_ - offset_;
        PlaceCursor();
    }

    bool Act(KeyCode key) {
        switch (key) {
        case KeyIns: return ToggleInsert();
        case KeyDel: return Delete();
        case KeyCtrlT: return CutRest();
        case KeyLeft: return Step(pos_ > 0, -1);
        case KeyRight: return Step(pos_ < Length(), +1);
        case KeyHome: return MoveTo(0);
        case KeyEnd: return MoveTo(Length());
        case KeyBackspace: return DeleteBefore();
        case KeyEsc: return Undo();
        case KeyEnter: return Finish();
        // Its low byte is 0, so without a case of its own it would be ignored below without a
        // beep.
        case KeyNoGlyph:  // typed, but the code page has no such character
            Beep();
            return false;
        // KeyNone also ends up here after an F1 key, so the field is drawn again once the help
        // handler is done.
        default:
            // Extended and control keys are ignored; the field is redrawn.
            if ((key & 0xFF) < 0x20) return true;
            return Type(static_cast<char>(key & 0xFF));
        }
    }

    bool ToggleInsert() {
        InsertMode = !InsertMode;
        ShowCursorShape();
        return false;
    }

    bool Delete() {
        // Del as the first key empties the whole field. An already empty field does not count as
        // changed, so Esc still ends the edit at once.
        if (fresh_) {
            const bool any = Length() > 0;
            changed_ = changed_ || any;
            text_.SetLength(0);
            pos_ = 0;
            return any;
        }
        if (pos_ >= Length()) return false;
        // Delete counts from 1, so pos_ + 1 is the character under the cursor and plain pos_ the
        // one before it. In "abc" with pos_ 1, Del removes "b" and Backspace removes "a".
        text_.Delete(static_cast<std::size_t>(pos_) + 1, 1);
        changed_ = true;
        return true;
    }

    bool CutRest() {
        if (pos_ >= Length()) return false;
        text_.SetLength(static_cast<std::size_t>(pos_));
        changed_ = true;
        return true;
    }

    bool Step(bool possible, int by) {
        if (!possible) return false;
        pos_ += by;
        return true;
    }

    bool MoveTo(int position) {
        pos_ = position;
        return true;
    }

    bool DeleteBefore() {
        if (pos_ <= 0) return false;
        text_.Delete(static_cast<std::size_t>(pos_), 1);
        --pos_;
        changed_ = true;
        return true;
    }

    // Esc: the initial text comes back; editing ends when nothing had changed.
    bool Undo() {
        text_ = initial_;
        w_.column = sx_;
        w_.row = sy_;
        // Needs the restored text, whose length decides the position.
        pos_ = StartPos();
        offset_ = 0;
        // Tested before the flag is cleared: after a change the first Esc restores and a second
        // one leaves. fresh_ stays false, so typing after a restore adds to the text instead of
        // replacing it.
        if (!changed_) done_ = true;
        changed_ = false;
        return true;
    }

    bool Finish() {
        done_ = true;
        return true;
    }

    // A typed character: it replaces a fresh text, and is taken while the
    // text has room (in overwrite mode also over an existing byte).
    bool Type(char c) {
        if (fresh_) {
            text_.SetLength(0);
            pos_ = 0;
        }
        const int length = Length();
        // A full text still accepts overwriting inside it. With maximum 3, "abc" and pos_ 1,
        // typing "x" gives "axc" in overwrite mode but beeps in insert mode.
        if (length >= maxLength_ && (InsertMode || pos_ >= maxLength_)) {
            Beep();
            return false;
        }
        if (InsertMode || pos_ == length) {
            text_.Insert(std::string_view(&c, 1), static_cast<std::size_t>(pos_) + 1);
        } else {
            text_[static_cast<std::size_t>(pos_)] = c;
        }
        ++pos_;
        changed_ = true;
        return true;
    }

    Window& w_;
    const int sx_;
    const int sy_;
    const Palette& field_;
    const Palette& own_;
    // Computed from field_ and own_, so it must stay declared after them: members are initialised
    // in declaration order.
    const std::uint8_t marker_;
    const int maxLength_;
    const support::ShortString initial_;
    support::ShortString text_;
    int fieldWidth_ = 1;
    // Index from 0 up to and including Length(), where the cursor stands behind the text.
    int pos_ = 0;
    int offset_ = 0;
    // True until the first key has been handled; that key may replace or clear the initial text as
    // a whole.
    bool fresh_ = true;
    bool changed_ = false;
    bool done_ = false;
};

}  // namespace

support::ShortString EditLine(int x, int y, const support::ShortString& initial, std::uint8_t maxLength,
                              std::uint8_t displayWidth, KeyCode* endKey) {
    // Set early, so that a call without an open window looks like a cancelled edit.
    if (endKey != nullptr) *endKey = KeyEsc;
    Window* w = CurrentWindow();
    if (w == nullptr) return initial;
    // Must come before the LineEdit, whose constructor reads the field's place from the window.
    SetWritePos(x, y);
    LineEdit edit(*w, initial, maxLength, displayWidth);
    const KeyCode key = edit.Run();
    if (endKey != nullptr) *endKey = key;
    SetCursorShape(255, 255);
    edit.DrawFinal();
    return edit.Text();
}

}  // namespace tui
