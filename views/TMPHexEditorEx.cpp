#include "views/TMPHexEditorEx.h"

#include "common/HexText.h"
#include "views/CellFont.h"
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
#include <vector>

namespace {

// Appends repaint at most this often; a flood of small blocks then costs
// about sixty paints a second however many blocks arrive.
constexpr int RepaintPaceMs = 16;
constexpr int DefaultFontPixels = 16;
const QString DefaultOffsetFormat = QStringLiteral("8!10:|:");

int clampToInt(std::int64_t value)
{
    return static_cast<int>(std::min<std::int64_t>(value, INT_MAX));
}

} // namespace

struct TMPHexEditorEx::Impl {
    explicit Impl(TMPHexEditorEx *owner) : q(owner) {}

    // What a key did when the editor took it as a command.
    enum class KeyOutcome { NotACommand, Handled, DataChanged };

    // What one paint works with.
    struct PaintContext {
        QPainter &painter;
        QRect area;
        int width;
        int height;
        int shift;  // horizontal scroll in pixels
        bool focused;
        int firstRow;  // rows counted from the top row shown
        int lastRow;
    };

    TMPHexEditorEx *q;
    HexEditorModel model;
    HexLayout layout;
    HexLayout::Metrics metrics;
    int gutterWidthSetting = 80;
    TMPHColors colors;
    HexOffsetFormat offsetFormat = *HexOffsetFormat::parse(DefaultOffsetFormat);
    bool drawGridLines = false;
    bool drawGutter3D = false;
    bool focusFrame = true;
    bool graySelectionIfNotFocused = true;
    bool zoomOnWheel = false;
    bool oleDragDrop = true;

    QFont paintFont;
    int ascent = 12;

    // The first row shown: top is where the rows stand now, shownTop where
    // the viewport's pixels stand; they differ only until the next flush.
    std::int64_t top = 0;
    std::int64_t shownTop = 0;
    std::int64_t shownCaretRow = 0;
    // Since the last flush: bytes appended from this position on (-1: none),
    // or anything else that needs the whole view drawn.
    std::int64_t appendedFrom = -1;
    bool wholeViewDirty = false;
    bool syncingScrollBars = false;
    QTimer flushTimer;
    QElapsedTimer sinceFlush;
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
    std::int64_t lastTop() const;
    void scrollTo(std::int64_t row);
    void scrollToCaret();
    void refresh(bool followCaret);
    void requestFlush(bool followCaret);
    void flush();
    void showRows();
    void updateRows(std::int64_t first, std::int64_t last);
    void dataChanged();
    HexLayout::Hit hitAt(const QPoint &point) const;
    KeyOutcome keyCommand(QKeyEvent *event);
    bool typeKey(char key);
    void copySelection() const;
    void pasteClipboard();
    void startDrag();

    void paintFieldBackground(PaintContext &context) const;
    void paintRows(PaintContext &context) const;
    void paintGutter(PaintContext &context) const;
    void paintCaret(PaintContext &context) const;
    void paintRuler(PaintContext &context) const;
};

void TMPHexEditorEx::Impl::updateFontMetrics()
{
    const CellFont cells = MakeCellFont(q->font());
    paintFont = cells.font;
    const QFontMetrics fm(paintFont);
    metrics.charWidth = cells.charWidth;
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
    refresh(false);
}

std::int64_t TMPHexEditorEx::Impl::lastTop() const
{
    const std::int64_t rows = layout.rowCount(model.size());
    return std::max<std::int64_t>(0, rows - layout.fullyVisibleRows(q->viewport()->height()));
}

void TMPHexEditorEx::Impl::updateScrollBars()
{
    const QSize size = q->viewport()->size();
    const int visible = layout.fullyVisibleRows(size.height());
    QScrollBar *vertical = q->verticalScrollBar();
    vertical->setRange(0, clampToInt(lastTop()));
    vertical->setPageStep(visible);
    vertical->setSingleStep(1);
    QScrollBar *horizontal = q->horizontalScrollBar();
    horizontal->setRange(0, std::max(0, layout.totalWidth() - size.width()));
    horizontal->setPageStep(size.width());
    horizontal->setSingleStep(metrics.charWidth);
}

