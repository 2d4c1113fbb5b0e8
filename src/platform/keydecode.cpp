#include "platform/keydecode.h"

#include <array>
#include <optional>
#include <utility>

#include "platform/cp437.h"

namespace platform {
namespace {

constexpr std::uint8_t Esc = 0x1B;

// Modifier bits as terminals report them (parameter - 1).
constexpr int ModShift = 1;
constexpr int ModAlt = 2;
constexpr int ModCtrl = 4;

// The cursor, editing and function keys with their scan codes plain, with
// Shift, with Ctrl and with Alt.
enum Named : int { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, F1 };
struct Scans {
    std::uint8_t plain, shift, ctrl, alt;
};
constexpr std::array<Scans, 22> NamedScans = {{
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x53, 0x93, 0xA3},  // Del
    {0x3B, 0x54, 0x5E, 0x68},  // F1
    {0x3C, 0x55, 0x5F, 0x69},
    {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C},
    {0x40, 0x59, 0x63, 0x6D},  // F6
    {0x41, 0x5A, 0x64, 0x6E},
    {0x42, 0x5B, 0x65, 0x6F},
    {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71},  // F10
    {0x85, 0x87, 0x89, 0x8B},  // F11
    {0x86, 0x88, 0x8A, 0x8C},  // F12
}};

KeyData NamedKey(int named, int mods) {
    const Scans& s = NamedScans[static_cast<std::size_t>(named)];
    std::uint8_t scan = s.plain;
    if (mods & ModAlt) scan = s.alt;
    else if (mods & ModCtrl) scan = s.ctrl;
    else if (mods & ModShift) scan = s.shift;
    return KeyData{0, scan};
}

// Scan codes of the letters a-z.
constexpr std::array<std::uint8_t, 26> LetterScans = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// A decoded result: a key, a break request, or nothing (dropped).
struct Outcome {
    enum Kind { Nothing, Key, Break, Suspend } kind = Nothing;
    KeyData key{};
};
Outcome None() { return {}; }
Outcome Key(KeyData key) { return {Outcome::Key, key}; }
Outcome Key(std::uint8_t ch, std::uint8_t scan) { return {Outcome::Key, KeyData{ch, scan}}; }
Outcome BreakRequest() { return {Outcome::Break, {}}; }
Outcome SuspendRequest() { return {Outcome::Suspend, {}}; }

// A control byte or printable ASCII byte typed on its own.
Outcome SingleByte(std::uint8_t b) {
    switch (b) {
        case 0x00: return None();
        case 0x03: return BreakRequest();
        case 0x1A: return SuspendRequest();
        case 0x08: case 0x7F: return Key(0x08, 0x0E);
        case 0x09: return Key(0x09, 0x0F);
        case 0x0A: return Key(0x0A, 0x1C);
        case 0x0D: return Key(0x0D, 0x1C);
        case 0x1B: return Key(0x1B, 0x01);
        case 0x1C: return Key(0x1C, 0x2B);
        case 0x1D: return Key(0x1D, 0x1B);
        case 0x1E: return Key(0x1E, 0x07);
        case 0x1F: return Key(0x1F, 0x0C);
        default: break;
    }
    if (b < 0x1B) return Key(b, LetterScans[b - 1]);
    return Key(b, 0);
}

// Alt with a letter, digit or one of Enter, Tab, Backspace, Esc.
Outcome AltOf(char32_t c) {
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c >= 'a' && c <= 'z') return Key(0, LetterScans[c - 'a']);
    if (c >= '1' && c <= '9') return Key(0, static_cast<std::uint8_t>(0x78 + (c - '1')));
    if (c == '0') return Key(0, 0x81);
    switch (c) {
        case 0x0D: return Key(0, 0x1C);
        case 0x09: return Key(0, 0xA5);
        case 0x08: case 0x7F: return Key(0, 0x0E);
        case 0x1B: return Key(0, 0x01);
        default: return None();
    }
}

// A typed character (Unicode) to its code page 437 byte; control glyphs are
// not typed characters.
Outcome TypedCharacter(char32_t c) {
    int byte = UnicodeToCp437(c);
    if (byte < 0x20) return None();
    return Key(static_cast<std::uint8_t>(byte), 0);
}

