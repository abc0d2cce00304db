// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>

#include <cstdint>

// What a screen reader reads of a view that holds megabytes: text made of
// lines (a line break after each but the last), read a line at a time as it
// is asked for, so no query copies the whole view. A subclass says where each
// line starts and what it holds; spans by character, word, line and the
// whole text are worked out here within one line at a time.
class AccessibleLinedText : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // A single reply is cut at this many characters: a screen reader reads a
    // line or a word, and a whole view may be larger than a D-Bus message.
    static constexpr int MaxReplyCharacters = 1 << 20;

    using QAccessibleWidget::QAccessibleWidget;

    void *interface_cast(QAccessible::InterfaceType type) override;

    using QAccessibleWidget::text;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

protected:
    // At least one line, possibly empty.
    virtual std::int64_t lineCount() const = 0;
    virtual std::int64_t lineStart(std::int64_t line) const = 0;
    // The line holding a character offset (the last line for the end).
    virtual std::int64_t lineOf(std::int64_t offset) const = 0;
    // Without its line break.
    virtual QString lineText(std::int64_t line) const = 0;

    // The span of the given kind around offset, as [start, end).
    void spanAt(int offset, QAccessible::TextBoundaryType boundaryType, int *start, int *end) const;
};

// Offsets at the text interface are ints; a view may hold more.
int clampOffset(std::int64_t offset);

// The views' interfaces, given to Qt once; every view's constructor calls it.
void InstallViewAccessibility();
