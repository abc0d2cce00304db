// SPDX-License-Identifier: MIT
#include "serial/ComLineCalls.h"

#include "serial/ComErrno.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <linux/serial.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

// Reads the modem lines and driver counters of an open descriptor, and writes buffers to one
// against a steady-clock deadline, handing failures back as errno values. SampleLines judges its
// two ioctls apart: a device that does not support the first is still asked for the second, while
// another failure of the first returns at once. WriteBefore turns a timeout into a deadline for
// WriteUntil, which alternates between writing and polling for room.
ComLineSample SampleLines(int fd, int *error)
{
    ComLineSample sample;
    *error = 0;
    int bits = 0;
    if (::ioctl(fd, TIOCMGET, &bits) == 0) {
        sample.CTS = bits & TIOCM_CTS;
        sample.DSR = bits & TIOCM_DSR;
        sample.RLSD = bits & TIOCM_CAR;
        sample.RI = bits & TIOCM_RNG;
    } else if (ClassifyComErrno(errno) != ComErrnoKind::NotSupported) {
        *error = errno;
        return sample;
    }
    // A failed counter read is reported only when the device has gone; after other errors
    // HasCounts stays false.
    serial_icounter_struct counts{};
    if (::ioctl(fd, TIOCGICOUNT, &counts) == 0) {
        sample.HasCounts = true;
        sample.Rings = static_cast<std::uint32_t>(counts.rng);
        sample.Breaks = static_cast<std::uint32_t>(counts.brk);
        sample.Frame = static_cast<std::uint32_t>(counts.frame);
        sample.Overrun = static_cast<std::uint32_t>(counts.overrun);
        sample.Parity = static_cast<std::uint32_t>(counts.parity);
        sample.BufferOverrun = static_cast<std::uint32_t>(counts.buf_overrun);
    } else if (ClassifyComErrno(errno) == ComErrnoKind::DeviceGone) {
        *error = errno;
    }
    return sample;
}

TComWritten WriteBefore(int fd, const void *buffer, int count, std::int64_t timeoutMs)
{
    return WriteUntil(fd, buffer, count,
                      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
}

TComWritten WriteUntil(int fd, const void *buffer, int count, std::chrono::steady_clock::time_point deadline,
                       bool socket)
{
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    TComWritten done;
    // The write comes before the look at the clock, so a deadline already passed still sends what
    // fits now. A count of 0 or less makes no call.
    while (done.Count < count) {
        const auto size = static_cast<size_t>(count - done.Count);
        const ssize_t result = socket ? ::send(fd, bytes + done.Count, size, MSG_NOSIGNAL | MSG_DONTWAIT)
                                      : ::write(fd, bytes + done.Count, size);
        if (result > 0) {
            done.Count += static_cast<int>(result);
            continue;
        }
        if (result < 0) {
            const int error = errno;
            const ComErrnoKind kind = ClassifyComErrno(error);
            if (kind == ComErrnoKind::Interrupted)
                continue;
            if (kind != ComErrnoKind::NothingNow) {
                // Count keeps the bytes that went out before the failure.
                done.Error = error;
                return done;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd waitFor{fd, POLLOUT, 0};
        // The cast above cuts fractions of a millisecond, so 1 is added to keep poll from waking
        // just short of the deadline. With 250 ms left it waits up to 251, with 100,000 left up to
        // 60,001 before looping.
        const int waitMs = static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)) + 1;
        if (::poll(&waitFor, 1, waitMs) < 0 && ClassifyComErrno(errno) != ComErrnoKind::Interrupted) {
            done.Error = errno;
            return done;
        }
    }
    return done;
}
