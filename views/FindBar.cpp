// SPDX-License-Identifier: MIT
#include "views/FindBar.h"

#include "common/widgets/NamedWidget.h"
#include "views/StringLineView.h"
#include "views/TMPHexEditorEx.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

// Turns the find field's text into bytes, looks for them in the view on the tab on top, selects
// the match and answers in the label. Buttons, Enter and the window's shortcuts all end in Find(),
// which picks the view with viewOnTop() and hands a ByteFinder to findBytes() or findText(). In
// the hex views the selection itself is the place to go on from; the String View selects whole
// lines, so lastTextMatch_ adds the offset within the line. AddShortcuts() has to be called for
// the window, as the constructor sets up only the keys that work inside the bar.
FindBar::FindBar(QTabWidget &pages, TMPHexEditorEx &normal, StringLineView &strings, TMPHexEditorEx &protocol,
                 QWidget *parent)
    : QWidget(parent)
    , edtFind(named<QLineEdit>("edtFind"))
    , chkFindHex(named<QCheckBox>("chkFindHex", QStringLiteral("Hex")))
    , chkMatchCase(named<QCheckBox>("chkMatchCase", QStringLiteral("Match case")))
    , btnFindPrevious(named<QPushButton>("btnFindPrevious", QStringLiteral("Previous")))
    , btnFindNext(named<QPushButton>("btnFindNext", QStringLiteral("Next")))
    , lblFindResult(named<QLabel>("lblFindResult"))
    , btnCloseFind(named<QToolButton>("btnCloseFind"))
    , pages_(pages)
    , normal_(normal)
    , strings_(strings)
    , protocol_(protocol)
{
    setObjectName(QStringLiteral("FindBar"));
    setAccessibleName(QString::fromLatin1(FindBarName));
    edtFind->setAccessibleName(QStringLiteral("Find text"));
    edtFind->setPlaceholderText(QString::fromLatin1(FindBarName));
    edtFind->setClearButtonEnabled(true);
    // Enter is caught as a key press because returnPressed carries no modifiers, and Shift decides
    // the direction.
    edtFind->installEventFilter(this);
    btnFindNext->setToolTip(QStringLiteral("Find the next (Enter, F3)"));
    btnFindPrevious->setToolTip(QStringLiteral("Find the previous (Shift+Enter, Shift+F3)"));
    // Room for the answer, so the buttons stay where they are when it shows.
    lblFindResult->setMinimumWidth(
        lblFindResult->fontMetrics().horizontalAdvance(QString::fromLatin1(FindNotFoundText)) + 4);
    btnCloseFind->setText(QStringLiteral("×"));
    btnCloseFind->setAutoRaise(true);
    btnCloseFind->setAccessibleName(QStringLiteral("Close the find bar"));
    btnCloseFind->setToolTip(QStringLiteral("Close (Esc)"));
    for (QWidget *button : {static_cast<QWidget *>(btnFindPrevious), static_cast<QWidget *>(btnFindNext),
                            static_cast<QWidget *>(btnCloseFind)})
        button->setFocusPolicy(Qt::NoFocus); // the field keeps the keys
    // A click leaves the keys in the field, so Enter finds at once; Tab still reaches them.
    for (QCheckBox *box : {chkFindHex, chkMatchCase})
        box->setFocusPolicy(Qt::TabFocus);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 0);
    row->setSpacing(6);
    // Adding a widget to the bar's layout makes the bar its parent, and so its owner. The stretch
    // of 1 gives the field the spare width.
    row->addWidget(edtFind, 1);
    row->addWidget(chkFindHex);
    row->addWidget(chkMatchCase);
    row->addWidget(btnFindPrevious);
    row->addWidget(btnFindNext);
    row->addWidget(lblFindResult);
    row->addWidget(btnCloseFind);

    connect(btnFindNext, &QPushButton::clicked, this, [this] { Find(true); });
    connect(btnFindPrevious, &QPushButton::clicked, this, [this] { Find(false); });
    connect(btnCloseFind, &QToolButton::clicked, this, &FindBar::Close);
    // A changed question starts afresh.
    auto restart = [this] {
        // The old answer belongs to the old question. Without the reset, a new pattern would be
        // looked for only after the old match's offset and could miss one earlier in the same
        // line.
        lblFindResult->clear();
        lastTextMatch_.reset();
    };
    connect(edtFind, &QLineEdit::textChanged, this, restart);
    connect(chkFindHex, &QCheckBox::toggled, this, restart);
    connect(chkMatchCase, &QCheckBox::toggled, this, restart);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &FindBar::Close);
    // Esc closes the bar only while the focus is in it, so elsewhere in the window the key keeps
    // its other uses.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    hide();
}

// Call this once for a window: a second set of the same keys would make them ambiguous, and Qt
// then activates none of them. The shortcuts belong to the window, but their connections end with
// the bar.
void FindBar::AddShortcuts(QWidget &window)
{
    new QShortcut(QKeySequence::Find, &window, this, &FindBar::Open);
    new QShortcut(QKeySequence(Qt::Key_F3), &window, this, [this] {
        // Opening first makes sure the answer in the label can be seen.
        Open();
        Find(true);
    });
    new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), &window, this, [this] {
        Open();
        Find(false);
    });
}

