// SPDX-License-Identifier: MIT
#pragma once

#include "views/HexEditorTypes.h"
#include "views/HexLayout.h"
#include "views/HexOffsetFormat.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>

class HexEditorModel;
class QPainter;

// How the hex editor looks, beside the layout: its colours and drawing switches.
struct HexLook {
    HexLook();

    TMPHColors colors;
    HexOffsetFormat offsetFormat;
    bool drawGridLines = false;
    bool drawGutter3D = false;
    bool focusFrame = true;
    bool graySelectionIfNotFocused = true;
    QFont paintFont;
    int ascent = 12;
    // The two hex digits of each byte, made once.
    std::array<QString, 256> hexPairs;
};

// One paint of the hex editor's viewport: the field background, the rows,
// the offset gutter, the caret and the ruler, each drawn only where the
// paint rectangle needs it.
class HexPainter {
public:
    // What the widget knows of this paint.
    struct Frame {
        QRect area;
        int width;
        int height;
        int shift; // horizontal scroll in pixels
        bool focused;
        QColor light; // the palette's, for the 3D gutter edge
        QColor dark;
    };

    HexPainter(const HexLook &style, const HexEditorModel &data, const HexLayout &geometry,
               std::int64_t firstRow)
        : look(style)
        , model(data)
        , layout(geometry)
        , metrics(geometry.GetMetrics())
        , shownTop(firstRow)
    {
    }

    void Paint(QPainter &painter, const Frame &frame) const;

private:
    struct Context {
        QPainter &painter;
        QRect area;
        int width;
        int height;
        int shift;
        bool focused;
        QColor light;
        QColor dark;
        int firstRow; // rows counted from the top row shown
        int lastRow;
    };

    void paintFieldBackground(Context &context) const;
    void paintRows(Context &context) const;
    void paintGutter(Context &context) const;
    void paintCaret(Context &context) const;
    void paintRuler(Context &context) const;

    const HexLook &look;
    const HexEditorModel &model;
    const HexLayout &layout;
    const HexLayout::Metrics &metrics;
    std::int64_t shownTop;
};
