// SPDX-License-Identifier: MIT
#include "views/TMPHexEditorEx.h"

#include "common/HexText.h"
#include "common/Latin1Text.h"
#include "views/AccessibleText.h"
#include "views/CellFont.h"
#include "views/HexEditorImpl.h"
#include "views/HexOffsetFormat.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// Joins a hex data model, a layout calculator, a row painter and the scroll bars into one
// scrolling editor widget. An edit goes to the model first; then refresh draws at once, or
// requestFlush leaves the drawing to a pacer. Either way the top row is settled before the view is
// brought up to date, and OnChange is raised after that. The top row is a 64-bit value that
// belongs to the editor, and the vertical scroll bar holds only a clamped copy of it. A change of
// cell sizes has to pass through relayout before any position is worked out again.
constexpr int DefaultFontPixels = 16;

// Only the upper end is capped, since callers pass sizes, positions and row numbers: 3,000,000,000
// becomes 2,147,483,647.
int clampToInt(std::int64_t value)
{
    return static_cast<int>(std::min<std::int64_t>(value, INT_MAX));
}

} // namespace

// Measures the font that MakeCellFont returns, not the widget's own, because that is the one
// stored for painting; measuring the other could put text and cells out of step.
void TMPHexEditorEx::Impl::updateFontMetrics()
{
    const CellFont cells = MakeCellFont(q->font());
    look.paintFont = cells.font;
    const QFontMetrics fm(look.paintFont);
    metrics.charWidth = cells.charWidth;
    // A height of at least 1 keeps rows from collapsing onto one another.
    metrics.lineHeight = std::max(1, fm.height());
    look.ascent = fm.ascent();
    relayout();
}

// Has to run after a change to metrics or to the offset format. It does not follow the caret, so a
// new setting leaves the rows where the user scrolled them, as far as the new range allows.
void TMPHexEditorEx::Impl::relayout()
{
    // The gutter keeps its set width unless the offset text would be cut.
    const int textWidth = static_cast<int>(look.offsetFormat.Format(0).size()) * metrics.charWidth;
    // With an 8-character offset and cells 10 pixels wide the text needs 80 + 5 + 2 = 87 pixels: a
    // setting of 60 gives 87, one of 100 stays 100. The setting itself is not overwritten, so the
    // gutter can shrink again after a shorter format.
    metrics.gutterWidth = std::max(gutterWidthSetting, textWidth + metrics.charWidth / 2 + 2);
    layout.SetMetrics(metrics);
    refresh(false);
}

// The highest row that may stand at the top: 100 rows with 30 fully visible give 70, and data that
// fits the view gives 0. It depends on the viewport height, so it changes with a resize as well as
// with the data.
std::int64_t TMPHexEditorEx::Impl::lastTop() const
{
    const std::int64_t rows = layout.RowCount(model.size());
    return std::max<std::int64_t>(0, rows - layout.FullyVisibleRows(q->viewport()->height()));
}

// The vertical bar counts rows, the horizontal one pixels. Shrinking a range can move the bar's
// value and so call scrollContentsBy, which is why flush sets syncingScrollBars around this.
void TMPHexEditorEx::Impl::updateScrollBars()
{
    const QSize size = q->viewport()->size();
    const int visible = layout.FullyVisibleRows(size.height());
    QScrollBar *vertical = q->verticalScrollBar();
    vertical->setRange(0, clampToInt(lastTop()));
    vertical->setPageStep(visible);
    vertical->setSingleStep(1);
    QScrollBar *horizontal = q->horizontalScrollBar();
    horizontal->setRange(0, std::max(0, layout.TotalWidth() - size.width()));
    horizontal->setPageStep(size.width());
    horizontal->setSingleStep(metrics.charWidth);
}

// Changes top only. Nothing is drawn and the scroll bar does not move until flush or showRows
// runs.
void TMPHexEditorEx::Impl::scrollTo(std::int64_t row)
{
    top = std::clamp<std::int64_t>(row, 0, lastTop());
}

