// SPDX-License-Identifier: MIT
#include "views/HexPainter.h"

#include "common/HexText.h"
#include "views/HexCharTable.h"
#include "views/HexEditorModel.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace {
// Draws the hex editor's viewport in layers, each over the last. Paint turns the paint rectangle
// into a range of rows and puts it, with the scroll shift and the focus, into one Context that the
// steps share. Positions come from the layout, colours and ready-made digit pairs from HexLook.
// The order matters: rows scrolled sideways run under the gutter and are covered by it, and the
// caret goes over both. The painter holds its look, model and layout by reference, so they have to
// outlive it.
const QString DefaultOffsetFormat = QStringLiteral("8!10:|:");
}

// Parse's result is dereferenced at once, so DefaultOffsetFormat has to be a format it accepts.
HexLook::HexLook() : offsetFormat(*HexOffsetFormat::Parse(DefaultOffsetFormat))
{
    // An int counter, because a std::uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        hexPairs[byte] = QString::fromStdString(bytesToHex(&byte, 1));
    }
}

void HexPainter::Paint(QPainter &painter, const Frame &frame) const
{
    painter.setFont(look.paintFont);
    const QRect area = frame.area;
    const int rulerHeight = layout.RulerHeight();
    // Rows are found by dividing the height below the ruler by the line height. With a ruler of 20
    // pixels and lines of 16, an area from y 52 to 99 gives (52 - 20) / 16 = 2 and (99 - 20) / 16
    // = 4, so rows 2 to 4. An area starting within the ruler could give a negative row, which the
    // max turns into 0.
    const int lineHeight = metrics.lineHeight;
    // Only the rows the paint rectangle covers are read and drawn.
    Context context{painter,
                    area,
                    frame.width,
                    frame.height,
                    frame.shift,
                    frame.focused,
                    frame.light,
                    frame.dark,
                    std::max(0, (area.top() - rulerHeight) / lineHeight),
                    std::min(layout.VisibleRows(frame.height) - 1,
                             std::max(0, (area.bottom() - rulerHeight) / lineHeight))};
    painter.fillRect(area, look.colors.Background);
    paintFieldBackground(context);
    paintRows(context);
    paintGutter(context);
    paintCaret(context);
    if (rulerHeight > 0 && area.top() < rulerHeight)
        paintRuler(context);
}

void HexPainter::paintFieldBackground(Context &context) const
{
    // The field holding the caret gets its own background.
    const bool inHex = model.CaretField() == HexField::Hex;
    const int half = metrics.charWidth / 2;
    const int left = (inHex ? layout.HexFieldStart() : layout.CharFieldStart()) - half - context.shift;
    const int right = (inHex ? layout.HexFieldEnd() : layout.CharFieldEnd()) + half - context.shift;
    const int rulerHeight = layout.RulerHeight();
    // Scrolled sideways, this may reach under the gutter, which is painted later and covers it.
    context.painter.fillRect(QRect(left, rulerHeight, right - left, context.height - rulerHeight),
                             look.colors.ActiveFieldBackground);
}

