// SPDX-License-Identifier: MIT
#pragma once

#include "serial/ComPort.h"
#include "support/PtyPair.h"

#include <QTest>

// A port on a pair of its own whose line polls mark the passing of events.
// Every open port polls its lines at the same steady pace, so whatever another
// port still had to report (a stray event after it closed, a second error)
// comes before two polls of the witness have run.
//
//     LinePollWitness witness;
//     ASSERT_TRUE(witness.WaitForTwoPolls());
class LinePollWitness {
public:
    LinePollWitness() { port_.SetPort(pair_.first()); }

    // False when the witness could not be set up or a poll did not come.
    bool WaitForTwoPolls()
    {
        if (!pair_.isValid())
            return false;
        if (!port_.Connected())
            port_.Open();
        for (int poll = 0; poll < 2; ++poll) {
            const char byte = 0;
            if (port_.Write(&byte, 1) != 1)
                return false;
            // A write lights the transmit lamp; the next poll finds it sent.
            if (!QTest::qWaitFor([this] { return !port_.LedState(TComLedSignal::lsTx); }, 10000))
                return false;
        }
        return true;
    }

private:
    PtyPair pair_;
    TComPort port_;
};
