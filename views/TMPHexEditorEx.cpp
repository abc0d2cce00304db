#include "views/TMPHexEditorEx.h"

#include "views/HexCharTable.h"
#include "views/HexEditorModel.h"
#include "views/HexLayout.h"
#include "views/HexOffsetFormat.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// Appends repaint at most this often; a flood of small blocks then costs
// about sixty paints a second however many blocks arrive.
constexpr int RepaintPaceMs = 16;
constexpr int DefaultFontPixels = 16;
constexpr char HexDigits[] = "0123456789ABCDEF";
const QString DefaultOffsetFormat = QStringLiteral("8!10:|:");

int clampToInt(std::int64_t value)
{
    return static_cast<int>(std::min<std::int64_t>(value, INT_MAX));
}

} // namespace

struct TMPHexEditorEx::Impl {
    explicit Impl(TMPHexEditorEx *owner) : q(owner) {}

    TMPHexEditorEx *q;
    HexEditorModel model;
    HexLayout layout;
    HexLayout::Metrics metrics;
    int gutterWidthSetting = 80;
    TMPHColors colors;
    QString offsetFormatText = DefaultOffsetFormat;
    HexOffsetFormat offsetFormat = *HexOffsetFormat::parse(DefaultOffsetFormat);
    bool drawGridLines = false;
    bool drawGutter3D = false;
    bool focusFrame = true;
    bool graySelectionIfNotFocused = true;
    bool zoomOnWheel = false;
    bool oleDragDrop = true;

    QFont paintFont;
    int ascent = 12;

    QTimer flushTimer;
    QElapsedTimer sinceFlush;
    bool followPending = false;
    long long paintCount = 0;

    bool selecting = false;
    bool dragPending = false;
    std::int64_t pressPosition = 0;
    HexField pressField = HexField::Hex;
    QPoint pressPoint;

    std::array<QString, 256> hexPairs;

    void updateFontMetrics();
    void relayout();
    void updateScrollBars();
    void ensureCaretVisible();
    void refresh(bool followCaret);
    void requestFlush(bool followCaret);
    void flush();
    void flushIfPending();
    void dataChanged();
    std::int64_t topRow() const { return q->verticalScrollBar()->value(); }
    HexLayout::Hit hitAt(const QPoint &point) const;
    void keyNavigation(QKeyEvent *event, bool &handled, bool &changed);
    void typeKey(char key, bool &changed);
    void copySelection() const;
    void startDrag();
};

void TMPHexEditorEx::Impl::updateFontMetrics()
{
    // Every glyph advance is rounded up to whole pixels, so one string per row
    // lands on the same cells as the layout's integer arithmetic.
    QFont font = q->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const QFontMetricsF exact(font);
    const qreal advance = exact.horizontalAdvance(QLatin1Char('0'));
    const int width = std::max(1, static_cast<int>(std::ceil(advance - 0.01)));
    font.setLetterSpacing(QFont::AbsoluteSpacing, width - advance);
    paintFont = font;
    const QFontMetrics fm(font);
    metrics.charWidth = width;
    metrics.lineHeight = std::max(1, fm.height());
    ascent = fm.ascent();
    relayout();
}

void TMPHexEditorEx::Impl::relayout()
{
    // The gutter keeps its set width unless the offset text would be cut.
    const int textWidth = static_cast<int>(offsetFormat.format(0).size()) * metrics.charWidth;
    metrics.gutterWidth = std::max(gutterWidthSetting, textWidth + metrics.charWidth / 2 + 2);
    layout.setMetrics(metrics);
    updateScrollBars();
    q->viewport()->update();
}

void TMPHexEditorEx::Impl::updateScrollBars()
{
    const QSize size = q->viewport()->size();
    const std::int64_t rows = layout.rowCount(model.size());
    const int visible = layout.fullyVisibleRows(size.height());
    QScrollBar *vertical = q->verticalScrollBar();
    vertical->setRange(0, clampToInt(std::max<std::int64_t>(0, rows - visible)));
    vertical->setPageStep(visible);
    vertical->setSingleStep(1);
    QScrollBar *horizontal = q->horizontalScrollBar();
    horizontal->setRange(0, std::max(0, layout.totalWidth() - size.width()));
    horizontal->setPageStep(size.width());
    horizontal->setSingleStep(metrics.charWidth);
}