// Scrolls by the least distance that shows the caret. With 20 visible rows and top at 10, a caret
// on row 35 is past row 29, so top becomes 16 and row 35 is the last one shown; a caret above the
// view becomes the top row.
void TMPHexEditorEx::Impl::scrollToCaret()
{
    const std::int64_t caret = model.CaretPosition();
    const std::int64_t row = layout.RowOf(caret);
    const int visible = layout.FullyVisibleRows(q->viewport()->height());
    if (row < top)
        scrollTo(row);
    else if (row >= top + visible)
        scrollTo(row - visible + 1);

    // Sideways scrolling is rare (only a view narrower than a row), so it is done at once.
    const int column = layout.ColumnOf(caret);
    const bool inHex = model.CaretField() == HexField::Hex;
    const int left = inHex ? layout.HexX(column) : layout.CharX(column);
    const int right = left + (inHex ? layout.HexCellWidth() : metrics.charWidth);
    QScrollBar *horizontal = q->horizontalScrollBar();
    const int width = q->viewport()->width();
    // The gutter stays put while the cells slide beneath it, so a cell has to clear the gutter's
    // width to be visible, not just the view's left edge.
    if (left - metrics.gutterWidth < horizontal->value())
        horizontal->setValue(std::max(0, left - metrics.gutterWidth));
    else if (right > horizontal->value() + width)
        horizontal->setValue(right - width);
}

// The immediate path: it marks everything for repainting and does not wait for the pacer. The
// caret is followed first, because flush passes top on to the scroll bar.
void TMPHexEditorEx::Impl::refresh(bool followCaret)
{
    if (followCaret)
        scrollToCaret();
    repaints.MarkWhole();
    flush();
}

// Unlike refresh this marks no rows itself, so the caller has to do that beforehand, as
// AppendBytes does.
void TMPHexEditorEx::Impl::requestFlush(bool followCaret)
{
    // Where the rows stand is settled now; only the drawing waits for the pace.
    if (followCaret)
        scrollToCaret();
    pacer.Changed();
}

// The ranges are set before the value because a scroll bar cuts its value to the current range;
// after an append the old maximum would hold it back. The flag stops scrollContentsBy from reading
// the half-updated bar back into top.
void TMPHexEditorEx::Impl::flush()
{
    syncingScrollBars = true;
    updateScrollBars();
    scrollTo(top);
    q->verticalScrollBar()->setValue(clampToInt(top));
    syncingScrollBars = false;
    showRows();
    tellAccessibility();
}

// Draws as little as the tracker's plan allows. A positive movedRows shifts the picture up: 3 rows
// of 20 pixels move it by -60. The ruler lies outside the moved rectangle and so stays in place.
void TMPHexEditorEx::Impl::showRows()
{
    QWidget *viewport = q->viewport();
    const int rulerHeight = layout.RulerHeight();
    const int rowsArea = viewport->height() - rulerHeight;
    const RowRepaintTracker::Plan plan =
        repaints.Take({top, layout.RowOf(model.CaretPosition()), layout.VisibleRows(viewport->height()),
                       metrics.lineHeight, rowsArea});
    if (plan.whole) {
        viewport->update();
        return;
    }
    // The rows that stay are moved, not drawn again; what comes into view,
    // the appended rows and the caret's old and new rows are drawn.
    if (plan.movedRows != 0)
        viewport->scroll(0, static_cast<int>(-plan.movedRows) * metrics.lineHeight,
                         QRect(0, rulerHeight, viewport->width(), rowsArea));
    // Rows in the plan are counted from the start of the data and include the last one. With top
    // at 100, rows 103 to 105 reach from RowY(3) to RowY(6), three full lines.
    for (const auto &[first, last] : plan.rows) {
        const int y = layout.RowY(first - top);
        const int bottom = layout.RowY(last - top + 1);
        viewport->update(QRect(0, y, viewport->width(), bottom - y));
    }
}

