// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

// The system's serial ports as device paths (/dev/ttyS0, /dev/ttyUSB0, ...),
// sorted as text without regard to case. Reads the system's list on each call.
QStringList ComPortNames();

// Sorts port names as text without regard to case and drops repeats.
QStringList SortPortNames(QStringList names);

// True when path names an existing character device (following links), so a
// typed path such as a pseudo-terminal or a /dev/serial/by-id link can be used.
bool IsCharacterDevice(const QString &path);
