// SPDX-License-Identifier: MIT
#include "views/StringLineView.h"

#include "views/AccessibleText.h"
#include "views/CellFont.h"
#include "views/LineCells.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace {

// Paints the stored lines plus one pending row and keeps scroll position, selection and scroll
// bars in step. New text changes top_, the longest length and the marks in repaints_; the pacer's
// callback then runs flush(false), which sets the scroll bars, asks Qt for the marked rows and
// tells the screen reader. Settings, line moves and resizing call flush() for a whole repaint.
// top_ is the position that counts and the scroll bars follow it, save when the user moves one and
// scrollContentsBy() takes its value. Rows are drawn as Latin-1 bytes or as decoded cells, as
// drawsCells() tells.
constexpr int TextMargin = 2;
// The array's closing zero is taken off, which leaves 13 with the trailing space. The format in
// timeText() must give the same width, as columns are worked out from this number.
constexpr std::int64_t TimeColumnChars = sizeof "HH:MM:SS.mmm " - 1;

// The pending line's colour: the text's, most of the way towards the background.
QColor dimmed(const QColor &text, const QColor &background)
{
    // The weights add up to 20, so the result stays within 0..255: black text on white gives (0 *
    // 11 + 255 * 9) / 20 = 114.
    auto mix = [](int a, int b) { return (a * 11 + b * 9) / 20; };
    return QColor(mix(text.red(), background.red()), mix(text.green(), background.green()),
                  mix(text.blue(), background.blue()));
}

// Bytes of a long line read at a time while its cells are made.
constexpr std::int64_t CellChunkBytes = 4096;
// Enough columns for a whole line.
constexpr std::int64_t AllColumns = INT64_MAX / 2;