// Callers update the view first, so a handler that asks for the caret or the top row gets the
// settled values.
void TMPHexEditorEx::Impl::dataChanged()
{
    if (q->OnChange)
        q->OnChange(q);
}

// The Impl is created in the initialiser list because setFont in the body can already reach
// changeEvent, which uses it.
TMPHexEditorEx::TMPHexEditorEx(QWidget *parent)
    : QAbstractScrollArea(parent)
    , d_(std::make_unique<Impl>(this))
{
    InstallViewAccessibility();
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
    // Called outright, so that the metrics are valid even if setFont raised no font change.
    d_->updateFontMetrics();
}

// Defined here, where Impl is a complete type; unique_ptr needs that to delete it.
TMPHexEditorEx::~TMPHexEditorEx() = default;

int TMPHexEditorEx::ByteCount() const
{
    return clampToInt(d_->model.size());
}

void TMPHexEditorEx::ReadBytes(void *Buffer, int Start, int Count) const
{
    // The sum is made in 64 bits, as 2,000,000,000 + 1,000,000,000 would overflow an int and could
    // slip past the check. A null Buffer is accepted only when there is nothing to copy.
    if (Start < 0 || Count < 0 || static_cast<std::int64_t>(Start) + Count > d_->model.size()
        || (Buffer == nullptr && Count > 0))
        throw EMPHexEditor(DataOutOfBoundsText);
    d_->model.Bytes().Read(Start, Count, static_cast<std::uint8_t *>(Buffer));
}

void TMPHexEditorEx::VisitBytes(std::int64_t Start, std::int64_t Count,
                                const std::function<void(const std::uint8_t *, std::size_t)> &take) const
{
    if (Start < 0 || Count < 0 || Start + Count > d_->model.size())
        throw EMPHexEditor(DataOutOfBoundsText);
    d_->model.Bytes().ForEachRun(Start, Count, take);
}

void TMPHexEditorEx::AppendBytes(const void *Buffer, int Count, const QString &UndoDescription,
                                 bool MoveCaret)
{
    // Taken before the append, because the row of the old end is the first to change. With 16
    // bytes per row, growing from 20 to 40 bytes marks rows 1 and 2, the half-filled row included.
    const std::int64_t end = d_->model.size();
    if (!d_->model.Append(static_cast<const std::uint8_t *>(Buffer), Count, UndoDescription, MoveCaret))
        return;
    d_->repaints.MarkRows(d_->layout.RowOf(end), d_->layout.RowOf(d_->model.size()));
    // The minimum lets one value cover several appends: starts of 100 and then 150 leave 100.
    d_->appendedFrom = std::min(d_->appendedFrom, end);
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
    if (d_->model.MoveCaretToField(CharField ? HexField::Char : HexField::Hex))
        d_->refresh(true);
}

void TMPHexEditorEx::SettleCaret()
{
    d_->model.SettleCaret();
    d_->refresh(true);
}

std::string TMPHexEditorEx::DataAsText() const
{
    return d_->model.DataAsText();
}

std::string TMPHexEditorEx::DataAsHexText() const
{
    return d_->model.DataAsHexText();
}

