/*
 * Turns the filter text into marker bits and a search text, and tests sessions against them.
 * Leading words with a plus or minus sign name markers to require or exclude; whatever follows is
 * searched for as one piece. A session must satisfy every marker named and then contain the text
 * in at least one of the places searched.
 */
#include "views/sessionfilter.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "support/fidoaddr.h"
#include "support/scan.h"
#include "support/text.h"

namespace views {

namespace {

using logmodel::ConnectTypes;
using logmodel::SessionRec;

struct Marker {
    std::string_view name;
    bool (*has)(const SessionRec&);
};

// A marker's position here is its bit number in Require and Exclude, and the bits are made as
// 8-bit values, so there is room for one more. Names must be in lower case, as only the typed word
// is lowered before comparing.
constexpr std::array<Marker, 7> Markers{{
    {"pwerr", [](const SessionRec& s) { return static_cast<bool>(s.PasswordError); }},
    {"err", [](const SessionRec& s) { return static_cast<bool>(s.SessionError); }},
    {"prot", [](const SessionRec& s) { return static_cast<bool>(s.Protected); }},
    {"freq", [](const SessionRec& s) { return static_cast<bool>(s.ExternalRequest); }},
    {"in", [](const SessionRec& s) { return s.Kind == ConnectTypes::ConIn; }},
    {"out", [](const SessionRec& s) { return s.Kind == ConnectTypes::ConOut; }},
    {"app", [](const SessionRec& s) { return s.Kind == ConnectTypes::ConBbs; }},
}};

// Changes the letters A to Z only, whatever the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Index of the marker a word names (without its sign), or -1.
int MarkerIndex(std::string_view word) {
    for (std::size_t i = 0; i < Markers.size(); ++i) {
        const std::string_view name = Markers[i].name;
        // The whole word has to match, so "err" does not find "pwerr" and no abbreviation is
        // taken.
        if (word.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < name.size() && same; ++k) same = Lower(word[k]) == name[k];
        if (same) return static_cast<int>(i);
    }
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool Contains(std::string_view text, std::string_view needle) {
    return support::FindText(text.data(), static_cast<std::int32_t>(text.size()), needle) >= 0;
}

// The text after "Mailing" on the first line of an outgoing session: the
// name and address the call was placed to, as logged.
std::string_view CalledText(const SessionRec& session, const char* text, std::int32_t textSize) {
    // A session without a usable place in the text gives an empty result, in which a search text
    // is not found.
    if (text == nullptr || session.TextStart < 0 || session.TextStart >= textSize) return {};
    const char* line = text + session.TextStart;
    // The session's length is cut to what the text really holds, and a negative one counts as 0.
    const std::int32_t left = std::min(textSize - session.TextStart, std::max(session.TextLength, 0));
    const std::int32_t length = support::LineLength(line, left);
    constexpr std::string_view Keyword = "Mailing";
    const std::int32_t at = support::FindText(line, length, Keyword);
    if (at < 0) return {};
    const std::int32_t rest = at + static_cast<std::int32_t>(Keyword.size());
    // The result points into the log text, with the blank after the keyword still in front, and
    // lasts only as long as that text.
    return {line + rest, static_cast<std::size_t>(length - rest)};
}

}  // namespace

// "+in -err Smith" sets bit 4 in Require (16) and bit 1 in Exclude (2), and leaves "Smith" as the
// text.
SessionFilter ParseFilter(const support::ShortString& text) {
    SessionFilter filter;
    const std::string_view all = text.View();
    std::size_t at = 0;
    for (;;) {
        while (at < all.size() && IsBlank(all[at])) ++at;
        std::size_t end = at;
        while (end < all.size() && !IsBlank(all[end])) ++end;
        const std::string_view word = all.substr(at, end - at);
        // The first word that is no marker starts the search text, so in "Smith +in" the +in is
        // searched for literally. A lone sign is text as well, and the empty word at the end of
        // the input ends the loop here.
        if (word.size() < 2 || (word[0] != '+' && word[0] != '-')) break;
        const int index = MarkerIndex(word.substr(1));
        if (index < 0) break;
        const auto bit = static_cast<std::uint8_t>(1u << index);
        if (word[0] == '+') {
            filter.Require |= bit;
        } else {
            filter.Exclude |= bit;
        }
        at = end;
    }
    // Blanks at the end are dropped, those between words stay part of the search text.
    std::size_t end = all.size();
    while (end > at && IsBlank(all[end - 1])) --end;
    filter.Text = support::ShortString(all.substr(at, end - at));
    return filter;
}

bool SessionMatches(const SessionRec& session, const SessionFilter& filter, const char* text, std::int32_t textSize) {
    for (std::size_t i = 0; i < Markers.size(); ++i) {
        const auto bit = static_cast<std::uint8_t>(1u << i);
        if ((filter.Require & bit) == 0 && (filter.Exclude & bit) == 0) continue;
        const bool has = Markers[i].has(session);
        // A marker both required and excluded lets no session through, as one of the two tests
        // fails either way.
        if ((filter.Require & bit) != 0 && !has) return false;
        if ((filter.Exclude & bit) != 0 && has) return false;
    }
    const std::string_view needle = filter.Text.View();
    // Markers alone decide when there is no search text.
    if (needle.empty()) return true;

    const auto shown = [&needle](const support::ShortString& value) { return Contains(value.View(), needle); };
    using logmodel::TextField;
    for (TextField field :
         {TextField::Sysop, TextField::Name, TextField::City, TextField::Mailer, TextField::Phone, TextField::Flags}) {
        if (Contains(logmodel::SessionTextView(session.Texts, field), needle)) return true;
    }
    // An application is searched by its name, other sessions by their address; an unset address is
    // passed over so that its text form gives no hits.
    if (session.Kind == ConnectTypes::ConBbs) {
        if (Contains(session.Application(), needle)) return true;
    } else if (session.Address != support::FidoAddr{} && shown(support::AddrText(session.Address))) {
        return true;
    }
    for (const logmodel::AkaNode& aka : session.AkaList()) {
        if (shown(support::AddrText(aka.Address))) return true;
    }
    // Outgoing sessions are also searched by the name and address logged for the call, which the
    // record's own fields may not hold.
    if (session.Kind == ConnectTypes::ConOut && Contains(CalledText(session, text, textSize), needle)) return true;
    const auto named = [&needle](const logmodel::TransferRec& file) {
        // A transfer without a name cannot match; the null test must come before the view is made.
        return file.FileName != nullptr && Contains({file.FileName, file.FileNameLength}, needle);
    };
    for (const logmodel::TransferRec& file : session.RecvList()) {
        if (named(file)) return true;
    }
    for (const logmodel::TransferRec& file : session.SentList()) {
        if (named(file)) return true;
    }
    return false;
}

}  // namespace views
