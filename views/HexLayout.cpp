#include "views/HexLayout.h"

#include <algorithm>

int HexLayout::visibleRows(int viewHeight) const
{
    const int height = viewHeight - rulerHeight();
    if (height <= 0)
        return 0;
    return (height + metrics_.lineHeight - 1) / metrics_.lineHeight;
}

int HexLayout::fullyVisibleRows(int viewHeight) const
{
    const int height = viewHeight - rulerHeight();
    return std::max(1, height / metrics_.lineHeight);
}

int HexLayout::hexX(int column) const
{
    // A space after every column group, one more after every block.
    int chars = 2 * column + column / metrics_.bytesPerColumn;
    if (metrics_.bytesPerBlock > 0)
        chars += column / metrics_.bytesPerBlock;
    return hexFieldStart() + chars * metrics_.charWidth;
}

HexLayout::Hit HexLayout::hitTest(int x, int y, std::int64_t topRow, std::int64_t byteCount) const
{
    Hit hit;
    const int rowInView = y < rulerHeight() ? 0 : (y - rulerHeight()) / metrics_.lineHeight;
    const std::int64_t row = topRow + rowInView;
    int column = 0;
    const int boundary = (hexFieldEnd() + charFieldStart()) / 2;
    if (x >= boundary) {
        hit.field = HexField::Char;
        column = std::clamp((x - charFieldStart()) / metrics_.charWidth, 0, metrics_.bytesPerRow - 1);
        if (x < charFieldStart())
            column = 0;
    } else {
        hit.field = HexField::Hex;
        // The last cell whose left edge lies at or before x.
        column = 0;
        for (int c = metrics_.bytesPerRow - 1; c >= 0; --c) {
            if (x >= hexX(c)) {
                column = c;
                break;
            }
        }
        hit.lowNibble = x >= hexX(column) + metrics_.charWidth && x < hexX(column) + hexCellWidth();
    }
    hit.position = std::min(rowStart(row) + column, byteCount);
    if (hit.position == byteCount)
        hit.lowNibble = false;
    return hit;
}
