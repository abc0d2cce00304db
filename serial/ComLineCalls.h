// SPDX-License-Identifier: MIT
#pragma once

// The calls on an open tty's descriptor that the port makes besides the line
// set-up (ComTermios2): reading the modem lines and counters, and writing
// against a deadline. Each returns the errno value instead of throwing.

#include "serial/ComLineWatch.h"

#include <chrono>
#include <cstdint>

// The modem lines and the driver's counters. error is 0, or the errno value
// when the lines cannot be read or the device has gone; a device without
// modem lines or counters (a pseudo-terminal) reads as all low, no counters.
ComLineSample SampleLines(int fd, int *error);

struct TComWritten {
    int Count = 0; // bytes written
    int Error = 0; // errno value of a failed call, else 0
};

// Writes count bytes, waiting for room while the deadline of timeoutMs from
// now allows; stops at the deadline or at the first failure.
TComWritten WriteBefore(int fd, const void *buffer, int count, std::int64_t timeoutMs);
// The same against a given deadline. On a socket the bytes are sent with
// MSG_NOSIGNAL: a peer gone is an error to report, not a signal that ends
// the program.
TComWritten WriteUntil(int fd, const void *buffer, int count, std::chrono::steady_clock::time_point deadline,
                       bool socket = false);
