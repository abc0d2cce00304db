// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

// The median time of a whole repaint of a view's viewport, over 31 paints.
inline double medianRepaintMs(QWidget *viewport)
{
    QApplication::processEvents();
    std::vector<double> samples;
    for (int i = 0; i < 31; ++i) {
        QElapsedTimer timer;
        timer.start();
        viewport->repaint();
        samples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}