bool TMPHexEditorEx::ReadOnlyView() const
{
    return d_->model.ReadOnly();
}
void TMPHexEditorEx::SetReadOnlyView(bool Value)
{
    d_->model.SetReadOnly(Value);
}
bool TMPHexEditorEx::InsertMode() const
{
    return d_->model.InsertMode();
}
void TMPHexEditorEx::SetInsertMode(bool Value)
{
    d_->model.SetInsertMode(Value);
    viewport()->update();
}
TMPHLockCursorField TMPHexEditorEx::LockCursorAtField() const
{
    return d_->model.FieldLock();
}
void TMPHexEditorEx::SetLockCursorAtField(TMPHLockCursorField Value)
{
    d_->model.SetFieldLock(Value);
}
bool TMPHexEditorEx::LockCursorInAppendMode() const
{
    return d_->model.AppendLock();
}
void TMPHexEditorEx::SetLockCursorInAppendMode(bool Value)
{
    d_->model.SetAppendLock(Value);
}
TMPHTranslationKind TMPHexEditorEx::Translation() const
{
    return d_->model.Translation();
}
void TMPHexEditorEx::SetTranslation(TMPHTranslationKind Value)
{
    d_->model.SetTranslation(Value);
    viewport()->update();
}
QString TMPHexEditorEx::OffsetFormat() const
{
    return d_->look.offsetFormat.Text();
}
void TMPHexEditorEx::SetOffsetFormat(const QString &Value)
{
    // Parsed before anything is assigned, so a refused format leaves the old one in use.
    auto parsed = HexOffsetFormat::Parse(Value);
    if (!parsed)
        throw EMPHexEditor("Invalid offset format: " + Value.toStdString());
    d_->look.offsetFormat = *parsed;
    // Offsets of another length may need a wider or narrower gutter.
    d_->relayout();
}
// Gives the width that was set, which can be less than the width drawn, since relayout widens the
// gutter to fit the offsets.
int TMPHexEditorEx::GutterWidth() const
{
    return d_->gutterWidthSetting;
}
void TMPHexEditorEx::SetGutterWidth(int Pixels)
{
    d_->gutterWidthSetting = std::max(0, Pixels);
    d_->relayout();
}
int TMPHexEditorEx::MaskChar() const
{
    return d_->model.MaskChar();
}
void TMPHexEditorEx::SetMaskChar(int Value)
{
    d_->model.SetMaskChar(Value);
    viewport()->update();
}
int TMPHexEditorEx::BytesPerRow() const
{
    return d_->metrics.bytesPerRow;
}
void TMPHexEditorEx::SetBytesPerRow(int Value)
{
    // At least one byte per row, so that every position has a row and a column.
    d_->metrics.bytesPerRow = std::clamp(Value, 1, 256);
    d_->relayout();
    // relayout has already redrawn, but without following the caret, whose row has now changed:
    // byte 100 is in row 6 at 16 bytes per row and in row 12 at 8.
    d_->refresh(true);
}
int TMPHexEditorEx::BytesPerColumn() const
{
    return d_->metrics.bytesPerColumn;
}
void TMPHexEditorEx::SetBytesPerColumn(int Value)
{
    d_->metrics.bytesPerColumn = std::clamp(Value, 1, 256);
    d_->relayout();
}
int TMPHexEditorEx::BytesPerBlock() const
{
    return d_->metrics.bytesPerBlock;
}
void TMPHexEditorEx::SetBytesPerBlock(int Value)
{
    d_->metrics.bytesPerBlock = std::clamp(Value, 0, 256);
    d_->relayout();
}
bool TMPHexEditorEx::ShowRuler() const
{
    return d_->metrics.showRuler;
}
void TMPHexEditorEx::SetShowRuler(bool Value)
{
    d_->metrics.showRuler = Value;
    d_->relayout();
}
bool TMPHexEditorEx::DrawGridLines() const
{
    return d_->look.drawGridLines;
}
void TMPHexEditorEx::SetDrawGridLines(bool Value)
{
    d_->look.drawGridLines = Value;
    viewport()->update();
}
bool TMPHexEditorEx::DrawGutter3D() const
{
    return d_->look.drawGutter3D;
}
void TMPHexEditorEx::SetDrawGutter3D(bool Value)
{
    d_->look.drawGutter3D = Value;
    viewport()->update();
}
bool TMPHexEditorEx::FocusFrame() const
{
    return d_->look.focusFrame;
}
void TMPHexEditorEx::SetFocusFrame(bool Value)
{
    d_->look.focusFrame = Value;
    viewport()->update();
}
bool TMPHexEditorEx::GraySelectionIfNotFocused() const
{
    return d_->look.graySelectionIfNotFocused;
}
void TMPHexEditorEx::SetGraySelectionIfNotFocused(bool Value)
{
    d_->look.graySelectionIfNotFocused = Value;
    viewport()->update();
}
bool TMPHexEditorEx::ZoomOnWheel() const
{
    return d_->zoomOnWheel;
}
void TMPHexEditorEx::SetZoomOnWheel(bool Value)
{
    d_->zoomOnWheel = Value;
}
bool TMPHexEditorEx::OleDragDrop() const
{
    return d_->oleDragDrop;
}
void TMPHexEditorEx::SetOleDragDrop(bool Value)
{
    d_->oleDragDrop = Value;
}
const TMPHColors &TMPHexEditorEx::Colors() const
{
    return d_->look.colors;
}
void TMPHexEditorEx::SetColors(const TMPHColors &Value)
{
    d_->look.colors = Value;
    viewport()->update();
}

