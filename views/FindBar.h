// SPDX-License-Identifier: MIT
#pragma once

#include "views/ByteFinder.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class StringLineView;
class TMPHexEditorEx;

// The find bar under the view pages: finds bytes in the Normal and Protocol
// Views and text in the String View, whichever page is on top, selects what
// it found and scrolls it into sight. Enter and F3 find the next, Shift with
// them the previous; Esc closes the bar. "Not found" is said in the bar.
// Next goes on from the selection, else from the start; Previous from the
// selection, else from the end (the view follows new data, so the latest
// bytes are the likeliest wanted).
class FindBar : public QWidget {
    Q_OBJECT
public:
    // The views lie in pages of pages; a page without one has nothing to find.
    FindBar(QTabWidget &pages, TMPHexEditorEx &normal, StringLineView &strings, TMPHexEditorEx &protocol,
            QWidget *parent = nullptr);

    // Ctrl+F opens the bar, F3 and Shift+F3 find anywhere in the window.
    void AddShortcuts(QWidget &window);
    // Shows the bar with its text selected, ready for typing.
    void Open();
    void Close();
    // Finds the next (or previous) match on the page on top; false when there is none.
    bool Find(bool forward);
    // Text is looked for as the bytes it has in the encoding the views show.
    void SetTextEncoding(TextEncoding encoding) { encoding_ = encoding; }

    QLineEdit *edtFind;
    QCheckBox *chkFindHex;
    QCheckBox *chkMatchCase;
    QPushButton *btnFindPrevious;
    QPushButton *btnFindNext;
    QLabel *lblFindResult;
    QToolButton *btnCloseFind;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The view in the page on top, if any.
    QWidget *viewOnTop() const;
    bool findBytes(TMPHexEditorEx &editor, const ByteFinder &finder, bool forward);
    bool findText(const ByteFinder &finder, bool forward);

    QTabWidget &pages_;
    TMPHexEditorEx &normal_;
    StringLineView &strings_;
    TMPHexEditorEx &protocol_;
    // The last match in the String View, while its line stays selected: the
    // next search goes on from inside that line.
    std::optional<LineMatch> lastTextMatch_;
    TextEncoding encoding_ = TextEncoding::Latin1;
};

inline constexpr const char *FindBarName = "Find";
inline constexpr const char *FindNotFoundText = "Not found";
inline constexpr const char *FindNoViewText = "Nothing to find on this page";
