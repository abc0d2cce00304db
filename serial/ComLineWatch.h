// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// One reading of a port's modem lines and driver counters. Devices without
// modem lines (pseudo-terminals) read as all lines low and no counters.
struct ComLineSample {
    bool CTS = false, DSR = false, RLSD = false, RI = false;
    bool HasCounts = false; // the driver keeps interrupt counters
    std::uint32_t Rings = 0, Breaks = 0;
    std::uint32_t Frame = 0, Overrun = 0, Parity = 0, BufferOverrun = 0;
};

// What happened between two readings.
struct ComLineChanges {
    bool CTS = false, DSR = false, RLSD = false; // the line changed
    bool Ring = false, Break = false, LineError = false;
};

// Without counters a ring is the RI line rising; breaks and line errors are
// only seen through counters.
ComLineChanges CompareLineSamples(const ComLineSample &before, const ComLineSample &after);
