// Turns the bytes a terminal sends for keys into the keyboard's (character,
// scan code) pairs. A pure function of the bytes: fed incrementally, with one
// call for "the escape wait passed" so a lone Esc can be told from the start
// of a sequence.
//
// Understood: CSI and SS3 cursor, editing and function keys with xterm
// modifier parameters, the Linux console's CSI [A-[E and its shifted function
// keys, rxvt's shifted and controlled forms, xterm's modifyOtherKeys
// (CSI 27;m;c~), the kitty keyboard protocol's CSI c;m u, Esc as an Alt
// prefix, control bytes and UTF-8 characters (to their code page 437 byte).
// A sequence that maps to no key is dropped whole; so are characters without
// a code page 437 byte. The byte 0x03 (and Ctrl-C reported as a sequence) is
// counted as a break request instead of delivered as a key, and 0x1A
// (Ctrl-Z, also as a sequence) as a request to suspend the program.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform {

// A sequence the terminal's description names for a key, consulted for
// sequences the decoder does not know by itself.
struct KeySequence {
    std::string bytes;
    KeyData key;
};

class KeyDecoder {
public:
    // How long the terminal may pause inside a sequence; after that a lone
    // Esc is the Esc key.
    static constexpr int EscapeWaitMilliseconds = 40;

    explicit KeyDecoder(std::vector<KeySequence> extra = {});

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

private:
    void Decode(bool timedOut);

    std::vector<KeySequence> extra_;
    std::string pending_;
    std::deque<KeyData> keys_;
    int breaks_ = 0;
    int suspends_ = 0;
};

// Decodes a whole byte string, with the escape wait passing at its end.
std::vector<KeyData> DecodeKeys(std::string_view bytes, int* breaks = nullptr);

}  // namespace platform
