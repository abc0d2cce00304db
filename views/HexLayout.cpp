// SPDX-License-Identifier: MIT
#include "views/HexLayout.h"

#include <algorithm>

// Computes how many rows fit a view, where a hex cell starts and which cell lies under a point.
// HexX fixes the hex field's spacing and, through HexFieldEnd, where the char field begins;
// HitTest searches the same positions backwards, so drawing and hit testing agree.
int HexLayout::VisibleRows(int viewHeight) const
{
    const int height = viewHeight - RulerHeight();
    if (height <= 0)
        return 0;
    return (height + metrics_.lineHeight - 1) / metrics_.lineHeight;
}

int HexLayout::FullyVisibleRows(int viewHeight) const
{
    const int height = viewHeight - RulerHeight();
    return std::max(1, height / metrics_.lineHeight);
}

int HexLayout::HexX(int column) const
{
    // A space after every column group, one more after every block.
    int chars = 2 * column + column / metrics_.bytesPerColumn;
    if (metrics_.bytesPerBlock > 0)
        chars += column / metrics_.bytesPerBlock;
    return HexFieldStart() + chars * metrics_.charWidth;
}

HexLayout::Hit HexLayout::HitTest(int x, int y, std::int64_t topRow, std::int64_t byteCount) const
{
    Hit hit;
    const int rowInView = y < RulerHeight() ? 0 : (y - RulerHeight()) / metrics_.lineHeight;
    const std::int64_t row = topRow + rowInView;
    int column = 0;
    const int boundary = (HexFieldEnd() + CharFieldStart()) / 2;
    if (x >= boundary) {
        hit.field = HexField::Char;
        column = std::clamp((x - CharFieldStart()) / metrics_.charWidth, 0, metrics_.bytesPerRow - 1);
        if (x < CharFieldStart())
            column = 0;
    } else {
        hit.field = HexField::Hex;
        // The last cell whose left edge lies at or before x.
        column = 0;
        // Scanning from the right gives a gap to the cell on its left; a point before the first
        // cell keeps column 0.
        for (int c = metrics_.bytesPerRow - 1; c >= 0; --c) {
            if (x >= HexX(c)) {
                column = c;
                break;
            }
        }
        hit.lowNibble = x >= HexX(column) + metrics_.charWidth && x < HexX(column) + HexCellWidth();
    }
    hit.position = std::min(RowStart(row) + column, byteCount);
    if (hit.position == byteCount)
        hit.lowNibble = false;
    return hit;
}