void TMPHexEditorEx::Impl::ensureCaretVisible()
{
    const std::int64_t caret = model.caretPosition();
    const std::int64_t row = layout.rowOf(caret);
    const int visible = layout.fullyVisibleRows(q->viewport()->height());
    QScrollBar *vertical = q->verticalScrollBar();
    if (row < topRow())
        vertical->setValue(clampToInt(row));
    else if (row >= topRow() + visible)
        vertical->setValue(clampToInt(row - visible + 1));

    const int column = layout.columnOf(caret);
    const bool inHex = model.caretField() == HexField::Hex;
    const int left = inHex ? layout.hexX(column) : layout.charX(column);
    const int right = left + (inHex ? layout.hexCellWidth() : metrics.charWidth);
    QScrollBar *horizontal = q->horizontalScrollBar();
    const int width = q->viewport()->width();
    if (left - metrics.gutterWidth < horizontal->value())
        horizontal->setValue(std::max(0, left - metrics.gutterWidth));
    else if (right > horizontal->value() + width)
        horizontal->setValue(right - width);
}

void TMPHexEditorEx::Impl::refresh(bool followCaret)
{
    flushTimer.stop();
    followPending = followPending || followCaret;
    flush();
}

void TMPHexEditorEx::Impl::requestFlush(bool followCaret)
{
    followPending = followPending || followCaret;
    if (flushTimer.isActive())
        return;
    const qint64 wait = RepaintPaceMs - sinceFlush.elapsed();
    flushTimer.start(static_cast<int>(std::max<qint64>(0, wait)));
}

void TMPHexEditorEx::Impl::flush()
{
    updateScrollBars();
    if (followPending)
        ensureCaretVisible();
    followPending = false;
    q->viewport()->update();
    sinceFlush.restart();
}

void TMPHexEditorEx::Impl::flushIfPending()
{
    if (flushTimer.isActive()) {
        flushTimer.stop();
        flush();
    }
}

void TMPHexEditorEx::Impl::dataChanged()
{
    if (q->OnChange)
        q->OnChange(q);
}

HexLayout::Hit TMPHexEditorEx::Impl::hitAt(const QPoint &point) const
{
    return layout.hitTest(point.x() + q->horizontalScrollBar()->value(), point.y(), topRow(), model.size());
}

TMPHexEditorEx::TMPHexEditorEx(QWidget *parent) : QAbstractScrollArea(parent), d_(std::make_unique<Impl>(this))
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(DefaultFontPixels);
    setFont(font);
    for (int b = 0; b < 256; ++b) {
        const char pair[2] = {HexDigits[b >> 4], HexDigits[b & 15]};
        d_->hexPairs[static_cast<std::size_t>(b)] = QString::fromLatin1(pair, 2);
    }
    d_->flushTimer.setSingleShot(true);
    connect(&d_->flushTimer, &QTimer::timeout, this, [this] { d_->flush(); });
    d_->sinceFlush.start();
    d_->updateFontMetrics();
}

TMPHexEditorEx::~TMPHexEditorEx() = default;

int TMPHexEditorEx::ByteCount() const
{
    return clampToInt(d_->model.size());
}

void TMPHexEditorEx::ReadBytes(void *Buffer, int Start, int Count) const
{
    if (Start < 0 || Count < 0 || static_cast<std::int64_t>(Start) + Count > d_->model.size()
        || (Buffer == nullptr && Count > 0))
        throw EMPHexEditor(DataOutOfBoundsText);
    d_->model.bytes().read(Start, Count, static_cast<std::uint8_t *>(Buffer));
}

void TMPHexEditorEx::AppendBytes(const void *Buffer, int Count, const QString &UndoDescription, bool MoveCaret)
{
    if (!d_->model.append(static_cast<const std::uint8_t *>(Buffer), Count, UndoDescription, MoveCaret))
        return;
    d_->requestFlush(MoveCaret);
    d_->dataChanged();
}

