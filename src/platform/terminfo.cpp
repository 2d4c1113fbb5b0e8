#include "platform/terminfo.h"

#include <cstdio>

#include "platform/platform.h"
#include "platform/render.h"

// Last: the description's header defines macros named like ordinary words.
#include <curses.h>
#include <term.h>

namespace platform {
namespace {

// Where the library's writer puts its output while the strings are made.
std::string* gTarget = nullptr;

int AppendOutput(int c) {
    if (gTarget != nullptr) *gTarget += static_cast<char>(c);
    return c;
}

// A string as the library's writer sends it (padding dealt with).
std::string Written(const char* value) {
    if (value == nullptr) return {};
    std::string out;
    gTarget = &out;
    tputs(value, 1, AppendOutput);
    gTarget = nullptr;
    return out;
}

const char* RawCap(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
    return value;
}

std::string RawString(const char* name) {
    const char* value = RawCap(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string StringCap(const char* name) { return Written(RawCap(name)); }

// A capability with one or two numeric parameters, expanded and written.
std::string ParamCap(const char* name, int p1, int p2 = 0) {
    const char* value = RawCap(name);
    if (value == nullptr) return {};
    char* expanded = tiparm(value, p1, p2);
    return expanded == nullptr ? std::string() : Written(expanded);
}

bool FlagCap(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

void AddKey(TerminalInfo& info, const char* name, std::uint8_t scan) {
    std::string bytes = RawString(name);
    if (bytes.size() >= 2 && bytes[0] == '\x1b') info.keys.push_back({bytes, KeyData{0, scan}});
}

// The same choice of colours as AttributeSgr, in the description's terms.
void MakeAttributes(TerminalInfo& info) {
    const std::string reset = StringCap("sgr0");
    if (reset.empty()) return;
    const bool colour = info.colours >= 8 && RawCap("setaf") != nullptr && RawCap("setab") != nullptr;
    const std::string bold = StringCap("bold");
    const std::string reverse = StringCap("rev");
    info.attributes.resize(256);
    for (int attr = 0; attr < 256; ++attr) {
        const int fg = attr & 0x0F;
        const int bg = attr >> 4;
        const int ansiFg = PcToAnsi(fg);
        const int ansiBg = PcToAnsi(bg);
        std::string out = reset;
        if (colour && info.colours >= 16) {
            out += ParamCap("setaf", ansiFg);
            out += ParamCap("setab", ansiBg);
        } else if (colour) {
            if (fg & 8) out += bold;
            out += ParamCap("setaf", ansiFg & 7);
            out += ParamCap("setab", ansiBg & 7);
        } else {
            if (fg & 8) out += bold;
            if ((bg & 7) != 0) out += reverse;
        }
        info.attributes[static_cast<std::size_t>(attr)] = out;
    }
}

}  // namespace

std::string PrintableTermName(const std::string& term) {
    std::string out;
    for (char c : term) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || (b >= 0x7F && b <= 0x9F)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

bool ReadTerminalInfo(const std::string& term, TerminalInfo& info, std::string& error) {
    int status = 0;
    TERMINAL* previous = cur_term;
    const std::string shown = PrintableTermName(term);
    if (setupterm(term.c_str(), 1, &status) != OK) {
        error = status == 0 ? "unknown terminal type '" + shown + "' (TERM)"
                            : "cannot read the description of terminal type '" + shown + "'";
        set_curterm(previous);
        return false;
    }
    TERMINAL* loaded = cur_term;
    if (RawCap("cup") == nullptr) {
        error = "terminal type '" + shown + "' cannot place the cursor (TERM)";
        set_curterm(previous);
        del_curterm(loaded);
        return false;
    }
    int colours = tigetnum(const_cast<char*>("colors"));
    info.colours = colours > 0 ? colours : 0;
    info.enterAltScreen = StringCap("smcup");
    info.leaveAltScreen = StringCap("rmcup");
    info.cursorNormal = StringCap("cnorm");
    info.cursorInvisible = StringCap("civis");
    info.bellSequence = StringCap("bel");
    info.lineDrawingPairs = RawString("acsc");
    info.lineDrawingStart = StringCap("smacs");
    info.lineDrawingEnd = StringCap("rmacs");
    info.lineDrawingEnable = StringCap("enacs");
    info.clearScreen = StringCap("clear");
    info.exitAttributes = StringCap("sgr0");
    info.autoMarginsOn = StringCap("smam");
    info.autoMarginsOff = StringCap("rmam");
    info.cursorStyles = RawCap("Ss") != nullptr;
    if (info.cursorStyles) {
        info.cursorBlock = ParamCap("Ss", 2);
        info.cursorUnderline = ParamCap("Ss", 4);
    }
    info.cursorStyleReset = StringCap("Se");
    info.titles = RawCap("tsl") != nullptr || FlagCap("XT");
    info.clipboardSet = RawString("Ms");

    info.cursorMoves.clear();
    info.cursorMoves.reserve(static_cast<std::size_t>(ScreenRows) * ScreenColumns);
    for (int row = 0; row < ScreenRows; ++row) {
        for (int column = 0; column < ScreenColumns; ++column) info.cursorMoves.push_back(ParamCap("cup", row, column));
    }
    MakeAttributes(info);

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

    set_curterm(previous);
    del_curterm(loaded);
    return true;
}

}  // namespace platform