void FindBar::Open()
{
    show();
    edtFind->setFocus(Qt::ShortcutFocusReason);
    edtFind->selectAll();
}

void FindBar::Close()
{
    hide();
    // Back to the view on top, where what was found stays selected.
    if (QWidget *view = viewOnTop())
        view->setFocus(Qt::OtherFocusReason);
}

// A view counts as on top when it is the page itself or lies anywhere inside it; isAncestorOf() is
// false for the widget itself, hence both tests. With no current page the result is null.
QWidget *FindBar::viewOnTop() const
{
    QWidget *page = pages_.currentWidget();
    for (QWidget *view : {static_cast<QWidget *>(&normal_), static_cast<QWidget *>(&strings_),
                          static_cast<QWidget *>(&protocol_)})
        if (page && (page == view || page->isAncestorOf(view)))
            return view;
    return nullptr;
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtFind && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Find(!(key->modifiers() & Qt::ShiftModifier));
            // Returning true keeps the key from the field and from whatever handles Enter further
            // up, such as a default button.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Leaves the selection as it is unless a match is found. The label tells the cases apart: a text
// that can't be read, a page without a view and a miss each get their own words, while an empty
// pattern or a match leaves it blank.
bool FindBar::Find(bool forward)
{
    const FindText text = ReadFindText(edtFind->text(), chkFindHex->isChecked(), encoding_);
    if (!text.Error.empty()) {
        lblFindResult->setText(QString::fromStdString(text.Error));
        return false;
    }
    // No pattern is not a miss, so an answer left from before is wiped instead of "Not found"
    // being shown.
    if (text.Bytes.empty()) {
        lblFindResult->clear();
        return false;
    }
    QWidget *view = viewOnTop();
    if (!view) {
        lblFindResult->setText(QString::fromLatin1(FindNoViewText));
        return false;
    }
    // Hex digits name bytes exactly; case is for text.
    const ByteFinder finder(text.Bytes, chkMatchCase->isChecked() || chkFindHex->isChecked(), encoding_);
    const bool found = view == &strings_
                           ? findText(finder, forward)
                           : findBytes(view == &protocol_ ? protocol_ : normal_, finder, forward);
    lblFindResult->setText(found ? QString() : QString::fromLatin1(FindNotFoundText));
    return found;
}

// Going on from the selection's start rather than its end lets overlapping matches be found: in
// "aaaa" the pattern "aa" is found at 0, then 1, then 2.
bool FindBar::findBytes(TMPHexEditorEx &editor, const ByteFinder &finder, bool forward)
{
    const PagedByteStore &bytes = editor.Bytes();
    const std::int64_t size = bytes.size();
    const bool selected = editor.SelectionCount() > 0;
    std::optional<std::int64_t> found;
    if (forward) {
        // From just after the selection's start, else from the start.
        const std::int64_t from = selected ? std::int64_t{editor.SelectionStart()} + 1 : 0;
        found = finder.FindFirst(bytes, from, size);
    } else {
        // Matches starting before the selection, else anywhere, the latest first.
        const std::int64_t before = selected ? editor.SelectionStart() : size;
        // The range ends where a match starting one byte before the selection would end. With the
        // selection at 10 and a pattern of 3 bytes the limit is 12, so the latest start is 9. The
        // pattern is never empty here, as Find() has returned by then.
        found =
            finder.FindLast(bytes, 0, std::min(size, before + static_cast<std::int64_t>(finder.size()) - 1));
    }
    if (!found)
        return false;
    editor.SelectRange(*found, static_cast<std::int64_t>(finder.size()));
    return true;
}

bool FindBar::findText(const ByteFinder &finder, bool forward)
{
    StringLineView &view = strings_;
    // The remembered offset counts only while exactly that line is selected. Once the user selects
    // another line or several, the search goes by the selection instead.
    const bool onLastMatch = lastTextMatch_ && view.HasSelection()
                             && view.SelectionFirst() == lastTextMatch_->Line
                             && view.SelectionLast() == lastTextMatch_->Line;
    std::optional<LineMatch> found;
    if (forward) {
        // One past the last match's offset goes on inside the same line. A selection of the user's
        // own is searched from the start of its first line, that line included.
        const LineMatch from = onLastMatch ? LineMatch{lastTextMatch_->Line, lastTextMatch_->Offset + 1}
                               : view.HasSelection() ? LineMatch{view.SelectionFirst(), 0}
                                                     : LineMatch{0, 0};
        found = finder.FindNext(view.Lines(), from);
    } else {
        // The search takes matches starting before this place, so the last match itself is left
        // out, and line LineCount() stands just past the last line.
        const LineMatch before = onLastMatch           ? *lastTextMatch_
                                 : view.HasSelection() ? LineMatch{view.SelectionFirst(), 0}
                                                       : LineMatch{view.LineCount(), 0};
        found = finder.FindPrevious(view.Lines(), before);
    }
    if (!found)
        return false;
    lastTextMatch_ = found;
    view.SelectLine(found->Line);
    return true;
}
