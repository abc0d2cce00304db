// SPDX-License-Identifier: MIT
#pragma once

// What an errno value from a call on a tty means for the port. Each caller
// decides what to do with a kind; none tests errno values of its own.
enum class ComErrnoKind {
    Interrupted,  // EINTR: the call is simply made again
    NothingNow,   // EAGAIN: nothing to read, or no room to write, for now
    NotSupported, // ENOTTY, EINVAL: the device lacks the feature (a pseudo-terminal's modem lines)
    DeviceGone,   // EIO, ENXIO, ENODEV: unplugged, or its other end has gone
    Failed,       // anything else
};

ComErrnoKind ClassifyComErrno(int error);