void TMPHexEditorEx::Impl::scrollTo(std::int64_t row)
{
    top = std::clamp<std::int64_t>(row, 0, lastTop());
}

void TMPHexEditorEx::Impl::scrollToCaret()
{
    const std::int64_t caret = model.caretPosition();
    const std::int64_t row = layout.rowOf(caret);
    const int visible = layout.fullyVisibleRows(q->viewport()->height());
    if (row < top)
        scrollTo(row);
    else if (row >= top + visible)
        scrollTo(row - visible + 1);

    // Sideways scrolling is rare (only a view narrower than a row), so it is done at once.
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
    if (followCaret)
        scrollToCaret();
    wholeViewDirty = true;
    flush();
}

void TMPHexEditorEx::Impl::requestFlush(bool followCaret)
{
    // Where the rows stand is settled now; only the drawing waits for the pace.
    if (followCaret)
        scrollToCaret();
    if (flushTimer.isActive())
        return;
    const qint64 wait = RepaintPaceMs - sinceFlush.elapsed();
    flushTimer.start(static_cast<int>(std::max<qint64>(0, wait)));
}

void TMPHexEditorEx::Impl::flush()
{
    syncingScrollBars = true;
    updateScrollBars();
    scrollTo(top);
    q->verticalScrollBar()->setValue(clampToInt(top));
    syncingScrollBars = false;
    showRows();
    sinceFlush.restart();
}

void TMPHexEditorEx::Impl::updateRows(std::int64_t first, std::int64_t last)
{
    const int height = q->viewport()->height();
    const std::int64_t shownRows = layout.visibleRows(height);
    first = std::max(first, shownTop);
    last = std::min(last, shownTop + shownRows - 1);
    if (first > last)
        return;
    const int y = layout.rowY(first - shownTop);
    const int bottom = layout.rowY(last - shownTop + 1);
    q->viewport()->update(QRect(0, y, q->viewport()->width(), bottom - y));
}

void TMPHexEditorEx::Impl::showRows()
{
    QWidget *viewport = q->viewport();
    const std::int64_t caretRow = layout.rowOf(model.caretPosition());
    const int rowsArea = viewport->height() - layout.rulerHeight();
    const std::int64_t distance = top - shownTop;
    if (wholeViewDirty || std::abs(distance) * metrics.lineHeight >= rowsArea) {
        shownTop = top;
        viewport->update();
    } else {
        // The rows that stay are moved, not drawn again; what comes into view,
        // the appended rows and the caret's old and new rows are drawn.
        if (distance != 0) {
            viewport->scroll(0, static_cast<int>(-distance) * metrics.lineHeight,
                             QRect(0, layout.rulerHeight(), viewport->width(), rowsArea));
            shownTop = top;
        }
        if (appendedFrom >= 0)
            updateRows(layout.rowOf(appendedFrom), layout.rowOf(model.size()));
        if (caretRow != shownCaretRow) {
            updateRows(shownCaretRow, shownCaretRow);
            updateRows(caretRow, caretRow);
        }
    }
    shownCaretRow = caretRow;
    appendedFrom = -1;
    wholeViewDirty = false;
}

void TMPHexEditorEx::Impl::dataChanged()
{
    if (q->OnChange)
        q->OnChange(q);
}

HexLayout::Hit TMPHexEditorEx::Impl::hitAt(const QPoint &point) const
{
    return layout.hitTest(point.x() + q->horizontalScrollBar()->value(), point.y(), shownTop, model.size());
}

TMPHexEditorEx::TMPHexEditorEx(QWidget *parent) : QAbstractScrollArea(parent), d_(std::make_unique<Impl>(this))
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // Every paint fills what it covers, which also lets rows be moved by scrolling.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(DefaultFontPixels);
    setFont(font);
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        d_->hexPairs[byte] = QString::fromStdString(bytesToHex(&byte, 1));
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

