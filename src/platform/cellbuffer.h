// A grid of cells (character, attribute) with the video operations both
// backends need: runs that go on over row ends, repeated cells and scrolling.
// Nothing is ever read or written outside the grid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class CellBuffer {
public:
    CellBuffer(int columns, int rows, std::uint8_t fillChar, std::uint8_t fillAttr);

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    const std::vector<std::uint8_t>& Bytes() const { return cells_; }
    const std::uint8_t* data() const { return cells_.data(); }
    std::size_t size() const { return cells_.size(); }

    bool Inside(int column, int row) const { return row >= 0 && column >= 0 && row < rows_ && column < columns_; }
    // Byte offset of a cell; the cell must be inside.
    std::size_t Index(int column, int row) const {
        return (static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column)) *
               2;
    }
    std::uint8_t Char(int column, int row) const { return cells_[Index(column, row)]; }
    std::uint8_t Attr(int column, int row) const { return cells_[Index(column, row) + 1]; }
    void Set(int column, int row, std::uint8_t ch, std::uint8_t attr);
    void Fill(std::uint8_t ch, std::uint8_t attr);

    // count is in/out: the bytes asked for, then the bytes read.
    void Read(std::uint8_t* buffer, std::uint16_t& count, int row, int column) const;
    void Write(const std::uint8_t* buffer, std::uint16_t count, int row, int column);
    void WriteRepeated(const std::uint8_t cell[2], std::uint16_t times, int row, int column);
    // Moves the rectangle (inclusive bounds) up by lines, filling the freed rows with cell.
    void ScrollUp(int top, int left, int bottom, int right, int lines, const std::uint8_t cell[2]);

private:
    int columns_;
    int rows_;
    std::vector<std::uint8_t> cells_;
};

}  // namespace platform