void TMPHexEditorEx::ClearData()
{
    d_->model.clear();
    d_->refresh(true);
    d_->dataChanged();
}

void TMPHexEditorEx::MoveCaretToField(bool CharField)
{
    d_->model.moveCaretToField(CharField ? HexField::Char : HexField::Hex);
    d_->refresh(true);
}

void TMPHexEditorEx::SettleCaret()
{
    d_->model.settleCaret();
    d_->refresh(true);
}

std::string TMPHexEditorEx::DataAsText() const
{
    return d_->model.dataAsText();
}

std::string TMPHexEditorEx::DataAsHexText() const
{
    return d_->model.dataAsHexText();
}

bool TMPHexEditorEx::ReadOnlyView() const { return d_->model.readOnly; }
void TMPHexEditorEx::SetReadOnlyView(bool Value) { d_->model.readOnly = Value; }
bool TMPHexEditorEx::InsertMode() const { return d_->model.insertMode; }
void TMPHexEditorEx::SetInsertMode(bool Value)
{
    d_->model.insertMode = Value;
    viewport()->update();
}
TMPHLockCursorField TMPHexEditorEx::LockCursorAtField() const { return d_->model.fieldLock; }
void TMPHexEditorEx::SetLockCursorAtField(TMPHLockCursorField Value) { d_->model.fieldLock = Value; }
bool TMPHexEditorEx::LockCursorInAppendMode() const { return d_->model.appendLock; }
void TMPHexEditorEx::SetLockCursorInAppendMode(bool Value) { d_->model.appendLock = Value; }
TMPHTranslationKind TMPHexEditorEx::Translation() const { return d_->model.translation; }
void TMPHexEditorEx::SetTranslation(TMPHTranslationKind Value)
{
    d_->model.translation = Value;
    viewport()->update();
}
QString TMPHexEditorEx::OffsetFormat() const { return d_->offsetFormatText; }
void TMPHexEditorEx::SetOffsetFormat(const QString &Value)
{
    auto parsed = HexOffsetFormat::parse(Value);
    if (!parsed)
        throw EMPHexEditor("Invalid offset format: " + Value.toStdString());
    d_->offsetFormat = *parsed;
    d_->offsetFormatText = Value;
    d_->relayout();
}
int TMPHexEditorEx::GutterWidth() const { return d_->gutterWidthSetting; }
void TMPHexEditorEx::SetGutterWidth(int Pixels)
{
    d_->gutterWidthSetting = std::max(0, Pixels);
    d_->relayout();
}
int TMPHexEditorEx::MaskChar() const { return d_->model.maskChar; }
void TMPHexEditorEx::SetMaskChar(int Value)
{
    d_->model.maskChar = std::clamp(Value, 0, 255);
    viewport()->update();
}
int TMPHexEditorEx::BytesPerRow() const { return d_->metrics.bytesPerRow; }
void TMPHexEditorEx::SetBytesPerRow(int Value)
{
    d_->metrics.bytesPerRow = std::clamp(Value, 1, 256);
    d_->relayout();
    d_->refresh(true);
}
int TMPHexEditorEx::BytesPerColumn() const { return d_->metrics.bytesPerColumn; }
void TMPHexEditorEx::SetBytesPerColumn(int Value)
{
    d_->metrics.bytesPerColumn = std::clamp(Value, 1, 256);
    d_->relayout();
}
int TMPHexEditorEx::BytesPerBlock() const { return d_->metrics.bytesPerBlock; }
void TMPHexEditorEx::SetBytesPerBlock(int Value)
{
    d_->metrics.bytesPerBlock = std::clamp(Value, 0, 256);
    d_->relayout();
}
bool TMPHexEditorEx::ShowRuler() const { return d_->metrics.showRuler; }
void TMPHexEditorEx::SetShowRuler(bool Value)
{
    d_->metrics.showRuler = Value;
    d_->relayout();
}
bool TMPHexEditorEx::DrawGridLines() const { return d_->drawGridLines; }
void TMPHexEditorEx::SetDrawGridLines(bool Value)
{
    d_->drawGridLines = Value;
    viewport()->update();
}
bool TMPHexEditorEx::DrawGutter3D() const { return d_->drawGutter3D; }
void TMPHexEditorEx::SetDrawGutter3D(bool Value)
{
    d_->drawGutter3D = Value;
    viewport()->update();
}
bool TMPHexEditorEx::FocusFrame() const { return d_->focusFrame; }
void TMPHexEditorEx::SetFocusFrame(bool Value)
{
    d_->focusFrame = Value;
    viewport()->update();
}
bool TMPHexEditorEx::GraySelectionIfNotFocused() const { return d_->graySelectionIfNotFocused; }
void TMPHexEditorEx::SetGraySelectionIfNotFocused(bool Value)
{
    d_->graySelectionIfNotFocused = Value;
    viewport()->update();
}
bool TMPHexEditorEx::ZoomOnWheel() const { return d_->zoomOnWheel; }
void TMPHexEditorEx::SetZoomOnWheel(bool Value) { d_->zoomOnWheel = Value; }
bool TMPHexEditorEx::OleDragDrop() const { return d_->oleDragDrop; }
void TMPHexEditorEx::SetOleDragDrop(bool Value) { d_->oleDragDrop = Value; }
const TMPHColors &TMPHexEditorEx::Colors() const { return d_->colors; }
void TMPHexEditorEx::SetColors(const TMPHColors &Value)
{
    d_->colors = Value;
    viewport()->update();
}

