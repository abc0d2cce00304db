// SPDX-License-Identifier: MIT
#include "placement/WindowFit.h"

QRect FitFrameInto(QRect frame, const QRect &area, QSize smallest)
{
    frame.setSize(frame.size().boundedTo(area.size()).expandedTo(smallest));
    // Right and bottom first, so that what is still too large hangs off there.
    if (frame.right() > area.right())
        frame.moveRight(area.right());
    if (frame.bottom() > area.bottom())
        frame.moveBottom(area.bottom());
    if (frame.left() < area.left())
        frame.moveLeft(area.left());
    if (frame.top() < area.top())
        frame.moveTop(area.top());
    return frame;
}
