// SPDX-License-Identifier: MIT
#include "views/EmptyViewHint.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {
// Readable on the views' black and on a light background alike.
const QColor HintColor(128, 128, 128);
constexpr int HintMargin = 8;
} // namespace

EmptyViewHint::EmptyViewHint(QAbstractScrollArea &view, QString text, std::function<bool()> wanted)
    : QWidget(view.viewport())
    , text_(std::move(text))
    , wanted_(std::move(wanted))
{
    setObjectName(QStringLiteral("emptyViewHint"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(view.viewport()->rect());
    view.viewport()->installEventFilter(this);
    shown_ = wanted_();
    show();
}

bool EmptyViewHint::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == parentWidget())
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void EmptyViewHint::paintEvent(QPaintEvent *event)
{
    const bool wanted = wanted_();
    if (wanted != shown_) {
        shown_ = wanted;
        // The view drew only a row of itself: the rest of the hint goes or
        // comes in the next paint.
        if (!event->rect().contains(rect()))
            update();
    }
    if (!shown_)
        return;
    QPainter painter(this);
    painter.setPen(HintColor);
    painter.drawText(rect().adjusted(HintMargin, HintMargin, -HintMargin, -HintMargin),
                     Qt::AlignCenter | Qt::TextWordWrap, text_);
}