void TMPHexEditorEx::Repaint()
{
    viewport()->update();
}

int TMPHexEditorEx::CaretPosition() const { return clampToInt(d_->model.caretPosition()); }
bool TMPHexEditorEx::CaretInCharField() const { return d_->model.caretField() == HexField::Char; }
bool TMPHexEditorEx::CaretAtLowNibble() const { return d_->model.caretAtLowNibble(); }
int TMPHexEditorEx::SelectionStart() const { return clampToInt(d_->model.selectionStart()); }
int TMPHexEditorEx::SelectionCount() const
{
    return clampToInt(d_->model.selectionEnd() - d_->model.selectionStart());
}

void TMPHexEditorEx::SelectAll()
{
    d_->model.selectAll();
    d_->refresh(false);
}

void TMPHexEditorEx::CopyToClipboard() const
{
    d_->copySelection();
}

void TMPHexEditorEx::Impl::copySelection() const
{
    if (!model.hasSelection())
        return;
    const std::string text = model.selectionAsText();
    QApplication::clipboard()->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

bool TMPHexEditorEx::CanUndo() const { return !d_->model.readOnly && d_->model.canUndo(); }
bool TMPHexEditorEx::CanRedo() const { return !d_->model.readOnly && d_->model.canRedo(); }

void TMPHexEditorEx::Undo()
{
    if (d_->model.undo()) {
        d_->refresh(true);
        d_->dataChanged();
    }
}

void TMPHexEditorEx::Redo()
{
    if (d_->model.redo()) {
        d_->refresh(true);
        d_->dataChanged();
    }
}

bool TMPHexEditorEx::ByteChanged(int Position) const { return d_->model.isChanged(Position); }

int TMPHexEditorEx::TopRow() const
{
    d_->flushIfPending();
    return clampToInt(d_->topRow());
}

QRect TMPHexEditorEx::CellRect(int Position, bool CharField) const
{
    d_->flushIfPending();
    const HexLayout &layout = d_->layout;
    const int column = layout.columnOf(Position);
    const int x = (CharField ? layout.charX(column) : layout.hexX(column)) - horizontalScrollBar()->value();
    const int y = layout.rowY(layout.rowOf(Position) - d_->topRow());
    return QRect(x, y, CharField ? d_->metrics.charWidth : layout.hexCellWidth(), d_->metrics.lineHeight);
}

long long TMPHexEditorEx::PaintCount() const { return d_->paintCount; }

void TMPHexEditorEx::paintEvent(QPaintEvent *event)
{
    ++d_->paintCount;
    Impl &d = *d_;
    const HexEditorModel &model = d.model;
    const HexLayout &layout = d.layout;
    const TMPHColors &colors = d.colors;
    const HexLayout::Metrics &m = d.metrics;

    QPainter painter(viewport());
    painter.setFont(d.paintFont);
    const QRect area = event->rect();
    const int width = viewport()->width();
    const int height = viewport()->height();
    const int shift = horizontalScrollBar()->value();
    painter.fillRect(area, colors.Background);

    const bool focused = hasFocus();
    const bool inHex = model.caretField() == HexField::Hex;
    const int rulerHeight = layout.rulerHeight();
    const std::int64_t count = model.size();
    const std::int64_t top = d.topRow();
    const std::int64_t caretRow = layout.rowOf(model.caretPosition());
    const int bytesPerRow = m.bytesPerRow;

    // The field holding the caret gets its own background.
    {
        const int left = (inHex ? layout.hexFieldStart() - m.charWidth / 2 : layout.charFieldStart() - m.charWidth / 2) - shift;
        const int right = (inHex ? layout.hexFieldEnd() + m.charWidth / 2 : layout.charFieldEnd() + m.charWidth / 2) - shift;
        painter.fillRect(QRect(left, rulerHeight, right - left, height - rulerHeight), colors.ActiveFieldBackground);
    }

    // Only the rows the paint rectangle covers are read and drawn.
    const int firstVisible = std::max(0, (area.top() - rulerHeight) / m.lineHeight);
    const int lastVisible = std::min(layout.visibleRows(height) - 1,
                                     std::max(0, (area.bottom() - rulerHeight) / m.lineHeight));
    std::vector<std::uint8_t> row(static_cast<std::size_t>(bytesPerRow));
    QString hexText;
    QString charText;
    for (int r = firstVisible; r <= lastVisible; ++r) {
        const std::int64_t rowIndex = top + r;
        const std::int64_t start = layout.rowStart(rowIndex);
        if (start > count)
            break;
        const int n = static_cast<int>(std::min<std::int64_t>(bytesPerRow, count - start));
        model.bytes().read(start, n, row.data());
        const int y = layout.rowY(r);
        const int baseline = y + d.ascent;

        // Each row is drawn as runs of cells that look alike: one string per
        // run, so a plain row costs three text calls.
        hexText.clear();
        charText.clear();
        for (int c = 0; c < n; ++c) {
            const std::uint8_t byte = row[static_cast<std::size_t>(c)];
            if (c > 0) {
                const int gap = (layout.hexX(c) - layout.hexX(c - 1)) / m.charWidth - 2;
                hexText.append(QString(gap, QLatin1Char(' ')));
            }
            hexText += d.hexPairs[byte];
            charText += QChar(shownCharacter(model.translation, model.maskChar, byte));
        }
        auto styleOf = [&](int c, QColor &text, QColor &back) {
            const std::int64_t position = start + c;
            if (model.isSelected(position)) {
                const bool gray = !focused && d.graySelectionIfNotFocused;
                text = gray ? colors.InactiveSelectionText : colors.SelectionText;
                back = gray ? colors.InactiveSelectionBackground : colors.SelectionBackground;
            } else if (model.isChanged(position)) {
                text = colors.ChangedText;
                back = colors.ChangedBackground;
            } else {
                text = c % 2 == 0 ? colors.OddColumn : colors.EvenColumn;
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
                if (nextText != text || nextBack != back)
                    break;
            }
            const int hexLeft = layout.hexX(c) - shift;
            const int hexRight = layout.hexX(end - 1) + layout.hexCellWidth() - shift;
            const int charLeft = layout.charX(c) - shift;
            const int charRight = layout.charX(end) - shift;
            if (back.isValid()) {
                painter.fillRect(QRect(hexLeft, y, hexRight - hexLeft, m.lineHeight), back);
                painter.fillRect(QRect(charLeft, y, charRight - charLeft, m.lineHeight), back);
            }
            painter.setPen(text);
            const int hexFrom = (layout.hexX(c) - layout.hexX(0)) / m.charWidth;
            const int hexTo = (layout.hexX(end - 1) - layout.hexX(0)) / m.charWidth + 2;
            painter.drawText(QPoint(hexLeft, baseline), hexText.mid(hexFrom, hexTo - hexFrom));
            painter.drawText(QPoint(charLeft, baseline), charText.mid(c, end - c));
            c = end;
        }
        if (d.drawGridLines) {
            painter.setPen(colors.Grid);
            painter.drawLine(0, y + m.lineHeight - 1, width, y + m.lineHeight - 1);
        }

        // The gutter stays put when the rows scroll sideways.
        const bool current = rowIndex == caretRow;
        painter.fillRect(QRect(0, y, m.gutterWidth, m.lineHeight),
                         current ? colors.CurrentOffsetBackground : colors.OffsetBackGround);
        painter.setPen(current ? colors.CurrentOffset : colors.Offset);
        painter.drawText(QPoint(m.charWidth / 4 + 1, baseline), d.offsetFormat.format(start));
    }
    const int rowsBottom = layout.rowY(lastVisible + 1);
    if (rowsBottom < height)
        painter.fillRect(QRect(0, rowsBottom, m.gutterWidth, height - rowsBottom), colors.OffsetBackGround);
    if (d.drawGutter3D) {
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(m.gutterWidth - 2, rulerHeight, m.gutterWidth - 2, height);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(m.gutterWidth - 1, rulerHeight, m.gutterWidth - 1, height);
    }

    // Caret: a frame round its cell, a lighter one round the same byte in the other field.
    const std::int64_t caret = model.caretPosition();
    if (caretRow >= top && caretRow <= top + lastVisible) {
        const int column = layout.columnOf(caret);
        const int y = layout.rowY(caretRow - top);
        const QRect hexCell(layout.hexX(column) - shift, y, layout.hexCellWidth(), m.lineHeight);
        const QRect charCell(layout.charX(column) - shift, y, m.charWidth, m.lineHeight);
        const QRect own = inHex ? hexCell : charCell;
        const QRect other = inHex ? charCell : hexCell;
        const QColor frame = focused ? colors.CursorFrame : colors.NonFocusCursorFrame;
        if (own.right() > m.gutterWidth) {
            if (d.focusFrame) {
                painter.setPen(QPen(frame, 2));
                painter.drawRect(own.adjusted(1, 1, -1, -1));
            } else {
                painter.fillRect(QRect(own.left(), own.bottom() - 1, own.width(), 2), frame);
            }
            if (model.caretAtLowNibble())
                painter.fillRect(QRect(own.left() + m.charWidth, own.bottom() - 3, m.charWidth, 2), frame);
        }
        if (other.right() > m.gutterWidth) {
            painter.setPen(QPen(frame, 1, Qt::DotLine));
            painter.drawRect(other.adjusted(0, 0, -1, -1));
        }
    }

    if (rulerHeight > 0 && area.top() < rulerHeight) {
        painter.fillRect(QRect(0, 0, width, rulerHeight), colors.OffsetBackGround);
        painter.setPen(colors.RulerText);
        const int baseline = d.ascent + 1;
        for (int c = 0; c < bytesPerRow; ++c) {
            const QString label = d.hexPairs[static_cast<std::size_t>(c & 0xFF)];
            painter.drawText(QPoint(layout.hexX(c) - shift, baseline), label);
            painter.drawText(QPoint(layout.charX(c) - shift, baseline), label.right(1));
        }
        painter.fillRect(QRect(0, 0, m.gutterWidth, rulerHeight), colors.OffsetBackGround);
        painter.setPen(colors.Grid);
        painter.drawLine(0, rulerHeight - 1, width, rulerHeight - 1);
    }
}

void TMPHexEditorEx::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    d_->updateScrollBars();
}

