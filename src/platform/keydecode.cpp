#include "platform/keydecode.h"

#include <iconv.h>
#include <langinfo.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/cp437.h"
#include "platform/scancodes.h"

namespace platform {
namespace {

constexpr std::uint8_t Esc = 0x1B;

// Modifier bits as terminals report them (parameter - 1).
constexpr int ModShift = 1;
constexpr int ModAlt = 2;
constexpr int ModCtrl = 4;

using scan::Named;
using scan::Scans;
using enum scan::Named;

KeyData NamedKey(int named, int mods) {
    const Scans& s = scan::Of(static_cast<Named>(named));
    std::uint8_t code = s.plain;
    if (mods & ModAlt)
        code = s.alt;
    else if (mods & ModCtrl)
        code = s.ctrl;
    else if (mods & ModShift)
        code = s.shift;
    return KeyData{0, code};
}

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
    case 0x08:
    case 0x7F: return Key(0x08, scan::Backspace);
    case 0x09: return Key(0x09, scan::Tab);
    case 0x0A: return Key(0x0A, scan::Enter);
    case 0x0D: return Key(0x0D, scan::Enter);
    case 0x1B: return Key(0x1B, scan::Esc);
    case 0x1C: return Key(0x1C, scan::Backslash);
    case 0x1D: return Key(0x1D, scan::BracketRight);
    case 0x1E: return Key(0x1E, scan::Digit6);
    case 0x1F: return Key(0x1F, scan::Minus);
    default: break;
    }
    if (b < 0x1B) return Key(b, scan::Letters[b - 1]);
    return Key(b, 0);
}

// Alt with a letter, digit or one of Enter, Tab, Backspace, Esc.
Outcome AltOf(char32_t c) {
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c >= 'a' && c <= 'z') return Key(0, scan::Letters[c - 'a']);
    if (c >= '1' && c <= '9') return Key(0, static_cast<std::uint8_t>(scan::AltDigit1 + (c - '1')));
    if (c == '0') return Key(0, scan::AltDigit0);
    switch (c) {
    case 0x0D: return Key(0, scan::Enter);
    case 0x09: return Key(0, scan::AltTab);
    case 0x08:
    case 0x7F: return Key(0, scan::Backspace);
    case 0x1B: return Key(0, scan::Esc);
    default: return None();
    }
}

