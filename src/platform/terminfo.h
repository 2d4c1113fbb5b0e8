// What the terminal's description (terminfo) says, read once and kept as
// plain values, so no curses header reaches the rest of the code.
//
// Every output string is kept as the library's padding-aware writer (tputs)
// gives it: parameters filled in, padding such as $<5> turned into what the
// terminal needs (usually nothing), so it can be sent as it is, also from a
// signal handler.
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
    std::string lineDrawingPairs;  // acsc (a table, not output)
    std::string lineDrawingStart;  // smacs
    std::string lineDrawingEnd;    // rmacs
    std::string lineDrawingEnable; // enacs
    std::string clearScreen;       // clear
    std::string exitAttributes;    // sgr0
    std::string autoMarginsOn;     // smam
    std::string autoMarginsOff;    // rmam
    bool cursorStyles = false;     // Ss: DECSCUSR
    std::string cursorBlock;       // Ss with 2
    std::string cursorUnderline;   // Ss with 4
    std::string cursorStyleReset;  // Se
    bool titles = false;           // tsl or XT
    std::string clipboardSet;      // Ms, unexpanded (clipboard.h fills it in)
    // cup for every cell of the 80 x 25 screen, row by row; empty when the
    // description has no cup.
    std::vector<std::string> cursorMoves;
    // For every PC attribute: sgr0 and then the colours (setaf, setab) or,
    // on a terminal without colours, bold and reverse video as they stand in
    // for them; empty when the description has no sgr0.
    std::vector<std::string> attributes;
    std::vector<KeySequence> keys; // key sequences that start with ESC
};

// The name of a terminal type as it may be shown in a message: control
// bytes (0x00-0x1F, 0x7F-0x9F) written as \xNN.
std::string PrintableTermName(const std::string& term);

// Reads the description of terminal type term. False, with a reason, when
// the type is unknown, its description cannot be read or it cannot place
// the cursor.
bool ReadTerminalInfo(const std::string& term, TerminalInfo& info, std::string& error);

}  // namespace platform
