/*
 * Finds line starts and line numbers in a loaded log text from a table of marks, one for every
 * 32nd line. The marks are either built here by one walk or adopted from the log reader; lookups
 * go to the nearest mark and step on from there. FileLineIndex keeps one index per log file and
 * renews it when the file's text or line count no longer fits.
 */
#include "views/lineindex.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "log/records.h"
#include "support/scan.h"

namespace views {

namespace {
constexpr std::uint32_t Step = logmodel::LineMarkStep;
}

void LineIndex::Build(const char* text, std::int32_t size, std::uint32_t expectedLines) {
    if (text == nullptr || size < 0) size = 0;
    text_ = text;
    size_ = size;
    lastCr_ = -1;
    lines_ = 0;
    own_.clear();
    own_.reserve(static_cast<std::size_t>(expectedLines / Step) + 1);
    own_.push_back(0);
    std::int32_t pos = 0;
    while (pos < size) {
        const void* found = std::memchr(text + pos, '\r', static_cast<std::size_t>(size - pos));
        if (found == nullptr) break;
        const auto cr = static_cast<std::int32_t>(static_cast<const char*>(found) - text);
        lastCr_ = cr;
        if (cr + 1 < size && text[cr + 1] == '\n') {
            ++lines_;
            if (lines_ % Step == 0) own_.push_back(cr + 2);
            pos = cr + 2;
        } else {
            // Moves on by one byte only, so that in CR CR LF the second CR is still found as the
            // start of a pair.
            pos = cr + 1;
        }
    }
    own_.shrink_to_fit();
    // Marks() prefers adopted marks, so they must be dropped for the ones just built to count.
    adopted_ = nullptr;
    adoptedCount_ = 0;
    cachedLine_ = 0;
    cachedStart_ = 0;
    built_ = true;
}

void LineIndex::Adopt(const char* text, std::int32_t size, std::uint32_t lines, std::span<const std::int32_t> marks) {
    if (text == nullptr || size < 0) size = 0;
    text_ = text;
    size_ = size;
    lines_ = lines;
    own_.clear();
    own_.shrink_to_fit();
    adopted_ = marks.data();
    adoptedCount_ = marks.size();
    lastCr_ = -1;
    if (size > 0) {
        // The marks tell nothing about lone CRs, yet LineText needs the last CR of any kind;
        // searching from the end finds it without a full walk.
        if (const void* cr = ::memrchr(text, '\r', static_cast<std::size_t>(size)))
            lastCr_ = static_cast<std::int32_t>(static_cast<const char*>(cr) - text);
    }
    cachedLine_ = 0;
    cachedStart_ = 0;
    built_ = true;
}

std::int32_t LineIndex::After(std::int32_t offset) const {
    // The end found is relative to offset and points at the CR; 2 more skips the pair.
    const std::int32_t end = support::FindLineEnd(text_ + offset, size_ - offset);
    return end < 0 ? size_ : offset + end + 2;
}

std::int32_t LineIndex::LineStart(std::int64_t line) const {
    if (line <= 0) return 0;
    if (line > static_cast<std::int64_t>(lines_)) return size_;
    std::int64_t at = line - line % Step;
    std::int32_t start = Marks()[static_cast<std::size_t>(at / Step)];
    if (cachedLine_ <= line && cachedLine_ > at) {
        at = cachedLine_;
        start = cachedStart_;
    }
    for (; at < line; ++at) start = After(start);
    // A const call writes here, so threads sharing an index would need a lock.
    cachedLine_ = line;
    cachedStart_ = start;
    return start;
}

std::uint32_t LineIndex::LineAt(std::int32_t offset) const {
    if (offset <= 0 || text_ == nullptr) return 0;
    const std::span<const std::int32_t> marks = Marks();
    // Finds the first mark beyond offset; the one before it starts at or before offset. Mark 0 is
    // offset 0 and offset is positive here, so there is such a mark.
    const auto after = std::upper_bound(marks.begin(), marks.end(), offset);
    std::size_t mark = static_cast<std::size_t>(after - marks.begin()) - 1;
    std::uint32_t line = static_cast<std::uint32_t>(mark) * Step;
    std::int32_t start = marks[mark];
    while (line < lines_) {
        const std::int32_t next = After(start);
        // An offset on the CR or LF still belongs to the line that pair ends.
        if (next > offset) break;
        start = next;
        ++line;
    }
    return line;
}

support::ShortString LineIndex::LineText(std::int32_t offset) const {
    if (text_ == nullptr || offset < 0 || offset >= size_) return {};
    const char* from = text_ + offset;
    const auto window = static_cast<std::size_t>(
        std::min<std::int32_t>(static_cast<std::int32_t>(support::ShortString::MaxLength), size_ - offset));
    // A lone CR cuts the shown text here, although it ends no line for the index.
    if (const void* cr = std::memchr(from, '\r', window)) {
        return support::ShortString(from, static_cast<std::size_t>(static_cast<const char*>(cr) - from));
    }
    // No CR within the shown part: a CR further on still ends the line
    // beyond it; only when none follows at all does an LF end the line.
    if (lastCr_ < offset) {
        if (const void* lf = std::memchr(from, '\n', window)) {
            return support::ShortString(from, static_cast<std::size_t>(static_cast<const char*>(lf) - from));
        }
    }
    return support::ShortString(from, window);
}

namespace {

std::array<LineIndex, logmodel::MaxLogFiles>& Indexes() {
    static std::array<LineIndex, logmodel::MaxLogFiles> indexes;
    return indexes;
}

}  // namespace

const LineIndex& FileLineIndex(int file) {
    // A file number out of range is moved to the nearest valid one, so 0 gives the first file.
    const int slot = std::clamp(file, 1, logmodel::MaxLogFiles) - 1;
    const logmodel::LogFileRec& entry = logmodel::LogFileTable[static_cast<std::size_t>(slot)];
    LineIndex& index = Indexes()[static_cast<std::size_t>(slot)];
    // The count check catches another text loaded at the same place.
    if (!index.IsFor(entry.Buffer, entry.BufferSize) || index.Lines() != entry.LineCount) {
        // The walk's marks when they cover the text, else one walk here.
        if (entry.Buffer != nullptr && entry.LineMarks.size() == entry.LineCount / logmodel::LineMarkStep + 1)
            index.Adopt(entry.Buffer, entry.BufferSize, entry.LineCount, entry.LineMarks);
        else
            index.Build(entry.Buffer, entry.BufferSize, entry.LineCount);
    }
    return index;
}

void ForgetLineIndexes() {
    // References handed out earlier stay valid but now show an empty index until FileLineIndex
    // fills it again.
    for (LineIndex& index : Indexes()) index = LineIndex();
}

}  // namespace views