void TMPHexEditorEx::Repaint()
{
    viewport()->update();
}

int TMPHexEditorEx::CaretPosition() const
{
    return clampToInt(d_->model.CaretPosition());
}
bool TMPHexEditorEx::CaretInCharField() const
{
    return d_->model.CaretField() == HexField::Char;
}
bool TMPHexEditorEx::CaretAtLowNibble() const
{
    return d_->model.CaretAtLowNibble();
}
int TMPHexEditorEx::SelectionStart() const
{
    return clampToInt(d_->model.SelectionStart());
}
int TMPHexEditorEx::SelectionCount() const
{
    // Subtracted in 64 bits and clamped afterwards; clamping both ends first would give 0 for a
    // selection that lies wholly beyond INT_MAX.
    return clampToInt(d_->model.SelectionEnd() - d_->model.SelectionStart());
}

void TMPHexEditorEx::SelectAll()
{
    d_->model.SelectAll();
    // The caret is not followed, so the user keeps the rows in view.
    d_->refresh(false);
}

void TMPHexEditorEx::SelectRange(std::int64_t Start, std::int64_t Count)
{
    if (Count <= 0)
        return;
    // SelectBytes takes the last byte, not the end behind it: Start 10 with Count 4 selects 10 to
    // 13.
    d_->model.SelectBytes(Start, Start + Count - 1, d_->model.CaretField());
    d_->refresh(true);
}

const PagedByteStore &TMPHexEditorEx::Bytes() const
{
    return d_->model.Bytes();
}

void TMPHexEditorEx::CopyToClipboard() const
{
    d_->copySelection();
}

// Without a selection the clipboard keeps what it holds. The length is passed along, so a zero
// byte among the characters does not end the text early.
void TMPHexEditorEx::Impl::copySelection() const
{
    if (!model.HasSelection())
        return;
    const std::string text = model.SelectionAsText();
    QApplication::clipboard()->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

namespace {

// Pairs digits in the order they come, whatever the spacing: "1 B0D" gives the bytes 1B and 0D. It
// throws instead of returning part of the bytes, which makes a paste all or nothing.
std::string pastedHexDigits(const QString &text)
{
    std::string bytes;
    int digits = 0;
    int high = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch.isSpace())
            continue;
        // "0x" before a group of digits, as in "0x1B 0x0D" or "0x1B0D".
        const bool groupStart = i == 0 || text[i - 1].isSpace();
        // Only a group's start counts. In "1B0x0D" the 0 is taken as a digit and the x is then
        // refused.
        if (groupStart && ch == u'0' && i + 1 < text.size() && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
            // Moves onto the x; the loop's own increment then moves past it.
            ++i;
            continue;
        }
        // The range is checked before narrowing to char, or U+0141 would be cut to 0x41 and pass
        // for the digit A.
        const int value = ch.unicode() <= 0x7F ? hexDigitValue(static_cast<char>(ch.unicode())) : -1;
        if (value < 0)
            throw EMPHexEditor(QString::fromUtf8(PasteNotHexText).arg(ch).toStdString());
        // The first digit of a pair waits in high and the second completes the byte: 1 and B give
        // 1 << 4 | 11 = 27, which is 0x1B.
        if (digits++ % 2 == 0)
            high = value;
        else
            bytes.push_back(static_cast<char>(high << 4 | value));
    }
    if (digits % 2 != 0)
        throw EMPHexEditor(QString::fromUtf8(PasteOddDigitsText).arg(digits).toStdString());
    return bytes;
}

} // namespace

