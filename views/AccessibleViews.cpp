// SPDX-License-Identifier: MIT
// The accessible faces of the views: the String View and the hex views as
// text a screen reader can read, move in and hear grow, the Plot View as a
// chart described by its series.

#include "views/AccessibleText.h"
#include "views/HexCharTable.h"
#include "views/HexEditorImpl.h"
#include "views/HexRowText.h"
#include "views/LineViewText.h"
#include "views/PlotView.h"
#include "views/StringLineView.h"

#include <QAccessible>
#include <QScrollBar>

#include <algorithm>

namespace {

// Moves a rectangle from viewport to screen coordinates, as accessibility clients expect positions
// on the screen. Only the corner is mapped; the size is carried over unchanged.
QRect onScreen(const QWidget *viewport, const QRect &rect)
{
    return QRect(viewport->mapToGlobal(rect.topLeft()), rect.size());
}

// The String View: each line as shown, a line break after it, then the pending line.
class AccessibleLineView : public AccessibleLinedText {
public:
    explicit AccessibleLineView(StringLineView *view) : AccessibleLinedText(view, QAccessible::EditableText)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        // The lines in sight, for readers that look only at the value.
        if (kind == QAccessible::Value)
            return view()->VisibleText();
        return AccessibleLinedText::text(kind);
    }
    using AccessibleLinedText::text;

    QAccessible::State state() const override
    {
        QAccessible::State state = AccessibleLinedText::state();
        state.readOnly = true;
        state.multiLine = true;
        return state;
    }

    // A text longer than an int can count is reported as INT_MAX characters.
    int characterCount() const override { return clampOffset(lines().CharacterCount()); }

    // On the start of the selected line; with none, on the pending line
    // (where a prompt waits), so that the line read at the caret is the newest.
    int cursorPosition() const override
    {
        const std::int64_t current = view()->CurrentLine();
        return clampOffset(lines().LineStart(current >= 0 ? current : view()->LineCount()));
    }
    void setCursorPosition(int position) override
    {
        const std::int64_t line = lines().LineOf(position);
        // An offset on the pending line passes this test by, as that line has no index among the
        // selectable ones, and the selection stays as it is.
        if (line < view()->LineCount())
            view()->SelectLine(line);
    }

    // Whole lines are selected, as with the mouse and the keys.
    int selectionCount() const override { return view()->HasSelection() ? 1 : 0; }
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !view()->HasSelection())
            return;
        // The end lies after the last line's text and before its break: a last line starting at 40
        // with 7 characters ends the selection at 47.
        const std::int64_t last = view()->SelectionLast();
        *startOffset = clampOffset(lines().LineStart(view()->SelectionFirst()));
        *endOffset = clampOffset(lines().LineStart(last) + view()->LineTextLength(last));
    }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void setSelection(int, int startOffset, int endOffset) override
    {
        view()->SelectLines(lines().LineOf(startOffset),
                            lines().LineOf(std::max(startOffset, endOffset - 1)));
    }
    void removeSelection(int) override { view()->ClearSelection(); }

    QRect characterRect(int offset) const override
    {
        // The rectangle is that of the whole line, whichever of its characters is asked for.
        return onScreen(view()->viewport(), view()->LineRect(lines().LineOf(offset)));
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        // One line's height serves for all of them, and the minimum of 1 keeps the division below
        // from dividing by zero. With a height of 20, a point at y = 45 falls two lines below the
        // top one; a point above the viewport counts as the top line. The horizontal position
        // plays no part, so the answer is a line start.
        const int height = std::max(1, view()->LineRect(0).height());
        return clampOffset(lines().LineStart(view()->TopLine() + std::max(0, local.y()) / height));
    }
    void scrollToSubstring(int startIndex, int) override { setCursorPosition(startIndex); }

