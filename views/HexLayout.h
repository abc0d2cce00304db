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

    const Metrics &metrics() const { return metrics_; }
    void setMetrics(const Metrics &metrics) { metrics_ = metrics; }

    // Rows needed for byteCount bytes: one more than the full rows, so the
    // append position always has a row.
    std::int64_t rowCount(std::int64_t byteCount) const { return byteCount / metrics_.bytesPerRow + 1; }
    std::int64_t rowOf(std::int64_t position) const { return position / metrics_.bytesPerRow; }
    int columnOf(std::int64_t position) const { return static_cast<int>(position % metrics_.bytesPerRow); }
    std::int64_t rowStart(std::int64_t row) const { return row * metrics_.bytesPerRow; }

    int rulerHeight() const { return metrics_.showRuler ? metrics_.lineHeight + 2 : 0; }
    // Top edge of a row counted from the first row shown.
    int rowY(std::int64_t rowsBelowTop) const
    {
        return rulerHeight() + static_cast<int>(rowsBelowTop) * metrics_.lineHeight;
    }
    // Rows that fit, the last one possibly cut.
    int visibleRows(int viewHeight) const;
    int fullyVisibleRows(int viewHeight) const;

    int hexX(int column) const;
    int hexCellWidth() const { return 2 * metrics_.charWidth; }
    int hexFieldStart() const { return metrics_.gutterWidth + metrics_.charWidth; }
    int hexFieldEnd() const { return hexX(metrics_.bytesPerRow - 1) + hexCellWidth(); }
    int charFieldStart() const { return hexFieldEnd() + 2 * metrics_.charWidth; }
    int charX(int column) const { return charFieldStart() + column * metrics_.charWidth; }
    int charFieldEnd() const { return charX(metrics_.bytesPerRow); }
    int totalWidth() const { return charFieldEnd() + metrics_.charWidth; }

    // The cell under a point below the ruler; the row counts from topRow.
    Hit hitTest(int x, int y, std::int64_t topRow, std::int64_t byteCount) const;

private:
    Metrics metrics_;
};
