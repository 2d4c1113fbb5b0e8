// The log line grammar the session model relies on: the keyword table and the
// three line operations (keyword search with the mailer's tag test, the rest
// of a line, the text in brackets).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "support/short_string.h"

namespace logmodel {

constexpr int KeywordCount = 46;

// The 46 keywords, numbered 0 to 45, in table order. Searches always use a
// contiguous slice of the table.
extern const std::array<const char*, KeywordCount> Keywords;

// The slices the assembly searches (first number, count).
struct KeywordSlice {
    int First;
    int Count;
};
constexpr KeywordSlice SliceCall{0, 2};       // "Mailing", "Incoming call at"
constexpr KeywordSlice SliceOutcome{2, 5};    // "Connected at" .. "Carrier lost"
constexpr KeywordSlice SliceDropped{6, 1};    // "Carrier lost" alone
constexpr KeywordSlice SliceMailStart{7, 2};  // "Emsi receive", "Calling application"
constexpr KeywordSlice SliceAppReturn{9, 1};  // "Returned from application"
constexpr KeywordSlice SliceStatus{10, 3};    // transfer status texts, no tag
constexpr KeywordSlice SliceBody{13, 30};     // session body keywords
constexpr KeywordSlice SliceWriter{43, 3};    // " MFRQ ", " MFR2 ", " XEN  ", no tag

// The mailer's tag: X, E, N and two blanks.
constexpr std::string_view MailerTag = "XEN  ";

struct KeywordHit {
    int Number;  // 1..count within the slice; count + 1 when none qualifies
    int Column;  // column just after the keyword, from the line start; 0 when none
};

// Searches the line at lineStart (up to and including the CR of its CR LF
// pair; a last line without one is empty) for the keywords of the slice in
// table order; the first keyword whose first occurrence qualifies wins. With
// tagRequired the mailer's tag must occur in the line before that occurrence.
// Letters a-z/A-Z compare without case; every other byte exactly.
KeywordHit FindKeyword(const char* text, std::int32_t lineStart, std::int32_t textLength, int first, int count,
                       bool tagRequired);

// The same over a known range [from, end) of text (end just after the CR).
KeywordHit FindKeywordInRange(const char* text, std::int32_t from, std::int32_t end, int first, int count,
                              bool tagRequired);
// The same, where the bytes up to limit (at or after end) may be read.
KeywordHit FindKeywordInText(const char* text, std::int32_t from, std::int32_t end, std::int32_t limit, int first,
                             int count, bool tagRequired);

// Whether any keyword of the slice stands wholly in [from, end), the bytes
// up to limit (at or after end) readable: FindKeywordInText without the tag
// finds one exactly then, whichever it is.
bool AnyKeywordInText(const char* text, std::int32_t from, std::int32_t end, std::int32_t limit, int first, int count);

// FindKeyword and the line end together, in one pass over the line where
// the processor allows: cr is set to the CR of the line's CR LF pair (the
// first at or after lineStart), or -1 when there is none.
KeywordHit FindKeywordInLine(const char* text, std::int32_t lineStart, std::int32_t textLength, int first, int count,
                             bool tagRequired, std::int32_t* cr);

// FindKeywordInLine for the session body's slice with the tag required: the
// walk's most frequent search, its filter fixed here rather than looked up,
// and four arguments, all in registers.
KeywordHit FindBodyKeywordInLine(const char* text, std::int32_t lineStart, std::int32_t textLength, std::int32_t* cr);

// For tests: whether the searches may use AVX2 (where the processor has it);
// returns the setting before.
bool SetVectorSearch(bool on);

// The rest of the line from position: blanks and tabs skipped first when
// asked; ends at the first CR after it, or without any CR at the first LF, or
// at the end of the text; cut to 255.
support::ShortString RestOfLine(const char* text, std::int32_t position, std::int32_t textLength, bool skipBlanks);

// The text between the first "(" at or after position within the line and
// the next ")" (empty when either is missing); cut to 255.
support::ShortString ParenText(const char* text, std::int32_t position, std::int32_t textLength);

// RestOfLine as a view into text (no copy), at most 255 bytes.
std::string_view RestOfLineView(const char* text, std::int32_t position, std::int32_t textLength, bool skipBlanks);

// ParenText as a view into text.
std::string_view ParenTextView(const char* text, std::int32_t position, std::int32_t textLength);
// The same where the line's range is known: from position to lineEnd, just
// after the CR of its CR LF pair.
std::string_view ParenTextInLine(const char* text, std::int32_t position, std::int32_t lineEnd);

// The first word of text as the word extraction takes it: blanks and tabs
// skipped, then up to the next blank; rest is what the extraction leaves.
std::string_view FirstWord(std::string_view text, std::string_view* rest = nullptr);

// Number of CR LF pairs whose CR lies in [from, end - 1).
std::uint32_t CountCrLf(const char* text, std::int32_t from, std::int32_t end);

// Offset of the CR of the first CR LF pair at or after from, or -1.
std::int32_t FindCrLf(const char* text, std::int32_t from, std::int32_t textLength);

// The time stamp of the line at lineStart (its head read with the year of Today).
std::int32_t LineTime(const char* text, std::int32_t lineStart, std::int32_t textLength);

// The difference a - b of two stamps as 32-bit arithmetic gives it (wrapping).
inline std::int32_t StampDiff(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace logmodel