// A key reported by its Unicode code point with modifiers (kitty's CSI u,
// xterm's modifyOtherKeys).
Outcome CodePoint(long code, int mods) {
    if (code <= 0 || code > 0x10FFFF) return None();
    char32_t c = static_cast<char32_t>(code);
    switch (c) {
        case 13:
            if (mods & ModAlt) return AltOf(c);
            if (mods & ModCtrl) return Key(0x0A, 0x1C);
            return Key(0x0D, 0x1C);
        case 9:
            if (mods & ModAlt) return AltOf(c);
            if (mods & ModCtrl) return Key(0, 0x94);
            if (mods & ModShift) return Key(0, 0x0F);
            return Key(0x09, 0x0F);
        case 27:
            return (mods & ModAlt) ? AltOf(c) : Key(0x1B, 0x01);
        case 8: case 127:
            if (mods & ModAlt) return AltOf(c);
            if (mods & ModCtrl) return Key(0x7F, 0x0E);
            return Key(0x08, 0x0E);
        default:
            break;
    }
    if (mods & ModAlt) return AltOf(c);
    if (mods & ModCtrl) {
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        if (c >= 'a' && c <= 'z') return SingleByte(static_cast<std::uint8_t>(c - 'a' + 1));
        return None();
    }
    if ((mods & ModShift) && c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c < 0x20 || c == 0x7F) return None();
    return TypedCharacter(c);
}

// The parameters of a control sequence: the first sub-parameter of each;
// missing ones are -1.
struct Params {
    std::vector<long> values;
    bool privateMarker = false;
    bool digitsOnly = true;
    long At(std::size_t i, long missing = -1) const {
        return i < values.size() && values[i] >= 0 ? values[i] : missing;
    }
};

Params ParseParams(std::string_view text) {
    Params p;
    if (!text.empty() && (text[0] == '<' || text[0] == '=' || text[0] == '>' || text[0] == '?')) {
        p.privateMarker = true;
    }
    long current = -1;
    bool inSub = false;
    for (char ch : text) {
        if (ch < '0' || ch > '9') p.digitsOnly = false;
        if (ch >= '0' && ch <= '9') {
            if (inSub) continue;
            if (current < 0) current = 0;
            if (current < 100000000) current = current * 10 + (ch - '0');
        } else if (ch == ';') {
            p.values.push_back(current);
            current = -1;
            inSub = false;
        } else if (ch == ':') {
            inSub = true;
        }
    }
    p.values.push_back(current);
    return p;
}

int ModsOf(long parameter) {
    if (parameter < 2) return 0;
    return static_cast<int>((parameter - 1) & (ModShift | ModAlt | ModCtrl));
}

// CSI n ~ (and rxvt's n $ / n ^ / n @) keys by number.
Outcome TildeKey(long n, int mods) {
    switch (n) {
        case 1: case 7: return Key(NamedKey(Home, mods));
        case 2: return Key(NamedKey(Ins, mods));
        case 3: return Key(NamedKey(Del, mods));
        case 4: case 8: return Key(NamedKey(End, mods));
        case 5: return Key(NamedKey(PgUp, mods));
        case 6: return Key(NamedKey(PgDn, mods));
        case 11: case 12: case 13: case 14: case 15:
            return Key(NamedKey(F1 + static_cast<int>(n - 11), mods));
        case 17: case 18: case 19: case 20: case 21:
            return Key(NamedKey(F1 + 5 + static_cast<int>(n - 17), mods));
        case 23: case 24:
            return Key(NamedKey(F1 + 10 + static_cast<int>(n - 23), mods));
        // Shift-F3 to Shift-F10 of the Linux console and rxvt (their Shift-F1
        // and Shift-F2 are 23~ and 24~, the same as F11 and F12).
        case 25: case 26: return Key(NamedKey(F1 + 2 + static_cast<int>(n - 25), mods | ModShift));
        case 28: case 29: return Key(NamedKey(F1 + 4 + static_cast<int>(n - 28), mods | ModShift));
        case 31: case 32: case 33: case 34:
            return Key(NamedKey(F1 + 6 + static_cast<int>(n - 31), mods | ModShift));
        default: return None();
    }
}

Outcome LetterFinalKey(char final, int mods) {
    switch (final) {
        case 'A': return Key(NamedKey(Up, mods));
        case 'B': return Key(NamedKey(Down, mods));
        case 'C': return Key(NamedKey(Right, mods));
        case 'D': return Key(NamedKey(Left, mods));
        case 'H': return Key(NamedKey(Home, mods));
        case 'F': return Key(NamedKey(End, mods));
        case 'P': return Key(NamedKey(F1, mods));
        case 'Q': return Key(NamedKey(F1 + 1, mods));
        case 'R': return Key(NamedKey(F1 + 2, mods));
        case 'S': return Key(NamedKey(F1 + 3, mods));
        default: return None();
    }
}

