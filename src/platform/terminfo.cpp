#include "platform/terminfo.h"

#include <curses.h>
#include <term.h>

namespace platform {
namespace {

std::string StringCap(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}

bool FlagCap(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

void AddKey(TerminalInfo& info, const char* name, std::uint8_t scan) {
    std::string bytes = StringCap(name);
    if (bytes.size() >= 2 && bytes[0] == '\x1b') info.keys.push_back({bytes, KeyData{0, scan}});
}

}  // namespace

bool ReadTerminalInfo(const std::string& term, TerminalInfo& info, std::string& error) {
    int status = 0;
    TERMINAL* previous = cur_term;
    if (setupterm(term.c_str(), 1, &status) != OK) {
        error = status == 0 ? "unknown terminal type '" + term + "' (TERM)"
                            : "cannot read the description of terminal type '" + term + "'";
        set_curterm(previous);
        return false;
    }
    int colours = tigetnum(const_cast<char*>("colors"));
    info.colours = colours > 0 ? colours : 0;
    info.enterAltScreen = StringCap("smcup");
    info.leaveAltScreen = StringCap("rmcup");
    info.cursorNormal = StringCap("cnorm");
    info.cursorInvisible = StringCap("civis");
    info.bellSequence = StringCap("bel");
    info.lineDrawingPairs = StringCap("acsc");
    info.lineDrawingStart = StringCap("smacs");
    info.lineDrawingEnd = StringCap("rmacs");
    info.cursorStyles = !StringCap("Ss").empty();
    info.cursorStyleReset = StringCap("Se");
    info.titles = !StringCap("tsl").empty() || FlagCap("XT");

    static constexpr struct {
        const char* name;
        std::uint8_t scan;
    } Keys[] = {
        {"kcuu1", 0x48}, {"kcud1", 0x50}, {"kcub1", 0x4B}, {"kcuf1", 0x4D}, {"khome", 0x47},
        {"kend", 0x4F},  {"kpp", 0x49},   {"knp", 0x51},   {"kich1", 0x52}, {"kdch1", 0x53},
        {"kcbt", 0x0F},  {"kf1", 0x3B},   {"kf2", 0x3C},   {"kf3", 0x3D},   {"kf4", 0x3E},
        {"kf5", 0x3F},   {"kf6", 0x40},   {"kf7", 0x41},   {"kf8", 0x42},   {"kf9", 0x43},
        {"kf10", 0x44},  {"kf11", 0x85},  {"kf12", 0x86},  {"kf13", 0x54},  {"kf14", 0x55},
        {"kf15", 0x56},  {"kf16", 0x57},  {"kf17", 0x58},  {"kf18", 0x59},  {"kf19", 0x5A},
        {"kf20", 0x5B},  {"kf21", 0x5C},  {"kf22", 0x5D},
    };
    for (const auto& k : Keys) AddKey(info, k.name, k.scan);

    TERMINAL* loaded = cur_term;
    set_curterm(previous);
    del_curterm(loaded);
    return true;
}

}  // namespace platform