void TMPHexEditorEx::VisitBytes(std::int64_t Start, std::int64_t Count,
                                const std::function<void(const std::uint8_t *, std::size_t)> &take) const
{
    if (Start < 0 || Count < 0 || Start + Count > d_->model.size())
        throw EMPHexEditor(DataOutOfBoundsText);
    d_->model.bytes().forEachRun(Start, Count, take);
}

void TMPHexEditorEx::AppendBytes(const void *Buffer, int Count, const QString &UndoDescription, bool MoveCaret)
{
    const std::int64_t end = d_->model.size();
    if (!d_->model.append(static_cast<const std::uint8_t *>(Buffer), Count, UndoDescription, MoveCaret))
        return;
    if (d_->appendedFrom < 0)
        d_->appendedFrom = end;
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
    // A caret already in that field stays, and so do the rows the user scrolled to.
    if (d_->model.moveCaretToField(CharField ? HexField::Char : HexField::Hex))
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

bool TMPHexEditorEx::ReadOnlyView() const { return d_->model.readOnly(); }
void TMPHexEditorEx::SetReadOnlyView(bool Value) { d_->model.setReadOnly(Value); }
bool TMPHexEditorEx::InsertMode() const { return d_->model.insertMode(); }
void TMPHexEditorEx::SetInsertMode(bool Value)
{
    d_->model.setInsertMode(Value);
    viewport()->update();
}
TMPHLockCursorField TMPHexEditorEx::LockCursorAtField() const { return d_->model.fieldLock(); }
void TMPHexEditorEx::SetLockCursorAtField(TMPHLockCursorField Value) { d_->model.setFieldLock(Value); }
bool TMPHexEditorEx::LockCursorInAppendMode() const { return d_->model.appendLock(); }
void TMPHexEditorEx::SetLockCursorInAppendMode(bool Value) { d_->model.setAppendLock(Value); }
TMPHTranslationKind TMPHexEditorEx::Translation() const { return d_->model.translation(); }
void TMPHexEditorEx::SetTranslation(TMPHTranslationKind Value)
{
    d_->model.setTranslation(Value);
    viewport()->update();
}
QString TMPHexEditorEx::OffsetFormat() const { return d_->offsetFormat.text(); }
void TMPHexEditorEx::SetOffsetFormat(const QString &Value)
{
    auto parsed = HexOffsetFormat::parse(Value);
    if (!parsed)
        throw EMPHexEditor("Invalid offset format: " + Value.toStdString());
    d_->offsetFormat = *parsed;
    d_->relayout();
}
int TMPHexEditorEx::GutterWidth() const { return d_->gutterWidthSetting; }
void TMPHexEditorEx::SetGutterWidth(int Pixels)
{
    d_->gutterWidthSetting = std::max(0, Pixels);
    d_->relayout();
}
int TMPHexEditorEx::MaskChar() const { return d_->model.maskChar(); }
void TMPHexEditorEx::SetMaskChar(int Value)
{
    d_->model.setMaskChar(Value);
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

namespace {

std::vector<std::uint8_t> pastedCharacters(const QString &text)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (QChar ch : text)
        bytes.push_back(ch.unicode() <= 0xFF ? static_cast<std::uint8_t>(ch.unicode()) : std::uint8_t{'?'});
    return bytes;
}

std::vector<std::uint8_t> pastedHexDigits(const QString &text)
{
    std::vector<std::uint8_t> bytes;
    int digits = 0;
    int high = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch.isSpace())
            continue;
        // "0x" before a group of digits, as in "0x1B 0x0D" or "0x1B0D".
        const bool groupStart = i == 0 || text[i - 1].isSpace();
        if (groupStart && ch == u'0' && i + 1 < text.size() && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
            ++i;
            continue;
        }
        const int value = ch.unicode() <= 0x7F ? hexDigitValue(static_cast<char>(ch.unicode())) : -1;
        if (value < 0)
            throw EMPHexEditor(QString::fromUtf8(PasteNotHexText).arg(ch).toStdString());
        if (digits++ % 2 == 0)
            high = value;
        else
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
    }
    if (digits % 2 != 0)
        throw EMPHexEditor(QString::fromUtf8(PasteOddDigitsText).arg(digits).toStdString());
    return bytes;
}

} // namespace

