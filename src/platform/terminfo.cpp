/*
 * Loads one terminal description through the terminfo library and copies what it says into a
 * TerminalInfo. The small helpers take only a capability name, because the library answers from
 * its global current terminal; they therefore work only between the setupterm call and the
 * set_curterm that puts the caller's terminal back. Strings meant for output pass through the
 * padding filter, and those with parameters are expanded afterwards. Cursor moves and attributes
 * are expanded in advance into tables, so that later use is a lookup without library calls.
 */
#include "platform/terminfo.h"

#include "platform/platform.h"
#include "platform/render.h"
#include "platform/scancodes.h"
#include "support/printable.h"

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

// The library answers null for a capability the terminal lacks and -1, cast to a pointer, for a
// name that is no string capability. Both become null here, so callers have one test. The string
// belongs to the loaded description and must be copied before that is freed.
const char* RawCap(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
    return value;
}

// For values that are not sent as they stand: the acsc table, the Ms template and the key
// sequences. Their bytes are kept exactly, even where they look like padding.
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
    // Padding goes first, so that tiparm sees only the text and its parameter codes. Its result
    // lies in a buffer the library reuses, hence the copy into a string.
    const std::string plain = WithoutPadding(value);
    char* expanded = tiparm(plain.c_str(), p1, p2);
    return expanded == nullptr ? std::string() : std::string(expanded);
}

// Absent flags give 0 and names that are no flag give -1, so only a positive answer counts.
bool FlagCap(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

// A key of the description. Its SS3 and other non-CSI forms win over the
// decoder's own; CSI forms only name what the decoder does not know (their
// numbers for F13 and up mean different keys on different terminals).
void AddKey(TerminalInfo& info, const char* name, std::uint8_t scan) {
    std::string bytes = RawString(name);
    // An absent key gives an empty string and is dropped here, as is a lone ESC. For example, ESC
    // O A is added with true as its last field, ESC [ A with false.
    if (bytes.size() >= 2 && bytes[0] == '\x1b') info.keys.push_back({bytes, KeyData{0, scan}, bytes[1] != '['});
}

// Every PC attribute in the description's terms, as LookOf maps it.
void MakeAttributes(TerminalInfo& info) {
    const std::string reset = StringCap("sgr0");
    if (reset.empty()) return;
    // Colour needs both setaf and setab; with only one of them LookOf is told 0 colours, and the
    // video attributes are used.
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
        // The reset must come first: sgr0 switches off everything before it, including colours,
        // and so each entry gives the same look whatever was set earlier.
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

bool ReadTerminalInfo(const std::string& term, TerminalInfo& info, std::string& error) {
    int status = 0;
    // The current terminal is global to the library, so it is remembered here and put back on
    // every return.
    TERMINAL* previous = cur_term;
    const std::string shown = support::PrintableText(term);
    // Passing a status pointer makes setupterm return on failure; with null it would print a
    // message and end the process.
    if (setupterm(term.c_str(), 1, &status) != OK) {
        // A hardcopy description (status 1) is readable but has no cursor to place.
        if (status == 1)
            error = "terminal type '" + shown + "' cannot place the cursor (TERM)";
        else if (status == 0)
            error = "unknown terminal type '" + shown + "' (TERM)";
        else
            error = "cannot read the description of terminal type '" + shown + "'";
        // A hardcopy or generic description is loaded even though it is refused.
        TERMINAL* refused = cur_term;
        set_curterm(previous);
        // After a failure the current terminal may still be the caller's own, which must not be
        // freed.
        if (refused != nullptr && refused != previous) del_curterm(refused);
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
    // A missing number comes back negative and counts as no colours.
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
    info.wrapsAtLastColumn = FlagCap("am") && !FlagCap("xenl");

    info.cursorMoves.clear();
    info.cursorMoves.reserve(static_cast<std::size_t>(ScreenRows) * ScreenColumns);
    for (int row = 0; row < ScreenRows; ++row) {
        // The entry for a cell is at row * ScreenColumns + column, both from 0: row 2, column 5 is
        // entry 165 with 80 columns.
        for (int column = 0; column < ScreenColumns; ++column) info.cursorMoves.push_back(ParamCap("cup", row, column));
    }
    // Needs info.colours, set above, and the description still loaded.
    MakeAttributes(info);

    using namespace scan;
    static constexpr struct {
        const char* name;
        std::uint8_t scan;
    } Keys[] = {
        {"kcuu1", Of(Up).plain},
        {"kcud1", Of(Down).plain},
        {"kcub1", Of(Left).plain},
        {"kcuf1", Of(Right).plain},
        {"khome", Of(Home).plain},
        {"kend", Of(End).plain},
        {"kpp", Of(PgUp).plain},
        {"knp", Of(PgDn).plain},
        {"kich1", Of(Ins).plain},
        {"kdch1", Of(Del).plain},
        {"kcbt", Tab},
        {"kf1", Of(F1).plain},
        {"kf2", Of(F2).plain},
        {"kf3", Of(F3).plain},
        {"kf4", Of(F4).plain},
        {"kf5", Of(F5).plain},
        {"kf6", Of(F6).plain},
        {"kf7", Of(F7).plain},
        {"kf8", Of(F8).plain},
        {"kf9", Of(F9).plain},
        {"kf10", Of(F10).plain},
        {"kf11", Of(F11).plain},
        {"kf12", Of(F12).plain},
        {"kf13", Of(F1).shift},
        {"kf14", Of(F2).shift},
        {"kf15", Of(F3).shift},
        {"kf16", Of(F4).shift},
        {"kf17", Of(F5).shift},
        {"kf18", Of(F6).shift},
        {"kf19", Of(F7).shift},
        {"kf20", Of(F8).shift},
        {"kf21", Of(F9).shift},
        {"kf22", Of(F10).shift},
    };
    for (const auto& k : Keys) AddKey(info, k.name, k.scan);
    // The Linux console sends Shift-F6 as CSI 29~ with the kernel's own
    // keymap and as CSI 32~ (F18) with the usual loadable ones.
    if (term.rfind("linux", 0) == 0) info.keys.push_back({"\x1b[32~", KeyData{0, Of(F6).shift}, true});

    // The loaded description is freed only once it is no longer current. Nothing in info points
    // into it, as every value was copied.
    set_curterm(previous);
    del_curterm(loaded);
    return true;
}

}  // namespace platform