QColor colourOf(std::uint32_t rgb)
{
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

// Qt's scroll bars and rectangles take int, while line numbers and widths here are 64-bit. A value
// out of range stops at the nearest limit instead of wrapping round to the other sign.
int clampToInt(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

} // namespace

// New lines repaint at most once a display frame, as the hex views do.
StringLineView::StringLineView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , pacer_(this, [this] { flush(false); })
{
    InstallViewAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Qt then does not clear the background, so paintEvent() has to fill the whole area it is
    // given.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    updateFontMetrics();
}

void StringLineView::updateFontMetrics()
{
    const CellFont cells = MakeCellFont(font());
    charWidth_ = cells.charWidth;
    paintFont_ = cells.font;
    boldFont_ = cells.font;
    boldFont_.setBold(true);
    const QFontMetrics metrics(paintFont_);
    // Row counts are found by dividing by this height, so it must not be 0.
    lineHeight_ = std::max(1, metrics.height());
    ascent_ = metrics.ascent();
    // 0x7F has no glyph and no width of its own: its cell shows the house sign
    // that character tables draw for it, or a dot where the font lacks it.
    const QChar house(0x2302);
    // The sign is taken only at the width of an M, since a wider or narrower one would push the
    // characters after it in a run off their columns.
    placeholder_ = metrics.inFont(house)
                           && metrics.horizontalAdvance(house) == metrics.horizontalAdvance(QLatin1Char('M'))
                       ? house
                       : QLatin1Char('.');
    flush();
}

int StringLineView::visibleLines() const
{
    // Rounds up to count a row cut off at the bottom: a height of 100 with 16-pixel rows gives 7
    // here and 6 in fullyVisibleLines().
    return (viewport()->height() + lineHeight_ - 1) / lineHeight_;
}

int StringLineView::fullyVisibleLines() const
{
    return std::max(1, viewport()->height() / lineHeight_);
}

std::int64_t StringLineView::rowCount() const
{
    return lines_.LineCount() + (pending_.empty() ? 0 : 1);
}

std::int64_t StringLineView::lastTop() const
{
    // Counts full rows, so that the last row can be seen whole: 100 rows with 6 in sight give 94.
    // When all rows fit it is 0.
    return std::max<std::int64_t>(0, rowCount() - fullyVisibleLines());
}

void StringLineView::scrollTo(std::int64_t line)
{
    top_ = std::clamp<std::int64_t>(line, 0, lastTop());
    // Following is not set by hand here but comes from where the scroll ended, so any scroll to
    // the end turns it on and any scroll away turns it off.
    following_ = top_ == lastTop();
}

void StringLineView::BeginBlock()
{
    blockTime_ = clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch();
}

void StringLineView::AddLine(const char *text, std::size_t length)
{
    // Noted at each line rather than once in SetTerminalEscapes(), because clearing the store
    // forgets it.
    if (escapes_)
        lines_.NoteKeptControls();
    lines_.AppendLine(text, length,
                      blockTime_ ? *blockTime_
                      : clock_   ? clock_()
                                 : QDateTime::currentMSecsSinceEpoch());
    longestLine_ = std::max(longestLine_, static_cast<std::int64_t>(length));
    // Must go before lastTop() is asked, or rowCount() would count both the new line and the
    // pending row it came from.
    pending_ = {}; // it was this line; its row now holds the line
    if (following_)
        top_ = lastTop();
    repaints_.MarkWhole();
    pacer_.Changed();
}

void StringLineView::PendingLineChanged(std::string_view pending)
{
    const bool hadRow = !pending_.empty();
    const bool resized = pending.size() != pending_.size();
    // The assembler keeps the text; the view only looks at it (its buffer may
    // have moved, so the look is taken again at every block).
    pending_ = pending;
    if (!resized)
        return;
    longestLine_ = std::max(longestLine_, static_cast<std::int64_t>(pending_.size()));
    // True when the row appeared (none before, text now) and when it vanished (there before, empty
    // now). While it merely grows, marking its own row is enough.
    if (hadRow == pending_.empty()) {
        // Its row came or went: the rows below the top move.
        if (following_)
            top_ = lastTop();
        repaints_.MarkWhole();
    }
    repaints_.MarkRows(LineCount(), LineCount());
    pacer_.Changed();
}

void StringLineView::Clear()
{
    lines_.clear();
    accessibleLines_.Reset();
    longestLine_ = static_cast<std::int64_t>(pending_.size()); // the pending line stays
    // Line numbers start again from 0, so the old selection would point at other lines or at none.
    anchor_ = current_ = -1;
    // At most the pending row is left and at least one row counts as fully visible, so lastTop()
    // is 0 and this top agrees with following_.
    top_ = 0;
    following_ = true;
    flush();
}

// Brings the scroll bars up to date with top_ and the row count, then turns the marks gathered in
// repaints_ into update requests. The callers set top_ first; nothing here moves it.
void StringLineView::flush(bool whole)
{
    // Setting a range or value can make Qt call scrollContentsBy(). The flag tells that apart from
    // a scroll by the user, which would otherwise overwrite top_ and following_ halfway through.
    syncing_ = true;
    QScrollBar *vertical = verticalScrollBar();
    vertical->setRange(0, clampToInt(lastTop()));
    vertical->setPageStep(fullyVisibleLines());
    vertical->setValue(clampToInt(top_));
    QScrollBar *horizontal = horizontalScrollBar();
    const std::int64_t timeWidth = showTime_ ? TimeColumnChars : 0;
    // With 80 characters, the 13 of the time column and cells 8 wide this is 93 * 8 + 4 = 748; a
    // viewport of 600 then leaves a range of 148.
    const std::int64_t textWidth = (longestLine_ + timeWidth) * charWidth_ + 2 * TextMargin;
    horizontal->setRange(0, clampToInt(std::max<std::int64_t>(0, textWidth - viewport()->width())));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(charWidth_);
    syncing_ = false;
    if (whole)
        repaints_.MarkWhole();
    // Lines are never moved in the viewport: a new top always draws everything.
    const RowRepaintTracker::Plan plan =
        repaints_.Take({top_, -1, visibleLines(), lineHeight_, viewport()->height()});
    if (plan.whole)
        viewport()->update();
    else
        for (const auto &[first, last] : plan.rows)
            viewport()->update(LineRect(first).united(LineRect(last)));
    tellAccessibility();
}

void StringLineView::tellAccessibility()
{
    // A screen reader hears what arrived once a frame, as it is painted.
    if (QAccessible::isActive())
        accessibleLines_.Tell(QAccessible::queryAccessibleInterface(this));
}

void StringLineView::scrollContentsBy(int, int)
{
    if (syncing_)
        return;
    // The user scrolled: at the last line the view follows again, above it it stays.
    scrollTo(verticalScrollBar()->value());
    viewport()->update();
    // This repaint was asked for without a plan from repaints_, so the tracker is told which top
    // is now drawn.
    repaints_.DrawnWhole(top_);
}

void StringLineView::SetShowTime(bool show)
{
    showTime_ = show;
    // The column changes the text of the stored lines, so what was kept for the screen reader no
    // longer fits.
    accessibleLines_.Reset();
    flush();
}

void StringLineView::SetTextEncoding(TextEncoding encoding)
{
    encoding_ = encoding;
    accessibleLines_.Reset();
    flush();
}

void StringLineView::SetTerminalEscapes(bool escapes)
{
    escapes_ = escapes;
    accessibleLines_.Reset();
    flush();
}

std::vector<LineCell> StringLineView::DrawnCells(std::int64_t line, std::int64_t firstColumn,
                                                 std::int64_t columns) const
{
    LineCells cells(encoding_, escapes_, firstColumn, columns);
    // The pending text lies in one piece and needs no chunks. Finish() gets false as the line has
    // not ended, and true for stored lines.
    if (line == LineCount()) {
        cells.Take(pending_);
        cells.Finish(false);
        return cells.Cells();
    }
    // A long line is read from its start only as far as the cells in sight.
    const std::int64_t length = lines_.LineLength(line);
    std::string chunk;
    // One LineCells takes all chunks in order, since a UTF-8 sequence or an escape may be split
    // between two. Reading starts at byte 0 even for a far column, because the column of a byte
    // depends on the bytes before it. The raw reader is used as plain() would turn ESC into 0x7F.
    // A line of 10000 bytes is read as 4096, 4096 and 1808, unless Take() returns false earlier.
    for (std::int64_t offset = 0; offset < length; offset += CellChunkBytes) {
        lines_.ReadRawLinePart(line, offset, CellChunkBytes, chunk);
        if (!cells.Take(chunk))
            break;
    }
    cells.Finish(true);
    return cells.Cells();
}

QString StringLineView::drawnText(std::int64_t line) const
{
    QString text;
    if (showTime_ && line < LineCount())
        text = QString::fromStdString(timeText(line));
    for (const LineCell &cell : DrawnCells(line, 0, AllColumns)) {
        // Gives 0x7F for control characters, as the store's readers do. A character beyond U+FFFF
        // becomes two QChars, so the length of this text can be greater than the number of cells.
        const char32_t character = cell.character < 0x20 ? 0x7F : cell.character;
        text += QString::fromUcs4(&character, 1);
    }
    return text;
}

std::string StringLineView::timeText(std::int64_t line) const
{
    const QString time =
        QDateTime::fromMSecsSinceEpoch(lines_.LineTime(line)).toString(QStringLiteral("HH:mm:ss.zzz "));
    return time.toStdString();
}

std::string StringLineView::ShownLine(std::int64_t line) const
{
    std::string text = showTime_ ? timeText(line) : std::string();
    text += lines_.Line(line);
    return text;
}

QRect StringLineView::LineRect(std::int64_t line) const
{
    return QRect(0, clampToInt((line - top_) * lineHeight_), viewport()->width(), lineHeight_);
}

std::int64_t StringLineView::lineAt(int y) const
{
    return std::clamp<std::int64_t>(top_ + std::max(0, y) / lineHeight_, 0,
                                    std::max<std::int64_t>(0, LineCount() - 1));
}

QString StringLineView::LineText(std::int64_t line) const
{
    if (drawsCells())
        return drawnText(line);
    if (line < LineCount()) {
        const std::string shown = ShownLine(line);
        return QString::fromLatin1(shown.data(), static_cast<qsizetype>(shown.size()));
    }
    // Kept while escapes were drawn: the plain form shows them as any control.
    std::string pending(pending_);
    // The pending text comes straight from the assembler and has not passed through the store's
    // plain(), so the same replacement is made on a copy.
    std::replace_if(
        pending.begin(), pending.end(),
        [](char c) { return StringLineAssembler::KeptControl(static_cast<std::uint8_t>(c)); }, '\x7F');
    return QString::fromLatin1(pending.data(), static_cast<qsizetype>(pending.size()));
}

std::int64_t StringLineView::LineTextLength(std::int64_t line) const
{
    if (drawsCells())
        return drawnText(line).size();
    // No time is added, because LineText() gives none for the pending line.
    if (line == LineCount())
        return static_cast<std::int64_t>(pending_.size());
    // Equals the length of LineText() without reading the line, as each Latin-1 byte becomes one
    // QChar.
    return TimeColumnWidth() + lines_.LineLength(line);
}

std::int64_t StringLineView::TimeColumnWidth() const
{
    return showTime_ ? TimeColumnChars : 0;
}

QString StringLineView::VisibleText() const
{
    QString text;
    const std::int64_t last = std::min<std::int64_t>(top_ + visibleLines(), LineCount());
    for (std::int64_t i = top_; i < last; ++i) {
        if (i > top_)
            text += QLatin1Char('\n');
        text += LineText(i);
    }
    // The pending line's row number is LineCount(), so it is in sight when that number falls
    // within the rows from top_ on. The break is left out when it is the first row.
    if (!pending_.empty() && LineCount() >= top_ && LineCount() < top_ + visibleLines()) {
        if (LineCount() > top_)
            text += QLatin1Char('\n');
        text += LineText(LineCount());
    }
    return text;
}

std::int64_t StringLineView::SelectionFirst() const
{
    return HasSelection() ? std::min(anchor_, current_) : -1;
}

std::int64_t StringLineView::SelectionLast() const
{
    return HasSelection() ? std::max(anchor_, current_) : -1;
}

void StringLineView::SelectLines(std::int64_t anchor, std::int64_t current)
{
    // Without lines the upper limit would be -1, and std::clamp must not be given a limit below 0
    // here. SelectAll() counts on this return as well.
    if (LineCount() == 0)
        return;
    const std::int64_t last = LineCount() - 1;
    anchor_ = std::clamp<std::int64_t>(anchor, 0, last);
    current_ = std::clamp<std::int64_t>(current, 0, last);
    viewport()->update();
    tellAccessibility();
}

void StringLineView::ClearSelection()
{
    anchor_ = current_ = -1;
    viewport()->update();
    tellAccessibility();
}

void StringLineView::SelectAll()
{
    SelectLines(0, LineCount() - 1);
}

std::string StringLineView::SelectedText() const
{
    if (!HasSelection())
        return std::string();
    // Without the time column the store can join the range itself, in one reserved string. With
    // it, each line has to be put together by ShownLine().
    if (!showTime_)
        return lines_.Text(SelectionFirst(), SelectionLast(), "\n");
    std::string text;
    for (std::int64_t line = SelectionFirst(); line <= SelectionLast(); ++line) {
        if (line > SelectionFirst())
            text += '\n';
        text += ShownLine(line);
    }
    return text;
}

void StringLineView::CopyToClipboard() const
{
    if (!HasSelection())
        return;
    const std::string text = SelectedText();
    const auto size = static_cast<qsizetype>(text.size());
    // The bytes are decoded in the encoding they are drawn in, so that pasted text has the same
    // characters.
    QApplication::clipboard()->setText(encoding_ == TextEncoding::Utf8
                                           ? QString::fromUtf8(text.data(), size)
                                           : QString::fromLatin1(text.data(), size));
}

void StringLineView::moveCurrent(std::int64_t line, bool extend)
{
    if (LineCount() == 0)
        return;
    line = std::clamp<std::int64_t>(line, 0, LineCount() - 1);
    // Extending keeps the anchor and moves the other end: anchor 5 and current 8 with Shift+Up
    // select 5 to 7. Otherwise both ends go to the new line.
    SelectLines(extend && HasSelection() ? anchor_ : line, line);
    // At the last line the pending line under it comes into sight too.
    const std::int64_t lowest = line == LineCount() - 1 ? rowCount() - 1 : line;
    // Scrolls by no more than it takes: with top 10 and 6 full rows, row 16 is just out of sight
    // and makes the top 11. A line already in sight leaves the top alone.
    if (line < top_)
        scrollTo(line);
    else if (lowest >= top_ + fullyVisibleLines())
        scrollTo(lowest - fullyVisibleLines() + 1);
    flush();
}

void StringLineView::keyPressEvent(QKeyEvent *event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const std::int64_t page = fullyVisibleLines();
    // With no current line, the keys start from the first line in sight.
    const std::int64_t current = current_ >= 0 ? current_ : top_;
    if (event->matches(QKeySequence::Copy)) {
        CopyToClipboard();
    } else if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
    } else {
        switch (event->key()) {
        case Qt::Key_Up:
            moveCurrent(current - 1, shift);
            break;
        case Qt::Key_Down:
            moveCurrent(current + 1, shift);
            break;
        case Qt::Key_PageUp:
            // The page is scrolled first and the current line moved by as much, so it keeps its
            // place in the view; moveCurrent() then scrolls again just when the line is still out
            // of sight.
            scrollTo(top_ - page);
            moveCurrent(current - page, shift);
            break;
        case Qt::Key_PageDown:
            scrollTo(top_ + page);
            moveCurrent(current + page, shift);
            break;
        case Qt::Key_Home:
            if (control)
                moveCurrent(0, shift);
            else
                horizontalScrollBar()->setValue(0);
            break;
        case Qt::Key_End:
            if (control)
                moveCurrent(LineCount() - 1, shift);
            else
                horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
            break;
        // Keys not handled here go to the base class, and the return skips accept() so that its
        // verdict on the event stands.
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
    }
    event->accept();
}

void StringLineView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || LineCount() == 0) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const std::int64_t line = lineAt(event->position().toPoint().y());
    const bool extend = (event->modifiers() & Qt::ShiftModifier) && HasSelection();
    SelectLines(extend ? anchor_ : line, line);
}

