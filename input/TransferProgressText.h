// SPDX-License-Identifier: MIT
#pragma once

#include "input/transfer/TransferEngine.h"

#include <string>

// What the progress bar of a transfer shows, from the engine's progress and
// the seconds since the transfer started.

// Percent of the bytes done, 0 while the total is not known.
int TransferPercent(const TransferProgress &progress);
// Bytes and blocks done of the total (when known), retries, rate and time
// left, short enough for the bar: "2.0/4.0 KiB, 2/4 blocks, 1 retry,
// 1.0 KiB/s, 0:02 left".
std::string TransferProgressText(const TransferProgress &progress, double seconds);