void TMPHexEditorEx::scrollContentsBy(int, int)
{
    // Ruler and gutter stay where they are, so the whole view is drawn again.
    viewport()->update();
}

void TMPHexEditorEx::Impl::keyNavigation(QKeyEvent *event, bool &handled, bool &changed)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const std::int64_t caret = model.caretPosition();
    const std::int64_t bytesPerRow = metrics.bytesPerRow;
    const std::int64_t count = model.size();
    const HexField field = model.caretField();
    const std::int64_t page = std::max(1, layout.fullyVisibleRows(q->viewport()->height())) * bytesPerRow;
    handled = true;
    auto move = [&](std::int64_t wanted) {
        model.moveCaret(wanted, field, shift);
        refresh(true);
    };
    switch (event->key()) {
    case Qt::Key_Left:
        move(caret - 1);
        return;
    case Qt::Key_Right:
        move(caret + 1);
        return;
    case Qt::Key_Up:
        move(caret >= bytesPerRow ? caret - bytesPerRow : caret);
        return;
    case Qt::Key_Down:
        move(caret + bytesPerRow <= count ? caret + bytesPerRow : caret);
        return;
    case Qt::Key_PageUp:
        q->verticalScrollBar()->setValue(q->verticalScrollBar()->value() - static_cast<int>(page / bytesPerRow));
        move(caret >= page ? caret - page : caret % bytesPerRow);
        return;
    case Qt::Key_PageDown: {
        q->verticalScrollBar()->setValue(q->verticalScrollBar()->value() + static_cast<int>(page / bytesPerRow));
        std::int64_t wanted = caret + page;
        while (wanted > count)
            wanted -= bytesPerRow;
        move(std::max(wanted, caret));
        return;
    }
    case Qt::Key_Home:
        move(control ? 0 : caret - caret % bytesPerRow);
        return;
    case Qt::Key_End:
        move(control ? count : std::min(caret - caret % bytesPerRow + bytesPerRow - 1, count));
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (model.switchField())
            refresh(true);
        handled = false;  // the character still goes to the key event
        return;
    case Qt::Key_Backspace:
        // Deletes as a typed character, after the key event has seen it.
        handled = false;
        return;
    case Qt::Key_Delete:
        changed = model.deleteForward();
        refresh(true);
        return;
    case Qt::Key_Insert:
        if (event->modifiers() == Qt::NoModifier && !model.readOnly)
            q->SetInsertMode(!model.insertMode);
        return;
    default:
        break;
    }
    if (control) {
        switch (event->key()) {
        case Qt::Key_A:
            model.selectAll();
            refresh(false);
            return;
        case Qt::Key_C:
            copySelection();
            return;
        case Qt::Key_Z:
            changed = shift ? model.redo() : model.undo();
            refresh(true);
            return;
        case Qt::Key_Y:
            changed = model.redo();
            refresh(true);
            return;
        default:
            break;
        }
    }
    handled = false;
}