protected:
    // The pending line counts as one more, which also keeps the base class's promise of at least
    // one line when the store is empty.
    std::int64_t lineCount() const override { return view()->LineCount() + 1; }
    std::int64_t lineStart(std::int64_t line) const override { return lines().LineStart(line); }
    std::int64_t lineOf(std::int64_t offset) const override { return lines().LineOf(offset); }
    QString lineText(std::int64_t line) const override { return view()->LineText(line); }

private:
    // The cast relies on the constructor, which accepts no other kind of widget.
    StringLineView *view() const { return static_cast<StringLineView *>(widget()); }
    const LineViewText &lines() const { return view()->AccessibleLines(); }
};

} // namespace

// A hex view: its rows as they look, the caret on its byte's cell, and the
// caret's offset and byte as the description, told again as the caret moves.
class AccessibleHexView : public AccessibleLinedText {
public:
    explicit AccessibleHexView(TMPHexEditorEx *editor)
        : AccessibleLinedText(editor, QAccessible::EditableText)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Description)
            return d().caretDescription();
        return AccessibleLinedText::text(kind);
    }
    using AccessibleLinedText::text;

    QAccessible::State state() const override
    {
        QAccessible::State state = AccessibleLinedText::state();
        // Asked of the model each time, so a change of mode shows in the next query.
        state.readOnly = d().model.ReadOnly();
        state.multiLine = true;
        return state;
    }

    int characterCount() const override { return clampOffset(d().rowText().CharacterCount()); }
    int cursorPosition() const override
    {
        const HexEditorModel &model = d().model;
        // A byte appears in a row both as hex digits and as a character, so its position alone
        // doesn't give a text offset; the caret's field picks the cell.
        return clampOffset(d().rowText().OffsetOf(model.CaretPosition(), model.CaretField()));
    }
    void setCursorPosition(int position) override
    {
        // The reverse of cursorPosition: the cell under the text offset gives both the byte and
        // the field for the caret.
        const HexRowText::Cell cell = d().rowText().CellAt(position);
        d().model.PlaceCaret(cell.position, cell.field);
        d().refresh(true);
    }

    int selectionCount() const override { return d().model.HasSelection() ? 1 : 0; }
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        const HexEditorModel &model = d().model;
        if (selectionIndex != 0 || !model.HasSelection())
            return;
        const HexRowText rows = d().rowText();
        const HexField field = model.CaretField();
        *startOffset = clampOffset(rows.OffsetOf(model.SelectionStart(), field));
        *endOffset =
            clampOffset(rows.OffsetOf(model.SelectionEnd() - 1, field) + (field == HexField::Hex ? 2 : 1));
    }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void setSelection(int, int startOffset, int endOffset) override
    {
        HexEditorModel &model = d().model;
        // Without bytes the last valid position below would be -1.
        if (model.size() == 0)
            return;
        const HexRowText rows = d().rowText();
        const HexRowText::Cell first = rows.CellAt(startOffset);
        const HexRowText::Cell last = rows.CellAt(std::max(startOffset, endOffset - 1));
        const std::int64_t end = model.size() - 1;
        // A cell may lie at the end of the data, where there is no byte, so both ends are held to
        // the last one: with 10 bytes, position 10 becomes 9. The field comes from the cell where
        // the range starts.
        model.SelectBytes(std::min(first.position, end), std::min(last.position, end), first.field);
        d().refresh(true);
    }
    void removeSelection(int) override
    {
        d().model.ClearSelection();
        d().refresh(false);
    }

    QRect characterRect(int offset) const override
    {
        const HexRowText::Cell cell = d().rowText().CellAt(offset);
        auto *editor = static_cast<TMPHexEditorEx *>(widget());
        // CellRect takes an int, so a larger byte position is cut to INT_MAX before the cast
        // instead of being narrowed to some other value.
        const QRect cellRect = editor->CellRect(
            static_cast<int>(std::min<std::int64_t>(cell.position, INT_MAX)), cell.field == HexField::Char);
        return onScreen(editor->viewport(), cellRect);
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const HexLayout::Hit hit =
            d().hitAt(static_cast<TMPHexEditorEx *>(widget())->viewport()->mapFromGlobal(point));
        // Goes from point to cell to text offset; the hit's field is needed to tell the two cells
        // of one byte apart.
        return clampOffset(d().rowText().OffsetOf(hit.position, hit.field));
    }
    void scrollToSubstring(int startIndex, int) override
    {
        // Only the row is brought into view. Unlike setCursorPosition, this doesn't place the
        // caret.
        d().scrollTo(d().layout.RowOf(d().rowText().CellAt(startIndex).position));
        d().refresh(false);
    }

