// SPDX-License-Identifier: MIT
#pragma once

#include "common/Latin1Text.h"
#include "common/widgets/RepaintPacer.h"
#include "views/LineViewText.h"
#include "views/RowRepaintTracker.h"
#include "views/StringLineAssembler.h"
#include "views/StringLineStore.h"

#include <QAbstractScrollArea>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct LineCell;

// The String View's read-only list of lines. Every line is kept; only the
// lines in sight are painted, and repaints after new lines come at most once
// a display frame. While the last line is in sight the view follows new
// lines; scrolled up, it stays where the user reads. Whole lines are
// selected with the mouse or the keys (Shift extends, Ctrl+A takes all) and
// Ctrl+C copies them, joined by line breaks. The line still waiting for its
// end (a prompt, say) is shown dimmed under the last line; it is no line yet:
// it is not counted, selected, copied or saved until it ends.
//
// In UTF-8 each character's sequence takes one cell (an ill-formed one shows
// as U+FFFD). With terminal escapes the control sequences a line holds are
// not drawn, and its colour and weight sequences colour what follows them;
// the lines themselves, copies and saves stay as they were received.
class StringLineView : public QAbstractScrollArea, public LineSink {
    Q_OBJECT

public:
    explicit StringLineView(QWidget *parent = nullptr);

    void AddLine(const char *text, std::size_t length) override;
    void PendingLineChanged(std::string_view pending) override;
    void Clear();

    // The clock that stamps each line as it is added (milliseconds since the
    // epoch); the system clock unless set.
    void SetClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }
    // Between these, added lines take the one time read at BeginBlock: the
    // lines a received block finishes arrived together.
    void BeginBlock();
    void EndBlock() { blockTime_.reset(); }
    // A column at the left with each line's local time "HH:MM:SS.mmm"; copied
    // lines carry it while it is shown.
    void SetShowTime(bool show);
    bool ShowTime() const { return showTime_; }
    // A line as shown, its time included while the column is shown.
    std::string ShownLine(std::int64_t line) const;

    // How lines are drawn and copied; the lines already held are drawn anew.
    void SetTextEncoding(TextEncoding encoding);
    // Lines added from now on may hold ESC and BEL (the assembler keeps them).
    void SetTerminalEscapes(bool escapes);
    // The cells drawn for a line (LineCount() for the pending line), from
    // firstColumn on, at most columns of them, without the time column.
    std::vector<LineCell> DrawnCells(std::int64_t line, std::int64_t firstColumn, std::int64_t columns) const;

    const StringLineStore &Lines() const { return lines_; }
    std::int64_t LineCount() const { return lines_.LineCount(); }
    // Drawn in the row after the last line while it is not empty.
    std::string_view PendingLine() const { return pending_; }
    // The lines in sight and the pending line when in sight, joined by line
    // breaks.
    QString VisibleText() const;
    // A line as it is shown (LineCount() for the pending line), its time
    // included while the column is shown, a control byte as 0x7F; and its length.
    QString LineText(std::int64_t line) const;
    std::int64_t LineTextLength(std::int64_t line) const;
    // Each byte of a line is one character of its text (Latin-1 without
    // escapes); a line's text is then its time column and its bytes.
    bool TextIsBytes() const { return !drawsCells(); }
    std::int64_t TimeColumnWidth() const;
    // The whole view as a screen reader reads it.
    const LineViewText &AccessibleLines() const { return accessibleLines_; }

    // First line in sight, once the pending repaint is done.
    std::int64_t TopLine() const { return top_; }
    bool FollowsEnd() const { return following_; }
    // Where a line is drawn, in viewport coordinates; LineCount() is the
    // pending line's row.
    QRect LineRect(std::int64_t line) const;

    bool HasSelection() const { return anchor_ >= 0; }
    std::int64_t SelectionFirst() const;
    std::int64_t SelectionLast() const;
    void SelectAll();
    void ClearSelection();
    // The line the keys move, or -1.
    std::int64_t CurrentLine() const { return current_; }
    void SelectLines(std::int64_t anchor, std::int64_t current);
    // Selects one line and scrolls it into sight, as the arrow keys do.
    void SelectLine(std::int64_t line) { moveCurrent(line, false); }
    std::string SelectedText() const;
    void CopyToClipboard() const;

    // Paints the view has run so far (for measuring repaint pacing).
    long long PaintCount() const { return paintCount_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int visibleLines() const;
    int fullyVisibleLines() const;
    std::int64_t rowCount() const;
    std::int64_t lastTop() const;
    std::int64_t lineAt(int y) const;
    void updateFontMetrics();
    // Only the rows marked since are drawn again unless whole.
    void flush(bool whole = true);
    void scrollTo(std::int64_t line);
    void moveCurrent(std::int64_t line, bool extend);
    void tellAccessibility();

    std::string timeText(std::int64_t line) const;
    // Neither Latin-1 bytes as they are nor escapes: each line's cells are made.
    bool drawsCells() const { return encoding_ == TextEncoding::Utf8 || escapes_; }
    QString drawnText(std::int64_t line) const;

    StringLineStore lines_;
    std::string_view pending_; // the assembler's, as it last told
    RowRepaintTracker repaints_;
    std::function<std::int64_t()> clock_;
    std::optional<std::int64_t> blockTime_;
    bool showTime_ = false;
    std::int64_t top_ = 0;
    bool following_ = true;
    std::int64_t longestLine_ = 0;
    std::int64_t anchor_ = -1; // no selection while negative
    std::int64_t current_ = -1;
    int charWidth_ = 8;
    int lineHeight_ = 16;
    int ascent_ = 12;
    QFont paintFont_;
    QFont boldFont_;
    TextEncoding encoding_ = TextEncoding::Latin1;
    bool escapes_ = false;
    QChar placeholder_{u'.'}; // drawn for 0x7F, which stands for a byte without a character
    bool syncing_ = false;
    RepaintPacer pacer_;
    long long paintCount_ = 0;
    LineViewText accessibleLines_{*this};
};
