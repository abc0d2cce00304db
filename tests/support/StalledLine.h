// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// A pseudo-terminal line that takes nothing more: its far end is never read.
// Open the port under test on path(), then fill() the line; every later write
// waits for the port's write time-out.
class StalledLine {
public:
    StalledLine();
    ~StalledLine();
    StalledLine(const StalledLine &) = delete;
    StalledLine &operator=(const StalledLine &) = delete;

    bool isValid() const { return master_ >= 0 && filler_ >= 0; }
    QString path() const { return path_; }
    // Writes until the line takes nothing more, also after the kernel has
    // moved what it could towards the unread end. False on an unexpected error.
    bool fill();

private:
    int master_ = -1;
    int slave_ = -1;
    int filler_ = -1;
    QString path_;
};