void TMPHexEditorEx::PasteText(const QString &Text)
{
    Impl &d = *d_;
    if (d.model.readOnly())
        return;
    d.model.settleCaret();
    const HexField field = d.model.caretField();
    std::vector<std::uint8_t> bytes = field == HexField::Hex ? pastedHexDigits(Text) : pastedCharacters(Text);
    if (OnPaste) {
        std::string handed(bytes.begin(), bytes.end());
        OnPaste(this, handed);
        bytes.assign(handed.begin(), handed.end());
    }
    // A half-typed byte stays whole: the paste goes after it.
    const std::int64_t at = d.model.caretPosition() + (d.model.caretAtLowNibble() ? 1 : 0);
    if (d.model.insertAt(at, bytes, field)) {
        d.refresh(true);
        d.dataChanged();
    }
}

void TMPHexEditorEx::Impl::pasteClipboard()
{
    try {
        q->PasteText(QApplication::clipboard()->text());
    } catch (const AppError &refusal) {
        if (q->OnPasteRefused)
            q->OnPasteRefused(q, refusal.what());
        else
            QApplication::beep();
    }
}

bool TMPHexEditorEx::CanUndo() const { return !d_->model.readOnly() && d_->model.canUndo(); }
bool TMPHexEditorEx::CanRedo() const { return !d_->model.readOnly() && d_->model.canRedo(); }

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
    return clampToInt(d_->top);
}

QRect TMPHexEditorEx::CellRect(int Position, bool CharField) const
{
    const HexLayout &layout = d_->layout;
    const int column = layout.columnOf(Position);
    const int x = (CharField ? layout.charX(column) : layout.hexX(column)) - horizontalScrollBar()->value();
    const int y = layout.rowY(layout.rowOf(Position) - d_->shownTop);
    return QRect(x, y, CharField ? d_->metrics.charWidth : layout.hexCellWidth(), d_->metrics.lineHeight);
}

long long TMPHexEditorEx::PaintCount() const { return d_->paintCount; }

void TMPHexEditorEx::paintEvent(QPaintEvent *event)
{
    ++d_->paintCount;
    Impl &d = *d_;
    QPainter painter(viewport());
    painter.setFont(d.paintFont);
    const QRect area = event->rect();
    const int height = viewport()->height();
    const int rulerHeight = d.layout.rulerHeight();
    const int lineHeight = d.metrics.lineHeight;
    // Only the rows the paint rectangle covers are read and drawn.
    Impl::PaintContext context{painter,
                               area,
                               viewport()->width(),
                               height,
                               horizontalScrollBar()->value(),
                               hasFocus(),
                               std::max(0, (area.top() - rulerHeight) / lineHeight),
                               std::min(d.layout.visibleRows(height) - 1,
                                        std::max(0, (area.bottom() - rulerHeight) / lineHeight))};
    painter.fillRect(area, d.colors.Background);
    d.paintFieldBackground(context);
    d.paintRows(context);
    d.paintGutter(context);
    d.paintCaret(context);
    if (rulerHeight > 0 && area.top() < rulerHeight)
        d.paintRuler(context);
}

void TMPHexEditorEx::Impl::paintFieldBackground(PaintContext &context) const
{
    // The field holding the caret gets its own background.
    const bool inHex = model.caretField() == HexField::Hex;
    const int half = metrics.charWidth / 2;
    const int left = (inHex ? layout.hexFieldStart() : layout.charFieldStart()) - half - context.shift;
    const int right = (inHex ? layout.hexFieldEnd() : layout.charFieldEnd()) + half - context.shift;
    const int rulerHeight = layout.rulerHeight();
    context.painter.fillRect(QRect(left, rulerHeight, right - left, context.height - rulerHeight),
                             colors.ActiveFieldBackground);
}

