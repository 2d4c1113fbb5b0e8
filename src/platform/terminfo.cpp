#include "platform/terminfo.h"

#include <cstdio>

#include "platform/platform.h"
#include "platform/render.h"

// Last: the description's header defines macros named like ordinary words.
#include <curses.h>
#include <term.h>

namespace platform {
namespace {

// A capability without its padding ($<5>, $<2*/>): the delays old
// terminals needed. The library's writer would send them as NUL bytes.
std::string WithoutPadding(const char* value) {
    std::string out;
    for (const char* p = value; *p != '\0';) {
        if (p[0] == '$' && p[1] == '<') {
            const char* q = p + 2;
            bool digits = false;
            for (; (*q >= '0' && *q <= '9') || *q == '.'; ++q) digits = digits || *q != '.';
            while (*q == '*' || *q == '/') ++q;
            if (digits && *q == '>') {
                p = q + 1;
                continue;
            }
        }
        out += *p++;
    }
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

std::string StringCap(const char* name) {
    const char* value = RawCap(name);
    return value == nullptr ? std::string() : WithoutPadding(value);
}

// A capability with one or two numeric parameters, expanded.
std::string ParamCap(const char* name, int p1, int p2 = 0) {
    const char* value = RawCap(name);
    if (value == nullptr) return {};
    const std::string plain = WithoutPadding(value);
    char* expanded = tiparm(plain.c_str(), p1, p2);
    return expanded == nullptr ? std::string() : std::string(expanded);
}

bool FlagCap(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

void AddKey(TerminalInfo& info, const char* name, std::uint8_t scan) {
    std::string bytes = RawString(name);
    if (bytes.size() >= 2 && bytes[0] == '\x1b') info.keys.push_back({bytes, KeyData{0, scan}});
}

// Every PC attribute in the description's terms, as LookOf maps it.
void MakeAttributes(TerminalInfo& info) {
    const std::string reset = StringCap("sgr0");
    if (reset.empty()) return;
    const bool colour = info.colours >= 8 && RawCap("setaf") != nullptr && RawCap("setab") != nullptr;
    const std::string bold = StringCap("bold");
    const std::string dim = StringCap("dim");
    const std::string underline = StringCap("smul");
    const std::string reverse = StringCap("rev");
    const MonoAttributes has{!bold.empty(), !dim.empty(), !underline.empty(), !reverse.empty()};
    std::string setaf[16];
    std::string setab[16];
    for (int c = 0; c < 16 && colour; ++c) {
        setaf[c] = ParamCap("setaf", c);
        setab[c] = ParamCap("setab", c);
    }
    info.attributes.resize(256);
    for (int attr = 0; attr < 256; ++attr) {
        const AttributeLook look = LookOf(static_cast<std::uint8_t>(attr), colour ? info.colours : 0, has);
        std::string out = reset;
        if (look.bold) out += bold;
        if (look.dim) out += dim;
        if (look.underline) out += underline;
        if (look.reverse) out += reverse;
        if (look.fg >= 0) out += setaf[look.fg];
        if (look.bg >= 0) out += setab[look.bg];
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
        // A hardcopy description (status 1) is readable but has no cursor to place.
        if (status == 1) error = "terminal type '" + shown + "' cannot place the cursor (TERM)";
        else if (status == 0) error = "unknown terminal type '" + shown + "' (TERM)";
        else error = "cannot read the description of terminal type '" + shown + "'";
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
    info.wrapsAtLastColumn = FlagCap("am") && !FlagCap("xenl");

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
