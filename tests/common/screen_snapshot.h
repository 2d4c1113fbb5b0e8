// A whole headless screen taken at once, to compare and search as one:
// what differs from another snapshot is told as the differing cells with
// both screens' text, so a failing test shows the screen instead of one row.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace testscreen {

// Cells (column, row from 1, inclusive) that a comparison leaves out.
struct Region {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
    bool Holds(int column, int row) const { return column >= left && column <= right && row >= top && row <= bottom; }
};

class Snapshot {
public:
    // cells as the backend keeps them: character and attribute per cell, row by row.
    explicit Snapshot(std::vector<std::uint8_t> cells, int columns = platform::ScreenColumns)
        : cells_(std::move(cells)), columns_(columns) {}

    int Rows() const {
        return columns_ > 0 ? static_cast<int>(cells_.size() / 2 / static_cast<std::size_t>(columns_)) : 0;
    }
    std::string Row(int row) const {
        std::string text;
        for (int column = 1; column <= columns_; ++column) text += static_cast<char>(Char(column, row));
        return text;
    }
    std::uint8_t Char(int column, int row) const { return cells_[Index(column, row)]; }
    std::uint8_t Attr(int column, int row) const { return cells_[Index(column, row) + 1]; }

    // Every row's characters, each ended by a line feed.
    std::string Text() const {
        std::string text;
        for (int row = 1; row <= Rows(); ++row) text += Row(row) + "\n";
        return text;
    }
    // True when some row holds text.
    bool Shows(std::string_view text) const {
        for (int row = 1; row <= Rows(); ++row) {
            if (Row(row).find(text) != std::string::npos) return true;
        }
        return false;
    }

    // Empty when every cell outside except equals other's; else the first
    // differing cells (character and attribute) and both screens.
    std::string DifferencesFrom(const Snapshot& other, Region except = {}) const {
        std::string report;
        int listed = 0;
        for (int row = 1; row <= Rows(); ++row) {
            for (int column = 1; column <= columns_; ++column) {
                if (except.Holds(column, row)) continue;
                const std::size_t i = Index(column, row);
                if (i + 1 >= other.cells_.size() ||
                    (cells_[i] == other.cells_[i] && cells_[i + 1] == other.cells_[i + 1])) {
                    continue;
                }
                if (++listed <= 8) {
                    report += "cell " + std::to_string(column) + "," + std::to_string(row) + ": " +
                              Cell(cells_[i], cells_[i + 1]) + " was " + Cell(other.cells_[i], other.cells_[i + 1]) +
                              "\n";
                }
            }
        }
        if (listed == 0 && other.cells_.size() == cells_.size()) return {};
        return std::to_string(listed) + " cells differ\n" + report + "now:\n" + Text() + "before:\n" + other.Text();
    }

private:
    std::size_t Index(int column, int row) const {
        return (static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
                static_cast<std::size_t>(column - 1)) *
               2;
    }
    static std::string Cell(std::uint8_t ch, std::uint8_t attr) {
        char text[24];
        std::snprintf(text, sizeof text, "0x%02X/0x%02X", ch, attr);
        return text;
    }

    std::vector<std::uint8_t> cells_;
    int columns_;
};

}  // namespace testscreen
