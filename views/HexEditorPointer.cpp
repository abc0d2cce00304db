// SPDX-License-Identifier: MIT
#include "views/HexEditorImpl.h"

#include "common/HexText.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

// Turns mouse, drag and wheel events into model calls, with points mapped to cells by hitAt, which
// adds the horizontal scroll to x and passes the top row shown for y. A left press extends the
// selection, arms a drag of the selected bytes or places the caret; the flags it sets tell the
// move and release handlers which gesture is running. A drop goes the other way, from text to
// inserted bytes, and calls dataChanged after the refresh.
HexLayout::Hit TMPHexEditorEx::Impl::hitAt(const QPoint &point) const
{
    return layout.HitTest(point.x() + q->horizontalScrollBar()->value(), point.y(), shownTop(), model.size());
}

void TMPHexEditorEx::mousePressEvent(QMouseEvent *event)
{
    Impl &d = *d_;
    if (event->button() != Qt::LeftButton || event->position().y() < d.layout.RulerHeight()) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const HexLayout::Hit hit = d.hitAt(event->position().toPoint());
    d.pressPoint = event->position().toPoint();
    if (event->modifiers() & Qt::ShiftModifier) {
        d.model.MoveCaret(hit.position, hit.field, true);
        d.selecting = true;
    } else if (d.oleDragDrop && d.model.IsSelected(hit.position)) {
        // The caret is left alone for now, because placing it would drop the selection that a drag
        // needs. The next move or the release decides whether this was a drag or a click.
        d.dragPending = true;
    } else {
        d.model.PointCaret(hit.position, hit.field, hit.lowNibble);
        d.pressPosition = hit.position;
        d.pressField = hit.field;
        d.selecting = true;
    }
    d.refresh(true);
}

void TMPHexEditorEx::mouseMoveEvent(QMouseEvent *event)
{
    Impl &d = *d_;
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    if (d.dragPending) {
        if ((point - d.pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared first, because startDrag returns only when the drag has ended; a set flag
            // would make a later release count as a click into the selection.
            d.dragPending = false;
            d.startDrag();
        }
        return;
    }
    if (!d.selecting)
        return;
    const HexLayout::Hit hit = d.hitAt(point);
    // Small movements within the pressed byte select nothing, so a plain click keeps its caret.
    // Once the selection has reached another byte the caret has left pressPosition, and coming
    // back narrows the selection to the pressed byte.
    if (hit.position == d.pressPosition && d.model.CaretPosition() == d.pressPosition)
        return;
    // A hit may be the append position, which holds no byte, while SelectBytes takes an inclusive
    // end: with 10 bytes, a hit at 10 selects up to 9.
    const std::int64_t last = std::min(hit.position, d.model.size() - 1);
    d.model.SelectBytes(d.pressPosition, last, d.pressField);
    d.refresh(true);
}

void TMPHexEditorEx::mouseReleaseEvent(QMouseEvent *event)
{
    Impl &d = *d_;
    if (event->button() != Qt::LeftButton)
        return;
    if (d.dragPending) {
        // A click into the selection without a drag places the caret there.
        d.dragPending = false;
        const HexLayout::Hit hit = d.hitAt(event->position().toPoint());
        d.model.PointCaret(hit.position, hit.field, hit.lowNibble);
    }
    d.selecting = false;
    d.model.SettleCaret();
    d.refresh(true);
}

void TMPHexEditorEx::Impl::startDrag()
{
    const std::string text = model.SelectionAsText();
    auto *mime = new QMimeData;
    // Each byte becomes the character with the same code, zero bytes included since the length is
    // passed; dropEvent turns such characters back into the same bytes in the char field.
    mime->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    auto *drag = new QDrag(q);
    // The drag takes ownership of the mime data. Only copying is offered below, so the dragged
    // bytes stay in the model.
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
}

void TMPHexEditorEx::dragEnterEvent(QDragEnterEvent *event)
{
    if (d_->oleDragDrop && !d_->model.ReadOnly() && event->mimeData()->hasText())
        event->acceptProposedAction();
}

void TMPHexEditorEx::dragMoveEvent(QDragMoveEvent *event)
{
    if (d_->oleDragDrop && !d_->model.ReadOnly() && event->mimeData()->hasText())
        event->acceptProposedAction();
}

void TMPHexEditorEx::dropEvent(QDropEvent *event)
{
    Impl &d = *d_;
    if (!d.oleDragDrop || d.model.ReadOnly() || !event->mimeData()->hasText())
        return;
    const HexLayout::Hit hit = d.hitAt(event->position().toPoint());
    const QString text = event->mimeData()->text();
    std::vector<std::uint8_t> bytes;
    if (hit.field == HexField::Hex) {
        // Characters outside Latin-1 become "?", which separates like any non-digit.
        bytes = hexToBytes(text.toLatin1().toStdString(), HexReading::WholePairs);
    } else {
        for (QChar ch : text) {
            if (ch.unicode() <= 0xFF)
                bytes.push_back(static_cast<std::uint8_t>(ch.unicode()));
        }
    }
    // The drop is accepted only if bytes went in. The caret then follows them, and SettleCaret
    // lets the cursor locks act on it.
    if (d.model.InsertAt(hit.position, bytes, hit.field)) {
        event->acceptProposedAction();
        d.model.SettleCaret();
        d.refresh(true);
        d.dataChanged();
    }
}

void TMPHexEditorEx::wheelEvent(QWheelEvent *event)
{
    if (!d_->zoomOnWheel) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    QFont larger = font();
    const int step = event->angleDelta().y() > 0 ? 1 : -1;
    // A font sized in points reports a pixel size of -1, so the size really in use is asked of
    // QFontInfo.
    const int pixels = larger.pixelSize() > 0 ? larger.pixelSize() : QFontInfo(larger).pixelSize();
    larger.setPixelSize(std::clamp(pixels + step, 6, 72));
    setFont(larger);
    event->accept();
}
