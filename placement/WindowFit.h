// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>
#include <QSize>

// Where a window's frame goes so that all of it lies in a screen's free area:
// moved in, and made smaller where it is larger than the area, but never
// smaller than smallest. A frame that cannot fit keeps its top left corner,
// with the title bar, in the area.
QRect FitFrameInto(QRect frame, const QRect &area, QSize smallest);