void TMPHexEditorEx::Impl::paintRows(PaintContext &context) const
{
    QPainter &painter = context.painter;
    const std::int64_t count = model.size();
    const int bytesPerRow = metrics.bytesPerRow;
    const int shift = context.shift;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(bytesPerRow));
    QString hexText;
    QString charText;
    for (int r = context.firstRow; r <= context.lastRow; ++r) {
        const std::int64_t start = layout.rowStart(shownTop + r);
        if (start > count)
            break;
        const int n = static_cast<int>(std::min<std::int64_t>(bytesPerRow, count - start));
        model.bytes().read(start, n, row.data());
        const int y = layout.rowY(r);
        const int baseline = y + ascent;

        // Each row is drawn as runs of cells that look alike: one string per
        // run, so a plain row costs three text calls.
        hexText.clear();
        charText.clear();
        for (int c = 0; c < n; ++c) {
            const std::uint8_t byte = row[static_cast<std::size_t>(c)];
            if (c > 0) {
                const int gap = (layout.hexX(c) - layout.hexX(c - 1)) / metrics.charWidth - 2;
                hexText.append(QString(gap, QLatin1Char(' ')));
            }
            hexText += hexPairs[byte];
            charText += QChar(shownCharacter(model.translation(), model.maskChar(), byte));
        }
        auto styleOf = [&](int c, QColor &text, QColor &back) {
            const std::int64_t position = start + c;
            if (model.isSelected(position)) {
                const bool gray = !context.focused && graySelectionIfNotFocused;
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
                painter.fillRect(QRect(hexLeft, y, hexRight - hexLeft, metrics.lineHeight), back);
                painter.fillRect(QRect(charLeft, y, charRight - charLeft, metrics.lineHeight), back);
            }
            painter.setPen(text);
            const int hexFrom = (layout.hexX(c) - layout.hexX(0)) / metrics.charWidth;
            const int hexTo = (layout.hexX(end - 1) - layout.hexX(0)) / metrics.charWidth + 2;
            painter.drawText(QPoint(hexLeft, baseline), hexText.mid(hexFrom, hexTo - hexFrom));
            painter.drawText(QPoint(charLeft, baseline), charText.mid(c, end - c));
            c = end;
        }
        if (drawGridLines) {
            painter.setPen(colors.Grid);
            painter.drawLine(0, y + metrics.lineHeight - 1, context.width, y + metrics.lineHeight - 1);
        }
    }
}

void TMPHexEditorEx::Impl::paintGutter(PaintContext &context) const
{
    // The gutter stays put when the rows scroll sideways.
    QPainter &painter = context.painter;
    const int gutterWidth = metrics.gutterWidth;
    const std::int64_t caretRow = layout.rowOf(model.caretPosition());
    const std::int64_t lastRow = layout.rowCount(model.size()) - 1;
    const int rulerHeight = layout.rulerHeight();
    for (int r = context.firstRow; r <= context.lastRow && shownTop + r <= lastRow; ++r) {
        const std::int64_t rowIndex = shownTop + r;
        const int y = layout.rowY(r);
        const bool current = rowIndex == caretRow;
        painter.fillRect(QRect(0, y, gutterWidth, metrics.lineHeight),
                         current ? colors.CurrentOffsetBackground : colors.OffsetBackGround);
        painter.setPen(current ? colors.CurrentOffset : colors.Offset);
        painter.drawText(QPoint(metrics.charWidth / 4 + 1, y + ascent), offsetFormat.format(layout.rowStart(rowIndex)));
    }
    const int rowsBottom = layout.rowY(std::min<std::int64_t>(context.lastRow, lastRow - shownTop) + 1);
    if (rowsBottom < context.height)
        painter.fillRect(QRect(0, rowsBottom, gutterWidth, context.height - rowsBottom), colors.OffsetBackGround);
    if (drawGutter3D) {
        painter.setPen(q->palette().color(QPalette::Light));
        painter.drawLine(gutterWidth - 2, rulerHeight, gutterWidth - 2, context.height);
        painter.setPen(q->palette().color(QPalette::Dark));
        painter.drawLine(gutterWidth - 1, rulerHeight, gutterWidth - 1, context.height);
    }
}

