// SPDX-License-Identifier: MIT
#pragma once

// The hex editor's inside, shared by the files that implement it: the widget
// and its keys (TMPHexEditorEx.cpp) and its mouse, wheel and drag and drop
// (HexEditorPointer.cpp).

#include "common/widgets/RepaintPacer.h"
#include "views/HexEditorModel.h"
#include "views/HexKeyCommands.h"
#include "views/HexLayout.h"
#include "views/HexPainter.h"
#include "views/RowRepaintTracker.h"
#include "views/TMPHexEditorEx.h"

#include <QPoint>

#include <climits>
#include <cstdint>

class HexRowText;

struct TMPHexEditorEx::Impl {
    // Appends repaint at most once a display frame: a flood of small blocks
    // then costs about sixty paints a second however many blocks arrive.
    explicit Impl(TMPHexEditorEx *owner) : q(owner), pacer(owner, [this] { flush(); }) {}

    TMPHexEditorEx *q;
    HexEditorModel model;
    HexLayout layout;
    HexLayout::Metrics metrics;
    int gutterWidthSetting = 80;
    HexLook look;
    bool zoomOnWheel = false;
    bool oleDragDrop = true;
    TextEncoding textEncoding = TextEncoding::Latin1;

    // The first row shown: top is where the rows stand now, the tracker's
    // shownTop where the viewport's pixels stand; they differ only until the next flush.
    std::int64_t top = 0;
    RowRepaintTracker repaints;
    bool syncingScrollBars = false;
    RepaintPacer pacer;
    long long paintCount = 0;

    bool selecting = false;
    bool dragPending = false;
    std::int64_t pressPosition = 0;
    HexField pressField = HexField::Hex;
    QPoint pressPoint;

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
    std::int64_t shownTop() const { return repaints.ShownTop(); }
    void dataChanged();
    HexLayout::Hit hitAt(const QPoint &point) const;
    // False for a key the editor neither takes as a command nor types.
    bool takeKey(const HexKey &key);
    bool typeKey(char key);
    void copySelection() const;
    void pasteClipboard();
    void startDrag();

    // What a screen reader was last told (AccessibleViews.cpp); at first, an empty view.
    struct Told {
        std::int64_t size = 0;
        std::int64_t caret = 0;
        HexField field = HexField::Hex;
        std::int64_t selectionStart = 0;
        std::int64_t selectionEnd = 0;
    };
    Told told;
    // The first byte appended since it was last told (none: the largest value).
    std::int64_t appendedFrom = INT64_MAX;
    // At the paint pace: the rows that changed, a caret the user moved, the selection.
    void tellAccessibility();
    HexRowText rowText() const;
    // "Offset 00000010, byte 48 H".
    QString caretDescription() const;
};
