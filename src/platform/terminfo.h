// What the terminal's description (terminfo) says, read once and kept as
// plain values, so no curses header reaches the rest of the code.
#pragma once

#include <string>
#include <vector>

#include "platform/keydecode.h"

namespace platform {

struct TerminalInfo {
    int colours = 8;
    std::string enterAltScreen;    // smcup
    std::string leaveAltScreen;    // rmcup
    std::string cursorNormal;      // cnorm
    std::string cursorInvisible;   // civis
    std::string bellSequence;      // bel
    std::string lineDrawingPairs;  // acsc
    std::string lineDrawingStart;  // smacs
    std::string lineDrawingEnd;    // rmacs
    bool cursorStyles = false;     // Ss: DECSCUSR
    std::string cursorStyleReset;  // Se
    bool titles = false;           // tsl or XT
    std::vector<KeySequence> keys; // key sequences that start with ESC
};

// Reads the description of terminal type term. False, with a reason, when
// the type is unknown or its description cannot be read.
bool ReadTerminalInfo(const std::string& term, TerminalInfo& info, std::string& error);

}  // namespace platform
