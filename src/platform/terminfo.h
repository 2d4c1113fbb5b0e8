// What the terminal's description (terminfo) says, read once and kept as
// plain values, so no curses header reaches the rest of the code.
//
// Every output string is kept ready to send, also from a signal handler:
// parameters filled in and the padding such as $<5> taken out (terminals
// and emulators of today need no delays, and the library's writer would
// send them as NUL bytes). An empty string: the terminal has no such
// capability, and nothing stands in for it.
#pragma once

#include <string>
#include <vector>

#include "platform/keydecode.h"

namespace platform {

struct TerminalInfo {
    int colours = 8;
    std::string enterAltScreen;     // smcup
    std::string leaveAltScreen;     // rmcup
    std::string cursorNormal;       // cnorm
    std::string cursorInvisible;    // civis
    std::string bellSequence;       // bel
    std::string lineDrawingPairs;   // acsc (a table, not output)
    std::string lineDrawingStart;   // smacs
    std::string lineDrawingEnd;     // rmacs
    std::string lineDrawingEnable;  // enacs
    std::string clearScreen;        // clear
    std::string exitAttributes;     // sgr0
    std::string autoMarginsOn;      // smam
    std::string autoMarginsOff;     // rmam
    bool cursorStyles = false;      // Ss: DECSCUSR
    std::string cursorBlock;        // Ss with 2
    std::string cursorUnderline;    // Ss with 4
    std::string cursorStyleReset;   // Se
    bool titles = false;            // tsl or XT
    std::string clipboardSet;       // Ms, unexpanded (clipboard.h fills it in)
    // am without xenl: writing the last column wraps at once, so the
    // bottom-right cell would scroll the screen unless rmam turns it off.
    bool wrapsAtLastColumn = false;
    // cup for every cell of the 80 x 25 screen, row by row; empty when the
    // description has no cup.
    std::vector<std::string> cursorMoves;
    // For every PC attribute: sgr0 and then the colours (setaf, setab) or,
    // on a terminal without colours, the video attributes that stand in for
    // them (see LookOf); empty when the description has no sgr0.
    std::vector<std::string> attributes;
    std::vector<KeySequence> keys;  // key sequences that start with ESC
};

// Reads the description of terminal type term. False, with a reason, when
// the type is unknown, its description cannot be read or it cannot place
// the cursor.
bool ReadTerminalInfo(const std::string& term, TerminalInfo& info, std::string& error);

}  // namespace platform
