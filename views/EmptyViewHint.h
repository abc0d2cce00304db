// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;

// A short grey hint drawn over a view that has nothing to show, so an empty
// pane tells the user what fills it. It is painted only: the view's text,
// copies and saves never hold it, and it takes no mouse or keys. It shows
// while wanted() holds; that is asked each time the view draws any part of
// itself, so the view's first data takes it away, and Recheck() asks after
// anything else wanted() reads has changed.
class EmptyViewHint : public QWidget {
    Q_OBJECT

public:
    EmptyViewHint(QAbstractScrollArea &view, QString text, std::function<bool()> wanted);

    void Recheck() { update(); }
    bool Shown() const { return shown_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString text_;
    std::function<bool()> wanted_;
    bool shown_ = false;
};
