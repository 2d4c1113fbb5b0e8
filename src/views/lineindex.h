// The line-start index of a loaded log text: where each line begins, so that
// the viewer finds the line at the top of its window, and the number of the
// line that holds a search hit, in time independent of the file's size.
//
// Lines are those of the line cursor: a line ends with a CR directly followed
// by LF; a lone CR or LF ends nothing; the bytes after the last CR LF pair
// form a last line without an end (empty when the text ends with CR LF).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "support/short_string.h"

namespace views {

// The index keeps the start of every 32nd line (logmodel::LineMarkStep) and
// steps over at most 31 lines from there.
class LineIndex {
public:
    // Indexes size bytes at text (nullptr with size 0 is an empty text).
    // expectedLines only sizes the table up front.
    void Build(const char* text, std::int32_t size, std::uint32_t expectedLines = 0);

    // Takes the line marks the assembly's walk found over this text (marks[n]
    // is the start of line n * 32, lines the number of CR LF pairs); they must
    // stay alive as long as the index is used. Nothing is walked.
    void Adopt(const char* text, std::int32_t size, std::uint32_t lines, std::span<const std::int32_t> marks);

    // True when the index was built over exactly this text.
    bool IsFor(const char* text, std::int32_t size) const { return built_ && text == text_ && size == size_; }

    // Number of CR LF pairs in the text.
    std::uint32_t Lines() const { return lines_; }

    // Offset of the start of line number line (from 0). Line Lines() is the
    // last line without an end; any later line starts at the end of the text,
    // as the line cursor stays there.
    std::int32_t LineStart(std::int64_t line) const;

    // Number (from 0) of the line that holds the byte at offset; an offset at
    // or past the end of the text gives the last line, Lines().
    std::uint32_t LineAt(std::int32_t offset) const;

    // The line's text as the viewer shows it, from offset (a line start): up
    // to the first CR after offset, or when no CR follows anywhere in the
    // text, up to the first LF, or to the end of the text; at most its first
    // 255 characters. Looks at no more than 255 bytes.
    support::ShortString LineText(std::int32_t offset) const;

private:
    // Start of the line after the one that starts at offset (a line start
    // before the end of the text's last CR LF pair).
    std::int32_t After(std::int32_t offset) const;

    const char* text_ = nullptr;
    std::int32_t size_ = 0;
    std::int32_t lastCr_ = -1;  // offset of the text's last CR, -1 when none
    std::uint32_t lines_ = 0;
    // Marks()[n]: start of line n * 32; the walk's marks when adopted,
    // otherwise those built here.
    std::span<const std::int32_t> Marks() const {
        return adopted_ != nullptr ? std::span<const std::int32_t>(adopted_, adoptedCount_)
                                   : std::span<const std::int32_t>(own_);
    }
    std::vector<std::int32_t> own_{0};
    const std::int32_t* adopted_ = nullptr;
    std::size_t adoptedCount_ = 0;
    // The line last asked for, so that neighbouring lines step from it.
    mutable std::int64_t cachedLine_ = 0;
    mutable std::int32_t cachedStart_ = 0;
    bool built_ = false;
};

// The index of entry file (1 to 20) of LogFileTable, built at the first call
// for that file's text and kept for the rest of the run.
const LineIndex& FileLineIndex(int file);

// Drops every kept index (for tests that load other texts into the table).
void ForgetLineIndexes();

}  // namespace views
