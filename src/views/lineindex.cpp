#include "views/lineindex.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "log/records.h"

namespace views {

void LineIndex::Build(const char* text, std::int32_t size, std::uint32_t expectedLines) {
    if (text == nullptr || size < 0) size = 0;
    text_ = text;
    size_ = size;
    lastCr_ = -1;
    starts_.clear();
    starts_.reserve(static_cast<std::size_t>(expectedLines) + 1);
    starts_.push_back(0);
    std::int32_t pos = 0;
    while (pos < size) {
        const void* found = std::memchr(text + pos, '\r', static_cast<std::size_t>(size - pos));
        if (found == nullptr) break;
        const auto cr = static_cast<std::int32_t>(static_cast<const char*>(found) - text);
        lastCr_ = cr;
        if (cr + 1 < size && text[cr + 1] == '\n') {
            starts_.push_back(cr + 2);
            pos = cr + 2;
        } else {
            pos = cr + 1;
        }
    }
    starts_.shrink_to_fit();
    built_ = true;
}

std::int32_t LineIndex::LineStart(std::int64_t line) const {
    if (line < 0) return 0;
    if (line >= static_cast<std::int64_t>(starts_.size())) return size_;
    return starts_[static_cast<std::size_t>(line)];
}

std::uint32_t LineIndex::LineAt(std::int32_t offset) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    if (after == starts_.begin()) return 0;
    return static_cast<std::uint32_t>(after - starts_.begin() - 1);
}

support::ShortString LineIndex::LineText(std::int32_t offset) const {
    if (text_ == nullptr || offset < 0 || offset >= size_) return {};
    const char* from = text_ + offset;
    const auto window = static_cast<std::size_t>(
        std::min<std::int32_t>(static_cast<std::int32_t>(support::ShortString::MaxLength), size_ - offset));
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
    const int slot = std::clamp(file, 1, logmodel::MaxLogFiles) - 1;
    const logmodel::LogFileRec& entry = logmodel::LogFileTable[static_cast<std::size_t>(slot)];
    LineIndex& index = Indexes()[static_cast<std::size_t>(slot)];
    // The count check catches another text loaded at the same place.
    if (!index.IsFor(entry.Buffer, entry.BufferSize) || index.Lines() != entry.LineCount) {
        index.Build(entry.Buffer, entry.BufferSize, entry.LineCount);
    }
    return index;
}

void ForgetLineIndexes() {
    for (LineIndex& index : Indexes()) index = LineIndex();
}

}  // namespace views