void TMPHexEditorEx::Impl::paintCaret(PaintContext &context) const
{
    // A frame round its cell, a lighter one round the same byte in the other field.
    const std::int64_t caret = model.caretPosition();
    const std::int64_t caretRow = layout.rowOf(caret);
    if (caretRow < shownTop + context.firstRow || caretRow > shownTop + context.lastRow)
        return;
    QPainter &painter = context.painter;
    const bool inHex = model.caretField() == HexField::Hex;
    const int column = layout.columnOf(caret);
    const int y = layout.rowY(caretRow - shownTop);
    const QRect hexCell(layout.hexX(column) - context.shift, y, layout.hexCellWidth(), metrics.lineHeight);
    const QRect charCell(layout.charX(column) - context.shift, y, metrics.charWidth, metrics.lineHeight);
    const QRect own = inHex ? hexCell : charCell;
    const QRect other = inHex ? charCell : hexCell;
    const QColor frame = context.focused ? colors.CursorFrame : colors.NonFocusCursorFrame;
    if (own.right() > metrics.gutterWidth) {
        if (focusFrame) {
            painter.setPen(QPen(frame, 2));
            painter.drawRect(own.adjusted(1, 1, -1, -1));
        } else {
            painter.fillRect(QRect(own.left(), own.bottom() - 1, own.width(), 2), frame);
        }
        if (model.caretAtLowNibble())
            painter.fillRect(QRect(own.left() + metrics.charWidth, own.bottom() - 3, metrics.charWidth, 2), frame);
    }
    if (other.right() > metrics.gutterWidth) {
        painter.setPen(QPen(frame, 1, Qt::DotLine));
        painter.drawRect(other.adjusted(0, 0, -1, -1));
    }
}

void TMPHexEditorEx::Impl::paintRuler(PaintContext &context) const
{
    QPainter &painter = context.painter;
    const int rulerHeight = layout.rulerHeight();
    painter.fillRect(QRect(0, 0, context.width, rulerHeight), colors.OffsetBackGround);
    painter.setPen(colors.RulerText);
    const int baseline = ascent + 1;
    for (int c = 0; c < metrics.bytesPerRow; ++c) {
        const QString &label = hexPairs[static_cast<std::size_t>(c & 0xFF)];
        painter.drawText(QPoint(layout.hexX(c) - context.shift, baseline), label);
        painter.drawText(QPoint(layout.charX(c) - context.shift, baseline), label.right(1));
    }
    painter.fillRect(QRect(0, 0, metrics.gutterWidth, rulerHeight), colors.OffsetBackGround);
    painter.setPen(colors.Grid);
    painter.drawLine(0, rulerHeight - 1, context.width, rulerHeight - 1);
}

void TMPHexEditorEx::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    d_->refresh(false);
}

void TMPHexEditorEx::scrollContentsBy(int dx, int)
{
    Impl &d = *d_;
    if (d.syncingScrollBars)
        return;
    // The user moved a scroll bar. Sideways the ruler and gutter stay where
    // they are, so the whole view is drawn again.
    d.top = verticalScrollBar()->value();
    if (dx != 0)
        d.wholeViewDirty = true;
    d.showRows();
}

