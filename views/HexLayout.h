// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

enum class HexField { Hex, Char };

// Where each byte of a row is drawn, and which byte lies under a point.
// Pixels are relative to the content's top-left corner; rows count from the
// first data row, the ruler (when shown) taking one line above it.
class HexLayout {
public:
    struct Metrics {
        int charWidth = 8;
        int lineHeight = 16;
        int gutterWidth = 80;
        int bytesPerRow = 16;
        int bytesPerColumn = 1;
        int bytesPerBlock = 0;
        bool showRuler = true;
    };

    struct Hit {
        HexField field = HexField::Hex;
        std::int64_t position = 0; // limited to 0..byteCount (the append position)
        bool lowNibble = false;
    };

    HexLayout() = default;
    explicit HexLayout(const Metrics &metrics) : metrics_(metrics) {}

    const Metrics &GetMetrics() const { return metrics_; }
    void SetMetrics(const Metrics &metrics) { metrics_ = metrics; }

    // Rows needed for byteCount bytes: one more than the full rows, so the
    // append position always has a row.
    std::int64_t RowCount(std::int64_t byteCount) const { return byteCount / metrics_.bytesPerRow + 1; }
    std::int64_t RowOf(std::int64_t position) const { return position / metrics_.bytesPerRow; }
    int ColumnOf(std::int64_t position) const { return static_cast<int>(position % metrics_.bytesPerRow); }
    std::int64_t RowStart(std::int64_t row) const { return row * metrics_.bytesPerRow; }

    int RulerHeight() const { return metrics_.showRuler ? metrics_.lineHeight + 2 : 0; }
    // Top edge of a row counted from the first row shown.
    int RowY(std::int64_t rowsBelowTop) const
    {
        return RulerHeight() + static_cast<int>(rowsBelowTop) * metrics_.lineHeight;
    }
    // Rows that fit, the last one possibly cut.
    int VisibleRows(int viewHeight) const;
    int FullyVisibleRows(int viewHeight) const;

    int HexX(int column) const;
    int HexCellWidth() const { return 2 * metrics_.charWidth; }
    int HexFieldStart() const { return metrics_.gutterWidth + metrics_.charWidth; }
    int HexFieldEnd() const { return HexX(metrics_.bytesPerRow - 1) + HexCellWidth(); }
    int CharFieldStart() const { return HexFieldEnd() + 2 * metrics_.charWidth; }
    int CharX(int column) const { return CharFieldStart() + column * metrics_.charWidth; }
    int CharFieldEnd() const { return CharX(metrics_.bytesPerRow); }
    int TotalWidth() const { return CharFieldEnd() + metrics_.charWidth; }

    // The cell under a point below the ruler; the row counts from topRow.
    Hit HitTest(int x, int y, std::int64_t topRow, std::int64_t byteCount) const;

private:
    Metrics metrics_;
};
