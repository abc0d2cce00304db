// SPDX-License-Identifier: MIT
#include "serial/ComErrno.h"

#include <cerrno>

ComErrnoKind ClassifyComErrno(int error)
{
    switch (error) {
    case EINTR:
        return ComErrnoKind::Interrupted;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // On Linux this equals EAGAIN, and two equal case labels do not compile, so the label exists
    // only where the values differ.
    case EWOULDBLOCK:
#endif
        return ComErrnoKind::NothingNow;
    case ENOTTY:
    case EINVAL:
        return ComErrnoKind::NotSupported;
    case EIO:
    case ENXIO:
    case ENODEV:
        return ComErrnoKind::DeviceGone;
    default:
        return ComErrnoKind::Failed;
    }
}
