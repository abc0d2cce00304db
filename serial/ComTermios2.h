// SPDX-License-Identifier: MIT
#pragma once

// The custom-rate calls through termios2. Kept apart because the kernel's
// <asm/termbits.h> clashes with <termios.h>; this header includes neither.

#include <cstdint>

// Flags and control characters as in struct termios (their values are the
// kernel's), plus the line speed in bits per second.
struct ComRawLine {
    std::uint32_t Iflag = 0, Oflag = 0, Cflag = 0, Lflag = 0;
    static constexpr int CcCount = 19; // the kernel record's control characters
    unsigned char Cc[CcCount] = {};
    std::uint32_t Baud = 0;
};

// Sets the line at once with any speed (BOTHER). Returns 0 or the errno value.
int SetRawLine(int fd, const ComRawLine &line);
// Reads the line back, output speed included. Returns 0 or the errno value.
int GetRawLine(int fd, ComRawLine &line);