protected:
    std::int64_t lineCount() const override { return d().rowText().RowCount(); }
    std::int64_t lineStart(std::int64_t line) const override { return d().rowText().RowStart(line); }
    std::int64_t lineOf(std::int64_t offset) const override { return d().rowText().RowOf(offset); }
    QString lineText(std::int64_t line) const override { return d().rowText().Row(line); }

private:
    TMPHexEditorEx::Impl &d() const { return *static_cast<TMPHexEditorEx *>(widget())->d_; }
};

// Builds a new value on each call from the current metrics, look and model, so a change of format,
// translation or size shows in the next answer with no cache to reset. The offsets of two such
// values agree only while those inputs stay the same.
HexRowText TMPHexEditorEx::Impl::rowText() const
{
    return HexRowText(metrics, look.offsetFormat, model.Translation(), model.MaskChar(), model.Bytes(),
                      model.size());
}

QString TMPHexEditorEx::Impl::caretDescription() const
{
    const std::int64_t caret = model.CaretPosition();
    const HexOffsetFormat &format = look.offsetFormat;
    QString offset = format.Format(caret);
    // Strips the decoration from the formatted offset: with a prefix of 2 characters and a suffix
    // of 1, a result of 11 characters keeps the 8 in the middle.
    offset =
        offset.mid(format.Prefix().size(), offset.size() - format.Prefix().size() - format.Suffix().size());
    // The caret may stand one past the last byte. This return has to come before the read, as
    // there is no byte at that position.
    if (caret >= model.size())
        return QStringLiteral("Offset %1, end of data").arg(offset);
    std::uint8_t byte = 0;
    model.Bytes().Read(caret, 1, &byte);
    // Uses the same translation and mask character as rowText, so that the spoken character is the
    // one the row shows.
    const QChar shown(shownCharacter(model.Translation(), model.MaskChar(), byte));
    return QStringLiteral("Offset %1, byte %2 %3").arg(offset, look.hexPairs[byte], shown);
}