void StringLineView::mouseMoveEvent(QMouseEvent *event)
{
    // A press that selected nothing, as in an empty view, must not start a drag, since there is no
    // anchor to extend from.
    if (!(event->buttons() & Qt::LeftButton) || !HasSelection())
        return;
    const int y = event->position().toPoint().y();
    // Outside the viewport each move event scrolls one line. It is done before lineAt(), which
    // counts from top_ and so finds the line newly at the edge.
    if (y < 0)
        scrollTo(top_ - 1);
    else if (y >= viewport()->height())
        scrollTo(top_ + 1);
    SelectLines(anchor_, lineAt(std::clamp(y, 0, viewport()->height() - 1)));
    flush();
}

void StringLineView::mouseReleaseEvent(QMouseEvent *event)
{
    // The selection was made on press and move; the release ends it.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void StringLineView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // following_ must be read before scrollTo() sets it anew, or a view at the end would be left
    // above it when the height shrinks. In a taller viewport the top may have to come down: 100
    // rows with 10 instead of 6 in sight lower the last top from 94 to 90.
    if (following_)
        top_ = lastTop();
    scrollTo(top_);
    flush();
}

void StringLineView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateFontMetrics();
    else if (event->type() == QEvent::PaletteChange)
        viewport()->update();
}

