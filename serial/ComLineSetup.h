// SPDX-License-Identifier: MIT
#pragma once

#include "serial/ComTypes.h"

#include <termios.h>

#include <cstdint>

// What the line runs with, as the port holds it.
struct ComLineSettings {
    std::uint32_t Baud = 9600;
    TDataBits DataBits = TDataBits::dbEight;
    TStopBits StopBits = TStopBits::sbOneStopBit;
    TParityBits Parity = TParityBits::prNone;
    ComFlowFlags Flow;
};

// The termios record for a set of line settings. Tio carries flags and control
// characters only; the speed travels in Baud and is set through termios2, so
// every rate is possible. Error is 0, or the errno value of settings the line
// cannot run with (EINVAL for 1.5 stop bits with 6 to 8 data bits).
struct ComLineSetup {
    termios Tio{};
    std::uint32_t Baud = 0;
    int Error = 0;
};

// Builds the record from nothing: raw binary mode, receiver on, modem control
// lines ignored for open/read, no parity checking, reads that return at once,
// XON 17 and XOFF 19.
ComLineSetup BuildLineSetup(const ComLineSettings &settings);
