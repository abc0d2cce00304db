// SPDX-License-Identifier: MIT
#include "views/LineViewText.h"

#include "views/AccessibleText.h"
#include "views/StringLineView.h"

#include <QAccessible>

#include <algorithm>

// Maps lines to character offsets for a screen reader and reports changes to it as events. Where
// the view's text is its bytes, a line's start is computed; otherwise index extends starts_ up to
// the line asked for, each start being the one before plus that line's length and its line break.
// Tell compares the view with what it told last and sends the difference. Reset has to follow a
// change to lines already indexed, as their starts are not worked out again.
void LineViewText::index(std::int64_t lines) const
{
    lines = std::min(lines, view_.LineCount());
    while (static_cast<std::int64_t>(starts_.size()) <= lines) {
        const auto line = static_cast<std::int64_t>(starts_.size()) - 1;
        starts_.push_back(starts_.back() + view_.LineTextLength(line) + 1);
    }
}

std::int64_t LineViewText::LineStart(std::int64_t line) const
{
    line = std::clamp<std::int64_t>(line, 0, view_.LineCount());
    if (view_.TextIsBytes())
        return view_.Lines().LineByteStart(line) + line * (view_.TimeColumnWidth() + 1);
    index(line);
    return starts_[static_cast<std::size_t>(line)];
}

std::int64_t LineViewText::CharacterCount() const
{
    const std::int64_t lines = view_.LineCount();
    return LineStart(lines) + view_.LineTextLength(lines);
}

std::int64_t LineViewText::LineOf(std::int64_t offset) const
{
    const std::int64_t lines = view_.LineCount();
    if (view_.TextIsBytes()) {
        // The last line starting at or before offset.
        std::int64_t low = 0, high = lines;
        while (low < high) {
            // Rounded up: with low 3 and high 4, rounding down would pick 3 again and the loop
            // might not end.
            const std::int64_t middle = low + (high - low + 1) / 2;
            if (LineStart(middle) <= offset)
                low = middle;
            else
                high = middle - 1;
        }
        return low;
    }
    index(lines);
    // The last start at or before offset.
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return std::clamp<std::int64_t>(after - starts_.begin() - 1, 0, lines);
}

void LineViewText::Reset()
{
    // The first 0 stays, as index builds on the last entry.
    starts_.assign(1, 0);
    reset_ = true;
}

void LineViewText::Tell(QAccessibleInterface *accessible)
{
    // The told state stays as it was, so the first call with a listener catches up.
    if (!accessible || !QAccessible::isActive())
        return;
    QAccessibleTextInterface *text = accessible->textInterface();
    QObject *object = accessible->object();
    const std::int64_t lines = view_.LineCount();
    const QString pending = view_.LineText(lines);
    const std::int64_t end = LineStart(lines) + pending.size();
    // A flood is told by its newest part only.
    auto tell = [&](std::int64_t from, const QString &removed) {
        const std::int64_t first = std::max(from, end - MaxToldCharacters);
        const QString inserted = text->text(clampOffset(first), clampOffset(end));
        if (!removed.isEmpty()) {
            // Not an update event: Qt's AT-SPI bridge would send the whole text for it.
            QAccessibleTextRemoveEvent removal(object, clampOffset(from), removed);
            QAccessible::updateAccessibility(&removal);
        }
        if (!inserted.isEmpty()) {
            QAccessibleTextInsertEvent event(object, clampOffset(first), inserted);
            QAccessible::updateAccessibility(&event);
        }
    };
    if (reset_) {
        tell(0, QString());
    } else if (lines != toldLines_ || pending != toldPending_) {
        // Lines only come after the lines told; the pending line told before
        // is usually the start of the first new line.
        const std::int64_t pendingStart = LineStart(std::min(toldLines_, lines));
        const auto toldLength = static_cast<int>(toldPending_.size());
        const bool grew =
            lines >= toldLines_
            && text->text(clampOffset(pendingStart), clampOffset(pendingStart + toldLength)) == toldPending_;
        // A told prompt of 4 characters at 100 that is still there is left alone and the insertion
        // starts at 104; otherwise it is removed and the text from 100 on is told anew.
        if (grew)
            tell(pendingStart + toldLength, QString());
        else
            tell(pendingStart, toldPending_);
    }
    reset_ = false;
    toldLines_ = lines;
    toldPending_ = pending;

    const std::int64_t first = view_.SelectionFirst(), last = view_.SelectionLast();
    if (first != toldFirst_ || last != toldLast_) {
        toldFirst_ = first;
        toldLast_ = last;
        if (first >= 0) {
            QAccessibleTextSelectionEvent event(object, clampOffset(LineStart(first)),
                                                clampOffset(LineStart(last) + view_.LineTextLength(last)));
            event.setCursorPosition(text->cursorPosition());
            QAccessible::updateAccessibility(&event);
        }
        // Sent even when the selection is gone, when first is negative and no selection event goes
        // out.
        QAccessibleTextCursorEvent caret(object, text->cursorPosition());
        QAccessible::updateAccessibility(&caret);
    }
}