void TMPHexEditorEx::SetTextEncoding(TextEncoding Value)
{
    d_->textEncoding = Value;
}

void TMPHexEditorEx::PasteText(const QString &Text)
{
    Impl &d = *d_;
    if (d.model.ReadOnly())
        return;
    // The locks may move the caret to the other field, and the field decides how the text is read,
    // so this comes before CaretField is asked.
    d.model.SettleCaret();
    const HexField field = d.model.CaretField();
    // Characters as the String Input sends them: "?" for one without a byte.
    std::string bytes = field == HexField::Hex ? pastedHexDigits(Text) : TextToBytes(Text, d.textEncoding);
    if (OnPaste)
        OnPaste(this, bytes);
    // A half-typed byte stays whole: the paste goes after it.
    const std::int64_t at = d.model.CaretPosition() + (d.model.CaretAtLowNibble() ? 1 : 0);
    if (d.model.InsertAt(at, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), field)) {
        d.refresh(true);
        d.dataChanged();
    }
}

// Turns a refusal into a callback or a beep, because an exception must not escape through Qt's
// event handling. Code that calls PasteText directly gets the exception itself.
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

// Answers false while read-only even if the model still holds steps to undo.
bool TMPHexEditorEx::CanUndo() const
{
    return !d_->model.ReadOnly() && d_->model.CanUndo();
}
bool TMPHexEditorEx::CanRedo() const
{
    return !d_->model.ReadOnly() && d_->model.CanRedo();
}

void TMPHexEditorEx::Undo()
{
    if (d_->model.Undo()) {
        d_->refresh(true);
        d_->dataChanged();
    }
}

void TMPHexEditorEx::Redo()
{
    if (d_->model.Redo()) {
        d_->refresh(true);
        d_->dataChanged();
    }
}

bool TMPHexEditorEx::ByteChanged(int Position) const
{
    return d_->model.IsChanged(Position);
}

int TMPHexEditorEx::TopRow() const
{
    return clampToInt(d_->top);
}

// Takes the rows from shownTop and subtracts the horizontal scroll, as paintEvent does, so the
// rectangle matches the cell as painted.
QRect TMPHexEditorEx::CellRect(int Position, bool CharField) const
{
    const HexLayout &layout = d_->layout;
    const int column = layout.ColumnOf(Position);
    const int x = (CharField ? layout.CharX(column) : layout.HexX(column)) - horizontalScrollBar()->value();
    const int y = layout.RowY(layout.RowOf(Position) - d_->shownTop());
    return QRect(x, y, CharField ? d_->metrics.charWidth : layout.HexCellWidth(), d_->metrics.lineHeight);
}

long long TMPHexEditorEx::PaintCount() const
{
    return d_->paintCount;
}

void TMPHexEditorEx::paintEvent(QPaintEvent *event)
{
    ++d_->paintCount;
    QPainter painter(viewport());
    const HexPainter rows(d_->look, d_->model, d_->layout, d_->shownTop());
    rows.Paint(painter,
               {event->rect(), viewport()->width(), viewport()->height(), horizontalScrollBar()->value(),
                hasFocus(), palette().color(QPalette::Light), palette().color(QPalette::Dark)});
}

