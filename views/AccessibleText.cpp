// SPDX-License-Identifier: MIT
#include "views/AccessibleText.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>

// Works out answers to offset-based text queries from lines that a subclass supplies one at a
// time. A query by character, word, sentence or line first has its span found by spanAt, which
// asks lineOf, lineStart and lineText for the single line at the offset; text() then walks the
// lines of that span and puts the breaks back between them. The neighbouring units before and
// after are found by taking the span around the offset and stepping just outside it. Line
// positions are 64-bit throughout and are narrowed here, into the range 0 to INT_MAX, as they
// leave through the int interface.
int clampOffset(std::int64_t offset)
{
    return static_cast<int>(std::clamp<std::int64_t>(offset, 0, INT_MAX));
}

void *AccessibleLinedText::interface_cast(QAccessible::InterfaceType type)
{
    // The text interface is the second base class, so its address differs from that of the object;
    // the cast has to come before the conversion to void pointer.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString AccessibleLinedText::text(int startOffset, int endOffset) const
{
    const int count = characterCount();
    const std::int64_t start = std::clamp(startOffset, 0, count);
    // A negative end means the end of the text: with 12 characters, (5, -1) reads [5, 12).
    std::int64_t end = endOffset < 0 ? count : std::clamp(endOffset, 0, count);
    end = std::min<std::int64_t>(end, start + MaxReplyCharacters);
    QString text;
    const std::int64_t lines = lineCount();
    for (std::int64_t line = lineOf(start); line < lines && start < end; ++line) {
        const std::int64_t first = lineStart(line);
        if (first >= end)
            break;
        const QString content = lineText(line);
        const std::int64_t from = std::max(start, first) - first;
        const std::int64_t to = std::min<std::int64_t>(end - first, content.size());
        if (to > from)
            text += QStringView(content).mid(static_cast<qsizetype>(from), static_cast<qsizetype>(to - from));
        const std::int64_t lineBreak = first + content.size();
        if (line + 1 < lines && lineBreak >= start && lineBreak < end)
            text += QLatin1Char('\n');
    }
    return text;
}

void AccessibleLinedText::spanAt(int offset, QAccessible::TextBoundaryType boundaryType, int *start,
                                 int *end) const
{
    const int count = characterCount();
    offset = std::clamp(offset, 0, count);
    if (boundaryType == QAccessible::NoBoundary) {
        *start = 0;
        *end = count;
        return;
    }
    if (boundaryType == QAccessible::CharBoundary) {
        *start = offset;
        *end = std::min(offset + 1, count);
        return;
    }
    const std::int64_t line = lineOf(offset);
    const std::int64_t first = lineStart(line);
    QString content = lineText(line);
    const bool hasBreak = line + 1 < lineCount();
    // The break belongs to the line it ends, so line spans join without a gap and the end of one
    // is the start of the next.
    if (hasBreak)
        content += QLatin1Char('\n');
    if (boundaryType == QAccessible::LineBoundary || boundaryType == QAccessible::ParagraphBoundary) {
        *start = clampOffset(first);
        *end = clampOffset(first + content.size());
        return;
    }
    // Words and sentences never run over a line end here.
    QTextBoundaryFinder finder(boundaryType == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                         : QTextBoundaryFinder::Sentence,
                               content);
    const auto position = static_cast<qsizetype>(std::min<std::int64_t>(offset - first, content.size()));
    finder.setPosition(position);
    // The finder is positioned again below because this step may move it. In "ab cd" on a line
    // starting at 10, offset 14 is position 4, giving 3 to 5 and so [13, 15).
    qsizetype from = finder.isAtBoundary() ? position : finder.toPreviousBoundary();
    finder.setPosition(position);
    qsizetype to = finder.toNextBoundary();
    if (from < 0)
        from = 0;
    if (to < 0)
        to = content.size();
    *start = clampOffset(first + from);
    *end = clampOffset(first + to);
}

QString AccessibleLinedText::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                          int *startOffset, int *endOffset) const
{
    spanAt(offset, boundaryType, startOffset, endOffset);
    return text(*startOffset, *endOffset);
}

QString AccessibleLinedText::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                              int *startOffset, int *endOffset) const
{
    // Kept local so that the caller's pointers receive only the final span, never that of the unit
    // at the offset itself.
    int start = 0, end = 0;
    spanAt(offset, boundaryType, &start, &end);
    if (start <= 0) {
        *startOffset = *endOffset = 0;
        return QString();
    }
    return textAtOffset(start - 1, boundaryType, startOffset, endOffset);
}

QString AccessibleLinedText::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int *startOffset, int *endOffset) const
{
    int start = 0, end = 0;
    spanAt(offset, boundaryType, &start, &end);
    const int count = characterCount();
    if (end >= count) {
        *startOffset = *endOffset = count;
        return QString();
    }
    return textAtOffset(end, boundaryType, startOffset, endOffset);
}

QString AccessibleLinedText::attributes(int offset, int *startOffset, int *endOffset) const
{
    // One look for the whole text: a run per line keeps the answer local.
    spanAt(offset, QAccessible::LineBoundary, startOffset, endOffset);
    return QString();
}
