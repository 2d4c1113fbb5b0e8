/*
 * Keeps the grid as one flat byte vector, row after row and two bytes to a cell, so a run that
 * passes the end of a row goes on in the next one. The methods here turn away or clamp a position
 * before they call Index, which does no checking itself, and then cut lengths to what is left of
 * the vector.
 */
#include "platform/cellbuffer.h"

#include <algorithm>
#include <cstring>

namespace platform {

// The cell store is sized from the clamped members, which are declared before it and so are set by
// then. A request for 0 x 0 gives one cell of 2 bytes.
CellBuffer::CellBuffer(int columns, int rows, std::uint8_t fillChar, std::uint8_t fillAttr)
    : columns_(std::max(columns, 1)), rows_(std::max(rows, 1)),
      cells_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_) * 2) {
    Fill(fillChar, fillAttr);
}

void CellBuffer::Set(int column, int row, std::uint8_t ch, std::uint8_t attr) {
    if (!Inside(column, row)) return;
    cells_[Index(column, row)] = ch;
    cells_[Index(column, row) + 1] = attr;
}

void CellBuffer::Fill(std::uint8_t ch, std::uint8_t attr) {
    for (std::size_t i = 0; i < cells_.size(); i += 2) {
        cells_[i] = ch;
        cells_[i + 1] = attr;
    }
}

void CellBuffer::Read(std::uint8_t* buffer, std::uint16_t& count, int row, int column) const {
    if (!Inside(column, row)) {
        count = 0;
        return;
    }
    const std::size_t start = Index(column, row);
    // The count is in bytes. On an 80 x 25 grid (4000 bytes), asking for 10 from row 24, column 78
    // starts at 3996 and gives 4.
    const std::size_t n = std::min<std::size_t>(count, cells_.size() - start);
    std::memcpy(buffer, cells_.data() + start, n);
    count = static_cast<std::uint16_t>(n);
}

void CellBuffer::Write(const std::uint8_t* buffer, std::uint16_t count, int row, int column) {
    if (!Inside(column, row)) return;
    const std::size_t start = Index(column, row);
    const std::size_t n = std::min<std::size_t>(count, cells_.size() - start);
    std::memcpy(cells_.data() + start, buffer, n);
}

void CellBuffer::WriteRepeated(const std::uint8_t cell[2], std::uint16_t times, int row, int column) {
    if (!Inside(column, row)) return;
    std::size_t at = Index(column, row);
    for (std::uint16_t i = 0; i < times && at + 1 < cells_.size(); ++i, at += 2) {
        cells_[at] = cell[0];
        cells_[at + 1] = cell[1];
    }
}

void CellBuffer::ScrollUp(int top, int left, int bottom, int right, int lines, const std::uint8_t cell[2]) {
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, rows_ - 1);
    right = std::min(right, columns_ - 1);
    if (top > bottom || left > right || lines <= 0) return;
    const std::size_t width = static_cast<std::size_t>(right - left + 1) * 2;
    for (int row = top; row <= bottom; ++row) {
        std::uint8_t* target = cells_.data() + Index(left, row);
        if (row + lines <= bottom) {
            std::memmove(target, cells_.data() + Index(left, row + lines), width);
        } else {
            for (std::size_t i = 0; i < width; i += 2) {
                target[i] = cell[0];
                target[i + 1] = cell[1];
            }
        }
    }
}

}  // namespace platform
