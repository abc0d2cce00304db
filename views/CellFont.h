// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>

// A font for text drawn in fixed cells, one character each: every advance is
// rounded up to whole pixels, so one string per run lands on the same cells as
// integer layout arithmetic; glyphs are looked up without shaping, which is
// all one character a cell needs and makes a repaint under a flood cheaper.
struct CellFont {
    QFont font;
    int charWidth = 1;
};

CellFont MakeCellFont(QFont font);