void TMPHexEditorEx::Impl::typeKey(char key, bool &changed)
{
    if (q->OnKeyPress)
        q->OnKeyPress(q, key);
    // The handler may have changed the data or the caret: the stored byte
    // goes wherever the caret stands now.
    if (key == '\b') {
        if (model.deleteBackward()) {
            changed = true;
            refresh(true);
        }
        return;
    }
    if (model.typeCharacter(static_cast<std::uint8_t>(key))) {
        changed = true;
        refresh(true);
    }
}

void TMPHexEditorEx::keyPressEvent(QKeyEvent *event)
{
    Impl &d = *d_;
    // Whatever moved the caret since, the locks hold before any key.
    d.model.settleCaret();
    bool handled = false;
    bool changed = false;
    d.keyNavigation(event, handled, changed);
    if (changed) {
        d.dataChanged();
        changed = false;
    }
    if (handled) {
        event->accept();
        return;
    }

    // The characters the key types, as Latin-1 codes.
    std::vector<char> characters;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        characters.push_back('\r');
        break;
    case Qt::Key_Escape:
        characters.push_back('\x1b');
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        characters.push_back('\t');
        break;
    case Qt::Key_Backspace:
        characters.push_back('\b');
        break;
    default:
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            break;
        // Characters outside Latin-1 have no byte; they never reach the handler.
        for (QChar ch : event->text()) {
            if (ch.unicode() >= 0x20 && ch.unicode() <= 0xFF)
                characters.push_back(static_cast<char>(ch.unicode()));
        }
        break;
    }
    if (characters.empty()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    for (char key : characters) {
        d.typeKey(key, changed);
        if (changed) {
            d.dataChanged();
            changed = false;
        }
    }
}

