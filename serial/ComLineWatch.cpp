// SPDX-License-Identifier: MIT
#include "serial/ComLineWatch.h"

// Turns two successive samples into changes: a line counts as changed in either direction, a
// counter only when it rises.
ComLineChanges CompareLineSamples(const ComLineSample &before, const ComLineSample &after)
{
    ComLineChanges changes;
    changes.CTS = before.CTS != after.CTS;
    changes.DSR = before.DSR != after.DSR;
    changes.RLSD = before.RLSD != after.RLSD;
    // Counters that appear or wrap are a new baseline, not events.
    if (before.HasCounts && after.HasCounts) {
        // Counts going from 3 to 5 make one ring, not two.
        changes.Ring = after.Rings > before.Rings;
        changes.Break = after.Breaks > before.Breaks;
        changes.LineError = after.Frame > before.Frame || after.Overrun > before.Overrun
                            || after.Parity > before.Parity || after.BufferOverrun > before.BufferOverrun;
    } else if (!after.HasCounts) {
        // RI staying high over several samples is one ring.
        changes.Ring = !before.RI && after.RI;
    }
    return changes;
}