// A typed character (Unicode) to its code page 437 byte; the glyphs of the
// control bytes cannot be typed.
Outcome TypedCharacter(char32_t c) {
    int byte = UnicodeToCp437(c);
    if (byte >= 0x20) return Key(static_cast<std::uint8_t>(byte), 0);
    // A character the code page lacks; not controls, nor the private-use
    // code points some terminals report function keys with.
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    const bool privateUse = (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000;
    if (control || privateUse) return None();
    return Key(0, scan::NoGlyph);  // also one it has only as the glyph of a control byte
}

// A key reported by its Unicode code point with modifiers (kitty's CSI u,
// xterm's modifyOtherKeys).
Outcome CodePoint(long code, int mods) {
    if (code <= 0 || code > 0x10FFFF) return None();
    char32_t c = static_cast<char32_t>(code);
    switch (c) {
    case 13:
        if (mods & ModAlt) return AltOf(c);
        if (mods & ModCtrl) return Key(0x0A, scan::Enter);
        return Key(0x0D, scan::Enter);
    case 9:
        if (mods & ModAlt) return AltOf(c);
        if (mods & ModCtrl) return Key(0, scan::CtrlTab);
        if (mods & ModShift) return Key(0, scan::Tab);
        return Key(0x09, scan::Tab);
    case 27: return (mods & ModAlt) ? AltOf(c) : Key(0x1B, scan::Esc);
    case 8:
    case 127:
        if (mods & ModAlt) return AltOf(c);
        if (mods & ModCtrl) return Key(0x7F, scan::Backspace);
        return Key(0x08, scan::Backspace);
    default: break;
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
    case 1:
    case 7: return Key(NamedKey(Home, mods));
    case 2: return Key(NamedKey(Ins, mods));
    case 3: return Key(NamedKey(Del, mods));
    case 4:
    case 8: return Key(NamedKey(End, mods));
    case 5: return Key(NamedKey(PgUp, mods));
    case 6: return Key(NamedKey(PgDn, mods));
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return Key(NamedKey(F1 + static_cast<int>(n - 11), mods));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return Key(NamedKey(F1 + 5 + static_cast<int>(n - 17), mods));
    case 23:
    case 24: return Key(NamedKey(F1 + 10 + static_cast<int>(n - 23), mods));
    // Shift-F3 to Shift-F10 of the Linux console and rxvt (their Shift-F1
    // and Shift-F2 are 23~ and 24~, the same as F11 and F12).
    case 25:
    case 26: return Key(NamedKey(F1 + 2 + static_cast<int>(n - 25), mods | ModShift));
    case 28:
    case 29: return Key(NamedKey(F1 + 4 + static_cast<int>(n - 28), mods | ModShift));
    case 31:
    case 32:
    case 33:
    case 34: return Key(NamedKey(F1 + 6 + static_cast<int>(n - 31), mods | ModShift));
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
    case 'u': return CodePoint(p.At(0), mods);
    case 'Z': return Key(0, scan::Tab);
    case 'a': return Key(NamedKey(Up, ModShift));
    case 'b': return Key(NamedKey(Down, ModShift));
    case 'c': return Key(NamedKey(Right, ModShift));
    case 'd': return Key(NamedKey(Left, ModShift));
    default: return LetterFinalKey(final, mods);
    }
}

Outcome Ss3Key(const Params& p, char final) {
    // Old xterm modifier forms: SS3 1;5P or SS3 5P.
    int mods = p.values.size() >= 2 ? ModsOf(p.At(1)) : ModsOf(p.At(0));
    switch (final) {
    case 'M': return Key(0x0D, scan::Enter);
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
        for (const Scans& s : scan::NamedScans) {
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

Match NeedMore() {
    Match m;
    m.needMore = true;
    return m;
}
Match Consumed(std::size_t used, Outcome o = None()) {
    Match m;
    m.used = used;
    m.outcome = o;
    return m;
}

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
    Matcher(std::string_view s, bool timedOut, const std::vector<KeySequence>& extra,
            const TypedCharset* charset = nullptr)
        : s_(s), timedOut_(timedOut), extra_(extra), charset_(charset) {}

    Match Front() {
        auto b = static_cast<std::uint8_t>(s_[0]);
        if (b >= 0x80 && charset_ != nullptr && !charset_->utf8) {
            const char32_t c = charset_->high[b - 0x80];
            return Consumed(1, c == 0 ? None() : TypedCharacter(c));
        }
        if (b >= 0x80) return MatchUtf8(s_, timedOut_);
        if (b != Esc) return Consumed(1, SingleByte(b));
        if (Match m; Winner(0, m)) return m;
        if (s_.size() >= 2 && s_[1] == static_cast<char>(Esc)) {
            if (Match m; Winner(1, m)) {
                if (!m.needMore) m.outcome = WithAlt(m.outcome);
                return m;
            }
        }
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
    // A sequence of the description that wins, at offset start: the longest
    // that the bytes begin with, or more wanted while they begin one.
    bool Winner(std::size_t start, Match& m) const {
        const std::string_view s = s_.substr(start);
        const KeySequence* best = nullptr;
        for (const KeySequence& k : extra_) {
            if (!k.wins || k.bytes.empty()) continue;
            if (!timedOut_ && k.bytes.size() > s.size() && k.bytes.compare(0, s.size(), s) == 0) {
                m = NeedMore();
                return true;
            }
            if (s.substr(0, k.bytes.size()) == k.bytes && (best == nullptr || k.bytes.size() > best->bytes.size())) {
                best = &k;
            }
        }
        if (best == nullptr) return false;
        m = Consumed(start + best->bytes.size(), Key(best->key));
        return true;
    }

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
                if (!k.wins && k.bytes == bytes) {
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
    const TypedCharset* charset_;
};

}  // namespace

bool RemoteSession() {
    for (const char* name : {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

int EscapeWaitFor(bool remote) { return remote ? KeyDecoder::RemoteEscapeWait : KeyDecoder::LocalEscapeWait; }

const int KeyDecoder::EscapeWaitMilliseconds = EscapeWaitFor(RemoteSession());

TypedCharset TypedCharset::ForCodeset(const char* codeset) {
    TypedCharset set;
    if (codeset == nullptr || *codeset == '\0') return set;
    std::string name;
    for (const char* p = codeset; *p != '\0'; ++p) {
        if (*p != '-' && *p != '_') name += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    }
    if (name == "UTF8" || name == "ANSIX3.41968" || name == "ASCII" || name == "USASCII") return set;
    iconv_t cd = ::iconv_open("UTF-32LE", codeset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return set;  // unknown to iconv: UTF-8 as before
    set.utf8 = false;
    for (int b = 0x80; b < 0x100; ++b) {
        char in[1] = {static_cast<char>(b)};
        unsigned char out[8] = {};
        char* inPtr = in;
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0 &&
            outLeft == sizeof out - 4) {
            set.high[static_cast<std::size_t>(b - 0x80)] =
                static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<std::uint32_t>(out[3]) << 24);
        }
    }
    ::iconv_close(cd);
    return set;
}

TypedCharset TypedCharset::OfLocale() { return ForCodeset(::nl_langinfo(CODESET)); }

KeyDecoder::KeyDecoder(std::vector<KeySequence> extra, TypedCharset charset)
    : extra_(std::move(extra)), charset_(charset) {}

void KeyDecoder::Feed(std::uint8_t byte) {
    pending_ += static_cast<char>(byte);
    Decode(false);
}

void KeyDecoder::Feed(std::string_view bytes) {
    pending_ += bytes;
    Decode(false);
}

void KeyDecoder::TimeoutPassed() {
    // What waits now is an unfinished sequence (or a lone Esc): remember its
    // start, so the rest of it is known when it comes after all.
    if (!DropLateTail(true) && !pending_.empty() && pending_[0] == static_cast<char>(Esc)) {
        lateHead_ = pending_.substr(pending_.rfind(static_cast<char>(Esc)), 32);
    }
    Decode(true);
}

// Drops the bytes at the front of pending_ that finish the sequence the wait
// broke off. True while it may not be over (and bytes remain pending).
bool KeyDecoder::DropLateTail(bool timedOut) {
    if (lateHead_.empty() || pending_.empty()) return false;
    const std::string joined = lateHead_ + pending_;
    if (joined[1] == '[' || joined[1] == 'O') {
        Match m = Matcher(joined, timedOut, {}).Front();
        if (m.needMore) return true;
        if (m.used > lateHead_.size()) pending_.erase(0, m.used - lateHead_.size());
    }
    lateHead_.clear();
    return false;
}

void KeyDecoder::Decode(bool timedOut) {
    if (!timedOut && DropLateTail(false)) return;
    std::size_t offset = 0;
    while (offset < pending_.size()) {
        Matcher matcher(std::string_view(pending_).substr(offset), timedOut, extra_, &charset_);
        Match m = matcher.Front();
        if (m.needMore) break;
        offset += m.used;
        if (m.outcome.kind == Outcome::Key)
            keys_.push_back(m.outcome.key);
        else if (m.outcome.kind == Outcome::Break)
            ++breaks_;
        else if (m.outcome.kind == Outcome::Suspend)
            ++suspends_;
    }
    pending_.erase(0, offset);
}

KeyData KeyDecoder::TakeKey() {
    if (keys_.empty()) return KeyData{};
    KeyData k = keys_.front();
    keys_.pop_front();
    return k;
}

int KeyDecoder::TakeBreaks() { return std::exchange(breaks_, 0); }

int KeyDecoder::TakeSuspends() { return std::exchange(suspends_, 0); }

void KeyDecoder::Clear() {
    pending_.clear();
    lateHead_.clear();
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