void HexPainter::paintRows(Context &context) const
{
    QPainter &painter = context.painter;
    const std::int64_t count = model.size();
    const int bytesPerRow = metrics.bytesPerRow;
    const int shift = context.shift;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(bytesPerRow));
    QString hexText;
    QString charText;
    for (int r = context.firstRow; r <= context.lastRow; ++r) {
        const std::int64_t start = layout.RowStart(shownTop + r);
        // A row starting exactly at the end passes: it has no bytes but still gets its grid line.
        if (start > count)
            break;
        const int n = static_cast<int>(std::min<std::int64_t>(bytesPerRow, count - start));
        model.Bytes().Read(start, n, row.data());
        const int y = layout.RowY(r);
        const int baseline = y + look.ascent;

        // Each row is drawn as runs of cells that look alike: one string per
        // run, so a plain row costs three text calls.
        hexText.clear();
        charText.clear();
        for (int c = 0; c < n; ++c) {
            const std::uint8_t byte = row[static_cast<std::size_t>(c)];
            if (c > 0) {
                // The spaces between two pairs are their distance in characters less the two
                // digits: with characters 8 pixels wide and pairs 24 apart, 24 / 8 - 2 = 1. This
                // keeps hexText in step with HexX, which the cuts below rely on.
                const int gap = (layout.HexX(c) - layout.HexX(c - 1)) / metrics.charWidth - 2;
                hexText.append(QString(gap, QLatin1Char(' ')));
            }
            hexText += look.hexPairs[byte];
            charText += QChar(shownCharacter(model.Translation(), model.MaskChar(), byte));
        }
        // Selection wins over change, and change over the column colours.
        auto styleOf = [&](int c, QColor &text, QColor &back) {
            const std::int64_t position = start + c;
            if (model.IsSelected(position)) {
                const bool gray = !context.focused && look.graySelectionIfNotFocused;
                text = gray ? look.colors.InactiveSelectionText : look.colors.SelectionText;
                back = gray ? look.colors.InactiveSelectionBackground : look.colors.SelectionBackground;
            } else if (model.IsChanged(position)) {
                text = look.colors.ChangedText;
                back = look.colors.ChangedBackground;
            } else {
                text = c % 2 == 0 ? look.colors.OddColumn : look.colors.EvenColumn;
                // An invalid colour means no fill, so the field background stays visible.
                back = QColor();
            }
        };
        for (int c = 0; c < n;) {
            QColor text, back;
            styleOf(c, text, back);
            int end = c + 1;
            for (; end < n; ++end) {
                QColor nextText, nextBack;
                styleOf(end, nextText, nextBack);
                // Plain cells of even and odd columns join into one run only where the two column
                // colours are equal.
                if (nextText != text || nextBack != back)
                    break;
            }
            const int hexLeft = layout.HexX(c) - shift;
            const int hexRight = layout.HexX(end - 1) + layout.HexCellWidth() - shift;
            const int charLeft = layout.CharX(c) - shift;
            const int charRight = layout.CharX(end) - shift;
            if (back.isValid()) {
                painter.fillRect(QRect(hexLeft, y, hexRight - hexLeft, metrics.lineHeight), back);
                painter.fillRect(QRect(charLeft, y, charRight - charLeft, metrics.lineHeight), back);
            }
            painter.setPen(text);
            // Pixel distances become indexes into hexText. With 8-pixel characters, pairs 24
            // pixels apart and a run of columns 2 and 3, hexFrom is 48 / 8 = 6 and hexTo is 72 / 8
            // + 2 = 11: two pairs and the space between them.
            const int hexFrom = (layout.HexX(c) - layout.HexX(0)) / metrics.charWidth;
            const int hexTo = (layout.HexX(end - 1) - layout.HexX(0)) / metrics.charWidth + 2;
            painter.drawText(QPoint(hexLeft, baseline), hexText.mid(hexFrom, hexTo - hexFrom));
            painter.drawText(QPoint(charLeft, baseline), charText.mid(c, end - c));
            c = end;
        }
        if (look.drawGridLines) {
            painter.setPen(look.colors.Grid);
            painter.drawLine(0, y + metrics.lineHeight - 1, context.width, y + metrics.lineHeight - 1);
        }
    }
}

void HexPainter::paintGutter(Context &context) const
{
    // The gutter stays put when the rows scroll sideways.
    QPainter &painter = context.painter;
    const int gutterWidth = metrics.gutterWidth;
    const std::int64_t caretRow = layout.RowOf(model.CaretPosition());
    const std::int64_t lastRow = layout.RowCount(model.size()) - 1;
    const int rulerHeight = layout.RulerHeight();
    for (int r = context.firstRow; r <= context.lastRow && shownTop + r <= lastRow; ++r) {
        const std::int64_t rowIndex = shownTop + r;
        const int y = layout.RowY(r);
        const bool current = rowIndex == caretRow;
        painter.fillRect(QRect(0, y, gutterWidth, metrics.lineHeight),
                         current ? look.colors.CurrentOffsetBackground : look.colors.OffsetBackGround);
        painter.setPen(current ? look.colors.CurrentOffset : look.colors.Offset);
        painter.drawText(QPoint(metrics.charWidth / 4 + 1, y + look.ascent),
                         look.offsetFormat.Format(layout.RowStart(rowIndex)));
    }
    // The strip below the last offset drawn. With 10 rows, shownTop 5 and a paint range up to row
    // 20, the min gives 4, so the fill starts at row 5.
    const int rowsBottom = layout.RowY(std::min<std::int64_t>(context.lastRow, lastRow - shownTop) + 1);
    if (rowsBottom < context.height)
        painter.fillRect(QRect(0, rowsBottom, gutterWidth, context.height - rowsBottom),
                         look.colors.OffsetBackGround);
    // Drawn after the fills, which would otherwise cover these two edge lines.
    if (look.drawGutter3D) {
        painter.setPen(context.light);
        painter.drawLine(gutterWidth - 2, rulerHeight, gutterWidth - 2, context.height);
        painter.setPen(context.dark);
        painter.drawLine(gutterWidth - 1, rulerHeight, gutterWidth - 1, context.height);
    }
}