// Compares the model with the state last told and sends events for the differences: text first,
// then caret, then selection. The byte positions kept in the told state are turned into text
// offsets only when an event is built.
void TMPHexEditorEx::Impl::tellAccessibility()
{
    // With no client listening, the cost of building rows is avoided, and both the told state and
    // the recorded append stay as they were.
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(q);
    QAccessibleTextInterface *text = accessible ? accessible->textInterface() : nullptr;
    if (!text)
        return;
    const std::int64_t size = model.size();
    const std::int64_t caret = model.CaretPosition();
    const HexField field = model.CaretField();
    const Told now{size, caret, field, model.SelectionStart(), model.SelectionEnd()};
    const Told before = told;
    // Replaced before any event goes out, so a nested call made while one is handled would compare
    // with the new state and not repeat the difference.
    told = now;
    const std::int64_t appended = appendedFrom;
    // The recorded append is used up here; INT64_MAX stands for none.
    appendedFrom = INT64_MAX;
    const HexRowText rows = rowText();
    if (size != before.size) {
        // The rows from the first one touched to the end are told again, a
        // flood by its newest rows: an append touches the last row only,
        // typing the row at the caret.
        const std::int64_t touched =
            appended != INT64_MAX ? appended : std::min({before.caret, caret, before.size, size});
        // Taken back to the start of its row, so that whole rows are told. The minimum keeps the
        // row within the data if it has become shorter.
        const std::int64_t from = rows.RowStart(layout.RowOf(std::min(touched, size)));
        const std::int64_t end = rows.CharacterCount();
        // Reads the present bytes but stops at the smaller of the two sizes. After an append those
        // are the rows that stood there before.
        const HexRowText old(metrics, look.offsetFormat, model.Translation(), model.MaskChar(), model.Bytes(),
                             std::min(before.size, size));
        const std::int64_t oldEnd = rows.RowStart(layout.RowCount(std::min(before.size, size))) - 1;
        // Keeps the newest part when there is too much to tell: with a limit of 1000 characters, a
        // change from 200 to 5000 is told from 4000 on.
        const std::int64_t first = std::max(from, end - LineViewText::MaxToldCharacters);
        const QString inserted = text->text(clampOffset(first), clampOffset(end));
        // The exact pair of events is sent when the data has grown and both the old and the new
        // tail fit the limit.
        if (first == from && oldEnd - from <= LineViewText::MaxToldCharacters && size > before.size) {
            QString removed;
            for (std::int64_t row = rows.RowOf(from); row < old.RowCount(); ++row)
                removed += (removed.isEmpty() ? QString() : QStringLiteral("\n")) + old.Row(row);
            // Qt's AT-SPI bridge sends the whole old and new text for an update
            // event; a removal and an insertion carry only what changed.
            QAccessibleTextRemoveEvent removal(q, clampOffset(from), removed);
            // The removal goes first and both events name the same offset, so a client that
            // replays them takes out the old tail and puts the new one in its place.
            QAccessible::updateAccessibility(&removal);
            QAccessibleTextInsertEvent insertion(q, clampOffset(from), inserted);
            QAccessible::updateAccessibility(&insertion);
        } else {
            QAccessibleTextInsertEvent event(q, clampOffset(first), inserted);
            QAccessible::updateAccessibility(&event);
        }
    }
    // A caret that follows an append to the end has not been moved by anyone.
    const bool followedAppend = size != before.size && caret == size && before.caret == before.size;
    // When 100 bytes grow to 120 and the caret goes from 100 to 120 with them, neither event below
    // is sent.
    if ((caret != before.caret || field != before.field) && !followedAppend) {
        QAccessibleTextCursorEvent moved(q, clampOffset(rows.OffsetOf(caret, field)));
        QAccessible::updateAccessibility(&moved);
        // The description contains the caret's offset and byte, so it is out of date as soon as
        // the caret moves.
        QAccessibleEvent described(q, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    }
    if (now.selectionStart != before.selectionStart || now.selectionEnd != before.selectionEnd) {
        int start = 0, end = 0;
        // With no selection this gives 0 and 0, and so a cleared selection is told as an empty
        // one.
        text->selection(0, &start, &end);
        QAccessibleTextSelectionEvent selected(q, start, end);
        QAccessible::updateAccessibility(&selected);
    }
}

namespace {

// Qt calls this with the object's class name and then those of its base classes until an interface
// comes back, so null means only that this name isn't handled here. Qt takes ownership of the
// returned interface.
QAccessibleInterface *accessibleView(const QString &className, QObject *object)
{
    // The casts below are valid only for widgets, and Qt asks about other objects too.
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("StringLineView"))
        return new AccessibleLineView(static_cast<StringLineView *>(object));
    if (className == QLatin1String("TMPHexEditorEx"))
        return new AccessibleHexView(static_cast<TMPHexEditorEx *>(object));
    // Its description names the series and their last values (the page keeps it).
    if (className == QLatin1String("PlotView"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Chart);
    return nullptr;
}

} // namespace

void InstallViewAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleView);
        return true;
    }();
    (void)installed;
}