TMPHexEditorEx::Impl::KeyOutcome TMPHexEditorEx::Impl::keyCommand(QKeyEvent *event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const std::int64_t caret = model.caretPosition();
    const std::int64_t bytesPerRow = metrics.bytesPerRow;
    const std::int64_t count = model.size();
    const HexField field = model.caretField();
    const std::int64_t pageRows = std::max(1, layout.fullyVisibleRows(q->viewport()->height()));
    const std::int64_t page = pageRows * bytesPerRow;
    auto move = [&](std::int64_t wanted) {
        model.moveCaret(wanted, field, shift);
        refresh(true);
        return KeyOutcome::Handled;
    };
    auto edit = [&](bool changed) {
        refresh(true);
        return changed ? KeyOutcome::DataChanged : KeyOutcome::Handled;
    };
    switch (event->key()) {
    case Qt::Key_Left:
        return move(caret - 1);
    case Qt::Key_Right:
        return move(caret + 1);
    case Qt::Key_Up:
        return move(caret >= bytesPerRow ? caret - bytesPerRow : caret);
    case Qt::Key_Down:
        return move(caret + bytesPerRow <= count ? caret + bytesPerRow : caret);
    case Qt::Key_PageUp:
        scrollTo(top - pageRows);
        return move(caret >= page ? caret - page : caret % bytesPerRow);
    case Qt::Key_PageDown: {
        scrollTo(top + pageRows);
        std::int64_t wanted = caret + page;
        while (wanted > count)
            wanted -= bytesPerRow;
        return move(std::max(wanted, caret));
    }
    case Qt::Key_Home:
        return move(control ? 0 : caret - caret % bytesPerRow);
    case Qt::Key_End:
        return move(control ? count : std::min(caret - caret % bytesPerRow + bytesPerRow - 1, count));
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (model.switchField())
            refresh(true);
        return KeyOutcome::NotACommand;  // the character still goes to the key event
    case Qt::Key_Backspace:
        // Deletes as a typed character, after the key event has seen it.
        return KeyOutcome::NotACommand;
    case Qt::Key_Delete:
        return edit(model.deleteForward());
    case Qt::Key_Insert:
        if (event->modifiers() == Qt::ShiftModifier)
            pasteClipboard();
        else if (event->modifiers() == Qt::NoModifier && !model.readOnly())
            q->SetInsertMode(!model.insertMode());
        return KeyOutcome::Handled;
    default:
        break;
    }
    if (!control)
        return KeyOutcome::NotACommand;
    switch (event->key()) {
    case Qt::Key_A:
        model.selectAll();
        refresh(false);
        return KeyOutcome::Handled;
    case Qt::Key_C:
        copySelection();
        return KeyOutcome::Handled;
    case Qt::Key_V:
        pasteClipboard();  // raises the change itself
        return KeyOutcome::Handled;
    case Qt::Key_Z:
        return edit(shift ? model.redo() : model.undo());
    case Qt::Key_Y:
        return edit(model.redo());
    default:
        return KeyOutcome::NotACommand;
    }
}

bool TMPHexEditorEx::Impl::typeKey(char key)
{
    if (q->OnKeyPress)
        q->OnKeyPress(q, key);
    // The handler may have changed the data or the caret: the stored byte
    // goes wherever the caret stands now.
    const bool changed = key == '\b' ? model.deleteBackward() : model.typeCharacter(static_cast<std::uint8_t>(key));
    if (changed)
        refresh(true);
    return changed;
}

void TMPHexEditorEx::keyPressEvent(QKeyEvent *event)
{
    Impl &d = *d_;
    // Whatever moved the caret since, the locks hold before any key.
    d.model.settleCaret();
    const Impl::KeyOutcome outcome = d.keyCommand(event);
    if (outcome == Impl::KeyOutcome::DataChanged)
        d.dataChanged();
    if (outcome != Impl::KeyOutcome::NotACommand) {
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
        if (d.typeKey(key))
            d.dataChanged();
    }
}

bool TMPHexEditorEx::focusNextPrevChild(bool next)
{
    // Tab switches fields; it moves the focus on only when a lock keeps the caret in one field.
    if (d_->model.fieldLock() == lcUnlock)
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
    if (d_->oleDragDrop && !d_->model.readOnly() && event->mimeData()->hasText())
        event->acceptProposedAction();
}

void TMPHexEditorEx::dragMoveEvent(QDragMoveEvent *event)
{
    if (d_->oleDragDrop && !d_->model.readOnly() && event->mimeData()->hasText())
        event->acceptProposedAction();
}

void TMPHexEditorEx::dropEvent(QDropEvent *event)
{
    Impl &d = *d_;
    if (!d.oleDragDrop || d.model.readOnly() || !event->mimeData()->hasText())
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
