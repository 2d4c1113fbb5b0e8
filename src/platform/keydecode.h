// Turns the bytes a terminal sends for keys into the keyboard's (character,
// scan code) pairs. A pure function of the bytes: fed incrementally, with one
// call for "the escape wait passed" so a lone Esc can be told from the start
// of a sequence.
//
// Understood: CSI and SS3 cursor, editing and function keys with xterm
// modifier parameters, the Linux console's CSI [A-[E and its shifted function
// keys, rxvt's shifted and controlled forms, xterm's modifyOtherKeys
// (CSI 27;m;c~), the kitty keyboard protocol's CSI c;m u, Esc as an Alt
// prefix, control bytes and typed characters in UTF-8 or a single-byte
// character set (to their code page 437 byte). A sequence that maps to no key
// is dropped whole; a character that code page 437 lacks comes as the key
// with scan code scan::NoGlyph (the line editor sounds its tone for it). The byte 0x03 (and Ctrl-C reported as a
// sequence) is counted as a break request instead of delivered as a key, and 0x1A (Ctrl-Z, also as a sequence) as a
// request to suspend the program.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform {

// A sequence the terminal's description names for a key. One that wins
// is taken before the decoder's own forms (the SS3 keys of vt100, whose
// F5-F10 would otherwise be keypad keys); the others only name sequences
// the decoder does not know by itself.
struct KeySequence {
    std::string bytes;
    KeyData key;
    bool wins = false;
};

// True when the session comes over the network (SSH_CONNECTION, SSH_CLIENT
// or SSH_TTY is set): a sequence may then arrive in pieces far apart.
bool RemoteSession();
// The escape wait for a local or a remote session.
int EscapeWaitFor(bool remote);

// How typed text arrives: as UTF-8, or one byte a character in a
// single-byte character set.
struct TypedCharset {
    bool utf8 = true;
    // Without UTF-8: the Unicode character of each byte from 0x80, 0 for a
    // byte that is none (undefined, or part of a multi-byte set's sequence).
    std::array<char32_t, 128> high{};

    // The set of that name (as nl_langinfo(CODESET) gives it). UTF-8 and
    // plain ASCII (which says nothing about the bytes from 0x80) read
    // UTF-8; another set is read by its own table.
    static TypedCharset ForCodeset(const char* codeset);
    // The set of the locale's LC_CTYPE as it is now.
    static TypedCharset OfLocale();
};

class KeyDecoder {
public:
    // How long the terminal may pause inside a sequence; after that a lone
    // Esc is the Esc key. 100 ms at a local terminal keeps Esc quick;
    // 500 ms for a remote session, where ssh over a slow link splits them.
    static constexpr int LocalEscapeWait = 100;
    static constexpr int RemoteEscapeWait = 500;
    // The wait of this session (RemoteSession, read once at start).
    static const int EscapeWaitMilliseconds;
    // After the wait resolved a lone Esc or a broken-off sequence, the rest
    // of that sequence may still come: bytes that continue it as a CSI or
    // SS3 sequence are dropped rather than taken as typed keys, until other
    // input comes or ForgetLateTail is called (the backend does so when
    // LateTailMilliseconds passed without input).
    static constexpr int LateTailMilliseconds = 1000;

    explicit KeyDecoder(std::vector<KeySequence> extra = {}, TypedCharset charset = {});

    void Feed(std::uint8_t byte);
    void Feed(std::string_view bytes);
    // Nothing more came within the escape wait: resolves what is pending
    // (a lone Esc becomes Esc, an unfinished sequence is dropped).
    void TimeoutPassed();
    // True while the bytes of an unfinished sequence wait for more.
    bool Incomplete() const { return !pending_.empty(); }

    bool HasKey() const { return !keys_.empty(); }
    KeyData TakeKey();
    // Break requests (Ctrl-C) seen since the last call.
    int TakeBreaks();
    // Suspend requests (Ctrl-Z) seen since the last call.
    int TakeSuspends();
    // Drops pending bytes and decoded keys (breaks stay counted).
    void Clear();
    // The rest of a sequence can no longer come.
    void ForgetLateTail() { lateHead_.clear(); }

private:
    void Decode(bool timedOut);
    bool DropLateTail(bool timedOut);

    std::vector<KeySequence> extra_;
    TypedCharset charset_;
    std::string pending_;
    std::string lateHead_;  // the start of a sequence the wait broke off
    std::deque<KeyData> keys_;
    int breaks_ = 0;
    int suspends_ = 0;
};

// Decodes a whole byte string, with the escape wait passing at its end.
std::vector<KeyData> DecodeKeys(std::string_view bytes, int* breaks = nullptr);

}  // namespace platform
