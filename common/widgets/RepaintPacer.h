// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <functional>

// Under a flood the lamps and counters change with every received block, and
// showing each change would cost more than the block. A paced display shows
// its first change at once and the later ones at most once a display frame:
// the owner keeps its state current and calls Changed(); the pacer runs
// `show` now or at the end of the frame, with the state as it is then.
// Painting itself is never switched off, so the widget is always drawn.
//
// All pacers of the program share one frame: a display that changes while
// another's frame runs waits for that frame's end, and all that waited show
// together, so the window repaints once a frame rather than once per display.
class RepaintPacer : public QObject {
public:
    RepaintPacer(QObject *parent, std::function<void()> show);
    ~RepaintPacer() override;
    void Changed();
    // Whether a frame runs now, so that a change would wait for its end.
    static bool FrameRunning();

private:
    class Frame;

    std::function<void()> show_;
    bool pending_ = false; // waits for the end of the frame
};
