#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

// Under a flood the lamps and counters change with every received block, and
// painting each change would cost more than the block. A paced widget shows
// its first change at once and the later ones at most once a display frame;
// its state stays current, only the painting waits.
class RepaintPacer : public QObject {
public:
    explicit RepaintPacer(QWidget *widget);
    // Call before each change of what the widget shows.
    void hold();

private:
    QWidget *widget_;
    QTimer frame_;
};
