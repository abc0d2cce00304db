// SPDX-License-Identifier: MIT
#include "common/widgets/RepaintPacer.h"

namespace {
// A 60 Hz frame, rounded up: 16 ms would let 62 through in a second.
constexpr int DisplayFrameMs = 17;
} // namespace

RepaintPacer::RepaintPacer(QObject *parent, std::function<void()> show)
    : QObject(parent)
    , show_(std::move(show))
{
    frame_.setSingleShot(true);
    frame_.setInterval(DisplayFrameMs);
    connect(&frame_, &QTimer::timeout, this, [this] {
        if (!pending_)
            return;
        pending_ = false;
        show_();        // the latest state
        frame_.start(); // changes in the next frame wait for its end too
    });
}

void RepaintPacer::Changed()
{
    if (frame_.isActive()) {
        pending_ = true;
        return;
    }
    show_();
    frame_.start();
}
