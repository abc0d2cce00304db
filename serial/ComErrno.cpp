#include "serial/ComErrno.h"

#include <cerrno>

TComErrno ClassifyComErrno(int error)
{
    switch (error) {
    case EINTR:
        return TComErrno::Interrupted;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return TComErrno::NothingNow;
    case ENOTTY:
    case EINVAL:
        return TComErrno::NotSupported;
    case EIO:
    case ENXIO:
    case ENODEV:
        return TComErrno::DeviceGone;
    default:
        return TComErrno::Failed;
    }
}