void StringLineView::paintEvent(QPaintEvent *event)
{
    ++paintCount_;
    QPainter painter(viewport());
    painter.setFont(paintFont_);
    const QRect area = event->rect();
    const QPalette &colors = palette();
    painter.fillRect(area, colors.color(QPalette::Base));

    // A shift of 20 with a margin of 2 and cells 8 wide gives first column 18 / 8 = 2, drawn at x
    // = 2 + 16 - 20 = -2. The two extra columns cover the cells cut off at the left and right
    // edges.
    const int shift = horizontalScrollBar()->value();
    const std::int64_t firstColumn = std::max(0, shift - TextMargin) / charWidth_;
    const std::int64_t columns = viewport()->width() / charWidth_ + 2;
    // Rows outside the area Qt asked for are skipped, which is what makes the single-row updates
    // from flush() cheap.
    const int firstRow = std::max(0, area.top() / lineHeight_);
    const int lastRow = area.bottom() / lineHeight_;
    const bool focused = hasFocus();
    std::string text;
    // Expects text that already begins at firstColumn; it adds just the part of a cell by which
    // the view is shifted.
    auto draw = [&](int y, const std::string &shown) {
        painter.drawText(QPoint(TextMargin + static_cast<int>(firstColumn) * charWidth_ - shift, y + ascent_),
                         QString::fromLatin1(shown.data(), static_cast<qsizetype>(shown.size()))
                             .replace(QLatin1Char('\x7F'), placeholder_));
    };
    // Each run of cells in one style is drawn at its own cells; a character
    // beyond Latin-1 alone, as its glyph may come from another font.
    const QColor base = colors.color(QPalette::Base);
    // Takes cells whose first one stands at the given column. Each run's x is worked out from its
    // index and not from the width of the text before it, so a glyph of odd width cannot shift the
    // runs that follow.
    auto drawCells = [&](int y, std::int64_t column, const std::vector<LineCell> &cells, const QColor &plain,
                         bool styled) {
        for (std::size_t i = 0; i < cells.size();) {
            const TextStyle &style = cells[i].style;
            std::size_t end = i + 1;
            QString run;
            auto add = [&](char32_t character) {
                if (character < 0x20 || character == 0x7F)
                    run += placeholder_;
                else
                    run += QString::fromUcs4(&character, 1);
            };
            add(cells[i].character);
            if (cells[i].character < 0x100) {
                for (; end < cells.size() && cells[end].character < 0x100 && cells[end].style == style; ++end)
                    add(cells[end].character);
            }
            const int x =
                TextMargin + static_cast<int>(column + static_cast<std::int64_t>(i)) * charWidth_ - shift;
            QColor foreground = plain;
            if (styled) {
                // An invalid QColor stands for the default background, which is not filled, as the
                // base colour is already there. Inverse swaps the two, so a default background
                // would become an invalid text colour; the base colour takes its place, and the
                // former text colour fills the cells.
                QColor background =
                    style.background == TextStyle::DefaultColour ? QColor() : colourOf(style.background);
                if (style.foreground != TextStyle::DefaultColour)
                    foreground = colourOf(style.foreground);
                if (style.inverse) {
                    std::swap(foreground, background);
                    if (!foreground.isValid())
                        foreground = base;
                }
                if (background.isValid())
                    painter.fillRect(QRect(x, y, static_cast<int>(end - i) * charWidth_, lineHeight_),
                                     background);
            }
            painter.setFont(styled && style.bold ? boldFont_ : paintFont_);
            painter.setPen(foreground);
            painter.drawText(QPoint(x, y + ascent_), run);
            i = end;
        }
        // The last run may have been bold, and the time column of the next row is drawn with
        // whatever font is set.
        painter.setFont(paintFont_);
    };
    const bool cellsDrawn = drawsCells();
    // The time column's cells, then the line's.
    auto drawLineCells = [&](int y, std::int64_t line, const QColor &plain, bool styled) {
        const std::int64_t indent = showTime_ ? TimeColumnChars : 0;
        // With a 13-column time, first column 5 shows the line from its cell 0 at column 13, and
        // first column 20 shows it from cell 7 at column 20.
        const std::int64_t from = std::max<std::int64_t>(0, firstColumn - indent);
        const std::int64_t startColumn = std::max(firstColumn, indent);
        // The time is 13 characters long, so this test also keeps substr() from starting past its
        // end, which would throw.
        if (showTime_ && firstColumn < indent && line < LineCount()) {
            painter.setPen(plain);
            draw(y, timeText(line).substr(static_cast<std::size_t>(firstColumn)));
        }
        drawCells(y, startColumn, DrawnCells(line, from, columns), plain, styled);
    };
    for (int row = firstRow; row <= lastRow; ++row) {
        const std::int64_t line = top_ + row;
        const int y = row * lineHeight_;
        if (line == LineCount() && !pending_.empty() && cellsDrawn) {
            drawLineCells(y, line, dimmed(colors.color(QPalette::Text), base), true);
        } else if (line == LineCount() && !pending_.empty()) {
            // Under the time column it keeps the lines' columns.
            const std::int64_t indent = showTime_ ? TimeColumnChars : 0;
            const std::int64_t from = std::max<std::int64_t>(0, firstColumn - indent);
            // With the time column shown, first column 5 gives 8 blanks and then the text from
            // byte 0; first column 20 gives no blanks and starts at byte 7.
            text.assign(static_cast<std::size_t>(std::max<std::int64_t>(0, indent - firstColumn)), ' ');
            // Appending from a position past the end of the text would throw, which a view
            // scrolled far to the right could otherwise reach.
            if (from < static_cast<std::int64_t>(pending_.size()))
                text.append(pending_, static_cast<std::size_t>(from), static_cast<std::size_t>(columns));
            // Kept while escapes were drawn: the plain form shows them as any control.
            std::replace_if(
                text.begin(), text.end(),
                [](char c) { return StringLineAssembler::KeptControl(static_cast<std::uint8_t>(c)); },
                '\x7F');
            painter.setPen(dimmed(colors.color(QPalette::Text), colors.color(QPalette::Base)));
            draw(y, text);
        }
        // Ends the loop after the pending row and also when there is none; the rows below keep the
        // background filled at the start.
        if (line >= LineCount())
            break;
        const bool selected = HasSelection() && line >= SelectionFirst() && line <= SelectionLast();
        if (selected)
            painter.fillRect(
                QRect(0, y, viewport()->width(), lineHeight_),
                colors.color(focused ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
        const QColor plain = colors.color(selected ? QPalette::HighlightedText : QPalette::Text);
        if (cellsDrawn) {
            // A selected line is drawn without its own styles, as their backgrounds would cover
            // the highlight and their colours might not be readable on it.
            drawLineCells(y, line, plain, !selected);
            continue;
        }
        // Only the part of a long line that is in sight is read and drawn.
        if (showTime_) {
            const std::string time = timeText(line);
            const auto timeLength = static_cast<std::int64_t>(time.size());
            std::string rest;
            // At first column 5 the time gives its last 8 characters and the line is read from
            // byte 0; at 20 the time gives nothing and reading starts at byte 7. The std::min
            // below keeps substr() within the time's length.
            lines_.ReadLinePart(line, std::max<std::int64_t>(0, firstColumn - timeLength), columns, rest);
            text = time.substr(static_cast<std::size_t>(std::min(firstColumn, timeLength))) + rest;
        } else {
            lines_.ReadLinePart(line, firstColumn, columns, text);
        }
        painter.setPen(plain);
        draw(y, text);
    }
}
