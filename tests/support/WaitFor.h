// SPDX-License-Identifier: MIT
#pragma once

#include <QTest>

#include <functional>

// Runs the event loop until done() holds, for at most ten seconds; false when
// it never did.
inline bool WaitFor(const std::function<bool()> &done, int timeoutMs = 10000)
{
    return QTest::qWaitFor(done, timeoutMs);
}