// A new height changes how many rows fit, and with it the highest top row and the scroll ranges.
// The caret is not followed, so resizing does not pull the view back to it.
void TMPHexEditorEx::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    d_->refresh(false);
}

// Runs when either bar moves. The base version, which redraws the whole viewport, is not called,
// so that showRows can move the rows that stay visible.
void TMPHexEditorEx::scrollContentsBy(int dx, int)
{
    Impl &d = *d_;
    // flush sets the bar from top, so reading it back would gain nothing and could replace a large
    // row number with its clamped copy.
    if (d.syncingScrollBars)
        return;
    // The user moved a scroll bar. Sideways the ruler and gutter stay where
    // they are, so the whole view is drawn again.
    d.top = verticalScrollBar()->value();
    if (dx != 0)
        d.repaints.MarkWhole();
    d.showRows();
}

// The handler receives key by reference, so what it leaves there is what gets typed; a backspace
// put there deletes. The caller raises the change when this returns true.
bool TMPHexEditorEx::Impl::typeKey(char key)
{
    if (q->OnKeyPress)
        q->OnKeyPress(q, key);
    // The handler may have changed the data or the caret: the stored byte
    // goes wherever the caret stands now.
    const bool changed =
        key == '\b' ? model.DeleteBackward() : model.TypeCharacter(static_cast<std::uint8_t>(key));
    if (changed)
        refresh(true);
    return changed;
}

// Tries the key as a command first and as typed text only if it was none. The result tells
// keyPressEvent whether the key was used up; otherwise the base class gets it.
bool TMPHexEditorEx::Impl::takeKey(const HexKey &key)
{
    // Whatever moved the caret since, the locks hold before any key.
    model.SettleCaret();
    // At least one row, so that paging still moves in a view too low to show a full row.
    const std::int64_t pageRows = std::max(1, layout.FullyVisibleRows(q->viewport()->height()));
    const HexKeyOutcome outcome = ApplyKeyCommand(model, key, metrics.bytesPerRow, pageRows);
    if (outcome.scrollRows != 0)
        scrollTo(top + outcome.scrollRows);
    switch (outcome.request) {
    case HexKeyOutcome::Request::None:
        break;
    case HexKeyOutcome::Request::Copy:
        copySelection();
        break;
    case HexKeyOutcome::Request::Paste:
        pasteClipboard();
        break; // raises the change itself
    case HexKeyOutcome::Request::ToggleInsertMode:
        // Goes through the public setter because that also redraws the viewport.
        q->SetInsertMode(!model.InsertMode());
        break;
    }
    if (outcome.refresh)
        refresh(outcome.followCaret);
    if (outcome.dataChanged)
        dataChanged();
    if (outcome.command)
        return true;
    const std::vector<char> characters = TypedCharacters(key, textEncoding);
    // One key event can bring several characters; each passes OnKeyPress on its own and raises its
    // own change.
    for (char character : characters) {
        if (typeKey(character))
            dataChanged();
    }
    // A typed character counts as handled even when it changed nothing, so the base class does not
    // act on it as well.
    return !characters.empty();
}

void TMPHexEditorEx::keyPressEvent(QKeyEvent *event)
{
    if (!d_->takeKey({event->key(), event->modifiers(), event->text()}))
        QAbstractScrollArea::keyPressEvent(event);
}

bool TMPHexEditorEx::focusNextPrevChild(bool next)
{
    // Tab switches fields; it moves the focus on only when a lock keeps the caret in one field.
    if (d_->model.FieldLock() == lcUnlock)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// paintEvent hands the focus state to the painter, so gaining or losing focus needs a redraw
// though no data changed.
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

// A font set from outside arrives here; without new metrics the cells would keep the old font's
// width and height.
void TMPHexEditorEx::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        d_->updateFontMetrics();
}