Outcome CsiKey(const Params& p, std::string_view intermediates, char final) {
    if (p.privateMarker) return None();
    if (final == '$' || final == '^' || final == '@') {
        // rxvt: n$ shifted, n^ with Ctrl, n@ with Ctrl and Shift.
        int mods = final == '$' ? ModShift : final == '^' ? ModCtrl : (ModCtrl | ModShift);
        return TildeKey(p.At(0), mods);
    }
    if (!intermediates.empty()) return None();
    int mods = ModsOf(p.At(1));
    switch (final) {
        case '~':
            if (p.At(0) == 27) return CodePoint(p.At(2), ModsOf(p.At(1)));
            return TildeKey(p.At(0), mods);
        case 'u':
            return CodePoint(p.At(0), mods);
        case 'Z':
            return Key(0, 0x0F);
        case 'a': return Key(NamedKey(Up, ModShift));
        case 'b': return Key(NamedKey(Down, ModShift));
        case 'c': return Key(NamedKey(Right, ModShift));
        case 'd': return Key(NamedKey(Left, ModShift));
        default:
            return LetterFinalKey(final, mods);
    }
}

Outcome Ss3Key(const Params& p, char final) {
    // Old xterm modifier forms: SS3 1;5P or SS3 5P.
    int mods = p.values.size() >= 2 ? ModsOf(p.At(1)) : ModsOf(p.At(0));
    switch (final) {
        case 'M': return Key(0x0D, 0x1C);
        case 'a': return Key(NamedKey(Up, ModCtrl));
        case 'b': return Key(NamedKey(Down, ModCtrl));
        case 'c': return Key(NamedKey(Right, ModCtrl));
        case 'd': return Key(NamedKey(Left, ModCtrl));
        case 'X': return Key('=', 0);
        default: break;
    }
    if (final >= 'j' && final <= 'y') {
        static constexpr char Keypad[] = "*+,-./0123456789";
        return Key(static_cast<std::uint8_t>(Keypad[final - 'j']), 0);
    }
    return LetterFinalKey(final, mods);
}

Outcome WithAlt(Outcome o) {
    if (o.kind != Outcome::Key) return o;
    KeyData k = o.key;
    if (k.ch == 0) {
        // Extended keys: find the plain scan code and take its Alt form.
        for (const Scans& s : NamedScans) {
            if (k.scan == s.plain || k.scan == s.shift || k.scan == s.ctrl) return Key(0, s.alt);
        }
        return o;
    }
    return AltOf(k.ch);
}

// The result of matching the front of the pending bytes.
struct Match {
    bool needMore = false;
    std::size_t used = 0;
    Outcome outcome{};
};

Match NeedMore() { Match m; m.needMore = true; return m; }
Match Consumed(std::size_t used, Outcome o = None()) { Match m; m.used = used; m.outcome = o; return m; }