void HexPainter::paintCaret(Context &context) const
{
    // A frame round its cell, a lighter one round the same byte in the other field.
    const std::int64_t caret = model.CaretPosition();
    const std::int64_t caretRow = layout.RowOf(caret);
    if (caretRow < shownTop + context.firstRow || caretRow > shownTop + context.lastRow)
        return;
    QPainter &painter = context.painter;
    const bool inHex = model.CaretField() == HexField::Hex;
    const int column = layout.ColumnOf(caret);
    const int y = layout.RowY(caretRow - shownTop);
    const QRect hexCell(layout.HexX(column) - context.shift, y, layout.HexCellWidth(), metrics.lineHeight);
    const QRect charCell(layout.CharX(column) - context.shift, y, metrics.charWidth, metrics.lineHeight);
    const QRect own = inHex ? hexCell : charCell;
    const QRect other = inHex ? charCell : hexCell;
    const QColor frame = context.focused ? look.colors.CursorFrame : look.colors.NonFocusCursorFrame;
    // The gutter is already painted, so a cell scrolled wholly beneath it is skipped, or its frame
    // would show on top of the offsets.
    if (own.right() > metrics.gutterWidth) {
        if (look.focusFrame) {
            // A 2-pixel pen reaches 1 pixel to each side of its path, so the inset by 1 keeps the
            // frame within the cell.
            painter.setPen(QPen(frame, 2));
            painter.drawRect(own.adjusted(1, 1, -1, -1));
        } else {
            painter.fillRect(QRect(own.left(), own.bottom() - 1, own.width(), 2), frame);
        }
        if (model.CaretAtLowNibble())
            painter.fillRect(QRect(own.left() + metrics.charWidth, own.bottom() - 3, metrics.charWidth, 2),
                             frame);
    }
    if (other.right() > metrics.gutterWidth) {
        painter.setPen(QPen(frame, 1, Qt::DotLine));
        painter.drawRect(other.adjusted(0, 0, -1, -1));
    }
}

void HexPainter::paintRuler(Context &context) const
{
    QPainter &painter = context.painter;
    const int rulerHeight = layout.RulerHeight();
    painter.fillRect(QRect(0, 0, context.width, rulerHeight), look.colors.OffsetBackGround);
    painter.setPen(look.colors.RulerText);
    const int baseline = look.ascent + 1;
    for (int c = 0; c < metrics.bytesPerRow; ++c) {
        // The mask keeps the index within the 256 pairs, so column 256 is labelled like column 0.
        const QString &label = look.hexPairs[static_cast<std::size_t>(c & 0xFF)];
        painter.drawText(QPoint(layout.HexX(c) - context.shift, baseline), label);
        // A character cell has room for one digit, so it shows the low one.
        painter.drawText(QPoint(layout.CharX(c) - context.shift, baseline), label.right(1));
    }
    // Painted after the labels, to cover those scrolled sideways into the corner above the gutter.
    painter.fillRect(QRect(0, 0, metrics.gutterWidth, rulerHeight), look.colors.OffsetBackGround);
    painter.setPen(look.colors.Grid);
    painter.drawLine(0, rulerHeight - 1, context.width, rulerHeight - 1);
}