bool TMPHexEditorEx::focusNextPrevChild(bool next)
{
    // Tab switches fields; it moves the focus on only when a lock keeps the caret in one field.
    if (d_->model.fieldLock == lcUnlock)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void TMPHexEditorEx::mousePressEvent(QMouseEvent *event)
{
    Impl &d = *d_;
    if (event->button() != Qt::LeftButton || event->position().y() < d.layout.rulerHeight()) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const HexLayout::Hit hit = d.hitAt(event->position().toPoint());
    d.pressPoint = event->position().toPoint();
    if (event->modifiers() & Qt::ShiftModifier) {
        d.model.moveCaret(hit.position, hit.field, true);
        d.selecting = true;
    } else if (d.oleDragDrop && d.model.isSelected(hit.position)) {
        d.dragPending = true;
    } else {
        d.model.pointCaret(hit.position, hit.field, hit.lowNibble);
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
            d.dragPending = false;
            d.startDrag();
        }
        return;
    }
    if (!d.selecting)
        return;
    const HexLayout::Hit hit = d.hitAt(point);
    if (hit.position == d.pressPosition && d.model.caretPosition() == d.pressPosition)
        return;
    const std::int64_t last = std::min(hit.position, d.model.size() - 1);
    d.model.selectBytes(d.pressPosition, last, d.pressField);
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
        d.model.pointCaret(hit.position, hit.field, hit.lowNibble);
    }
    d.selecting = false;
    d.model.settleCaret();
    d.refresh(true);
}

