#include "common/RepaintPacer.h"

#include <QWidget>

namespace {
constexpr int DisplayFrameMs = 16;
}

RepaintPacer::RepaintPacer(QWidget *widget) : QObject(widget), widget_(widget)
{
    frame_.setSingleShot(true);
    frame_.setInterval(DisplayFrameMs);
    connect(&frame_, &QTimer::timeout, this, [this] {
        if (widget_->updatesEnabled())
            return;
        widget_->setUpdatesEnabled(true); // paints the latest state
        frame_.start();                   // changes in the next frame wait for its end too
    });
}

void RepaintPacer::hold()
{
    if (widget_->updatesEnabled() && !frame_.isActive()) {
        frame_.start(); // this change paints now; the next ones wait for the frame
        return;
    }
    widget_->setUpdatesEnabled(false);
    if (!frame_.isActive())
        frame_.start();
}
