// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Under a flood the lamps and counters change with every received block, and
// showing each change would cost more than the block. A paced display shows
// its first change at once and the later ones at most once a display frame:
// the owner keeps its state current and calls changed(); the pacer runs
// `show` now or at the end of the frame, with the state as it is then.
// Painting itself is never switched off, so the widget is always drawn.
class RepaintPacer : public QObject {
public:
    RepaintPacer(QObject *parent, std::function<void()> show);
    void Changed();

private:
    std::function<void()> show_;
    QTimer frame_;
    bool pending_ = false;
};
