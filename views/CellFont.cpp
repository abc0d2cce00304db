// SPDX-License-Identifier: MIT
#include "views/CellFont.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

// Rounds the advance of the digit 0 up to whole pixels and adds the difference as letter spacing,
// so an advance of 7.2 gives cells of 8 with 0.8 added.
CellFont MakeCellFont(QFont font)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const QFontMetricsF exact(font);
    const qreal advance = exact.horizontalAdvance(QLatin1Char('0'));
    CellFont cells;
    // Taking off 0.01 keeps a hair of rounding, such as 7.003, from widening the cell to 8.
    cells.charWidth = std::max(1, static_cast<int>(std::ceil(advance - 0.01)));
    font.setLetterSpacing(QFont::AbsoluteSpacing, cells.charWidth - advance);
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    cells.font = font;
    return cells;
}