// Length of a UTF-8 sequence from its lead byte, 0 for a byte that cannot lead.
std::size_t Utf8Length(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

Match MatchUtf8(std::string_view s, bool timedOut) {
    auto lead = static_cast<std::uint8_t>(s[0]);
    std::size_t n = Utf8Length(lead);
    if (n == 0) return Consumed(1);
    char32_t c = lead & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if (i >= s.size()) return timedOut ? Consumed(s.size()) : NeedMore();
        auto b = static_cast<std::uint8_t>(s[i]);
        if ((b & 0xC0) != 0x80) return Consumed(i);  // broken: the next byte starts afresh
        c = (c << 6) | (b & 0x3F);
    }
    static constexpr char32_t Minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < Minimum[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return Consumed(n);
    return Consumed(n, TypedCharacter(c));
}

class Matcher {
public:
    Matcher(std::string_view s, bool timedOut, const std::vector<KeySequence>& extra)
        : s_(s), timedOut_(timedOut), extra_(extra) {}

    Match Front() {
        auto b = static_cast<std::uint8_t>(s_[0]);
        if (b >= 0x80) return MatchUtf8(s_, timedOut_);
        if (b != Esc) return Consumed(1, SingleByte(b));
        if (s_.size() < 2) return timedOut_ ? Consumed(1, SingleByte(Esc)) : NeedMore();
        auto next = static_cast<std::uint8_t>(s_[1]);
        if (next == '[' || next == 'O') return Sequence(0);
        if (next == Esc) {
            // Esc Esc: either Alt with a sequence, or two Esc keys.
            if (s_.size() < 3) return timedOut_ ? Consumed(1, SingleByte(Esc)) : NeedMore();
            if (s_[2] == '[' || s_[2] == 'O') {
                Match inner = Sequence(1);
                if (!inner.needMore) inner.outcome = WithAlt(inner.outcome);
                return inner;
            }
            return Consumed(1, SingleByte(Esc));
        }
        if (next < 0x20 && next != 0x0D && next != 0x09 && next != 0x08) {
            return Consumed(1, SingleByte(Esc));
        }
        if (next >= 0x80) return Consumed(1);  // Alt with a non-ASCII character: just the character
        return Consumed(2, AltOf(next));
    }

private:
    // A CSI or SS3 sequence whose ESC is at offset start.
    Match Sequence(std::size_t start) {
        const bool csi = s_[start + 1] == '[';
        std::size_t i = start + 2;
        if (i >= s_.size()) {
            if (!timedOut_) return NeedMore();
            // Esc and '[' or 'O' typed quickly: Alt with that character.
            return Consumed(i, AltOf(static_cast<char32_t>(s_[start + 1])));
        }
        if (csi && s_[i] == '[') {
            // The Linux console's F1-F5: CSI [A to CSI [E.
            if (i + 1 >= s_.size()) return timedOut_ ? Consumed(s_.size()) : NeedMore();
            char final = s_[i + 1];
            if (final >= 'A' && final <= 'E') return Consumed(i + 2, Key(NamedKey(F1 + (final - 'A'), 0)));
            return Finish(start, i + 2, None());
        }
        std::size_t paramStart = i;
        while (i < s_.size() && s_[i] >= 0x30 && s_[i] <= 0x3F) ++i;
        std::size_t interStart = i;
        while (i < s_.size() && s_[i] >= 0x20 && s_[i] <= 0x2F) {
            // rxvt ends shifted keys with '$' after plain digits.
            if (csi && s_[i] == '$' && i > paramStart && interStart == i) {
                Params p = ParseParams(s_.substr(paramStart, interStart - paramStart));
                if (p.digitsOnly) return Finish(start, i + 1, CsiKey(p, {}, '$'));
            }
            ++i;
        }
        if (i >= s_.size()) return timedOut_ ? Consumed(s_.size()) : NeedMore();
        auto final = static_cast<std::uint8_t>(s_[i]);
        if (final < 0x40 || final > 0x7E) {
            // Broken off by a byte that cannot be part of it: drop what came so far.
            return Consumed(i);
        }
        Params p = ParseParams(s_.substr(paramStart, interStart - paramStart));
        std::string_view inter = s_.substr(interStart, i - interStart);
        Outcome o = csi ? CsiKey(p, inter, static_cast<char>(final))
                        : (inter.empty() ? Ss3Key(p, static_cast<char>(final)) : None());
        return Finish(start, i + 1, o);
    }

    // A complete sequence from start to end: an unknown one may still be named
    // by the terminal's description.
    Match Finish(std::size_t start, std::size_t end, Outcome o) {
        if (o.kind == Outcome::Nothing) {
            std::string_view bytes = s_.substr(start, end - start);
            for (const KeySequence& k : extra_) {
                if (k.bytes == bytes) {
                    o = Key(k.key);
                    break;
                }
            }
        }
        return Consumed(end, o);
    }

    std::string_view s_;
    bool timedOut_;
    const std::vector<KeySequence>& extra_;
};

}  // namespace

KeyDecoder::KeyDecoder(std::vector<KeySequence> extra) : extra_(std::move(extra)) {}

void KeyDecoder::Feed(std::uint8_t byte) {
    pending_ += static_cast<char>(byte);
    Decode(false);
}

void KeyDecoder::Feed(std::string_view bytes) {
    pending_ += bytes;
    Decode(false);
}

void KeyDecoder::TimeoutPassed() { Decode(true); }

void KeyDecoder::Decode(bool timedOut) {
    std::size_t offset = 0;
    while (offset < pending_.size()) {
        Matcher matcher(std::string_view(pending_).substr(offset), timedOut, extra_);
        Match m = matcher.Front();
        if (m.needMore) break;
        offset += m.used;
        if (m.outcome.kind == Outcome::Key) keys_.push_back(m.outcome.key);
        else if (m.outcome.kind == Outcome::Break) ++breaks_;
        else if (m.outcome.kind == Outcome::Suspend) ++suspends_;
    }
    pending_.erase(0, offset);
}

KeyData KeyDecoder::TakeKey() {
    if (keys_.empty()) return KeyData{};
    KeyData k = keys_.front();
    keys_.pop_front();
    return k;
}

int KeyDecoder::TakeBreaks() {
    return std::exchange(breaks_, 0);
}

int KeyDecoder::TakeSuspends() {
    return std::exchange(suspends_, 0);
}

void KeyDecoder::Clear() {
    pending_.clear();
    keys_.clear();
}

std::vector<KeyData> DecodeKeys(std::string_view bytes, int* breaks) {
    KeyDecoder decoder;
    decoder.Feed(bytes);
    decoder.TimeoutPassed();
    std::vector<KeyData> keys;
    while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
    if (breaks != nullptr) *breaks = decoder.TakeBreaks();
    return keys;
}

}  // namespace platform