void TMPHexEditorEx::Impl::startDrag()
{
    const std::string text = model.selectionAsText();
    auto *mime = new QMimeData;
    mime->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    auto *drag = new QDrag(q);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
}

void TMPHexEditorEx::dragEnterEvent(QDragEnterEvent *event)
{
    if (d_->oleDragDrop && !d_->model.readOnly && event->mimeData()->hasText())
        event->acceptProposedAction();
}

void TMPHexEditorEx::dragMoveEvent(QDragMoveEvent *event)
{
    if (d_->oleDragDrop && !d_->model.readOnly && event->mimeData()->hasText())
        event->acceptProposedAction();
}

void TMPHexEditorEx::dropEvent(QDropEvent *event)
{
    Impl &d = *d_;
    if (!d.oleDragDrop || d.model.readOnly || !event->mimeData()->hasText())
        return;
    const HexLayout::Hit hit = d.hitAt(event->position().toPoint());
    const QString text = event->mimeData()->text();
    std::vector<std::uint8_t> bytes;
    if (hit.field == HexField::Hex) {
        // Hex digits in pairs; anything else separates.
        int high = -1;
        for (QChar ch : text) {
            const int value = QStringLiteral("0123456789ABCDEF").indexOf(ch.toUpper());
            if (value < 0 || ch.unicode() > 0x7F) {
                high = -1;
                continue;
            }
            if (high < 0) {
                high = value;
            } else {
                bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
                high = -1;
            }
        }
    } else {
        for (QChar ch : text) {
            if (ch.unicode() <= 0xFF)
                bytes.push_back(static_cast<std::uint8_t>(ch.unicode()));
        }
    }
    if (d.model.insertAt(hit.position, bytes, hit.field)) {
        event->acceptProposedAction();
        d.model.settleCaret();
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
    const int pixels = larger.pixelSize() > 0 ? larger.pixelSize() : QFontInfo(larger).pixelSize();
    larger.setPixelSize(std::clamp(pixels + step, 6, 72));
    setFont(larger);
    event->accept();
}

void TMPHexEditorEx::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TMPHexEditorEx::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void TMPHexEditorEx::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        d_->updateFontMetrics();
}
