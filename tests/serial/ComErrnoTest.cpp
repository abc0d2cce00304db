// SPDX-License-Identifier: MIT
#include "serial/ComErrno.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Runs ClassifyComErrno over a table of errno values and the ComErrnoKind expected for each. It
// pins which errors mean try again, nothing to transfer now, a request the device does not know,
// or a device that is gone; the rest, 0 included, count as Failed.
TEST(ComErrno, EachErrnoValueHasOneMeaningForThePort)
{
    const struct {
        int error;
        ComErrnoKind kind;
    } cases[] = {
        {EINTR, ComErrnoKind::Interrupted},      {EAGAIN, ComErrnoKind::NothingNow},
        {EWOULDBLOCK, ComErrnoKind::NothingNow}, {ENOTTY, ComErrnoKind::NotSupported},
        {EINVAL, ComErrnoKind::NotSupported},    {EIO, ComErrnoKind::DeviceGone},
        {ENXIO, ComErrnoKind::DeviceGone},       {ENODEV, ComErrnoKind::DeviceGone},
        {EBADF, ComErrnoKind::Failed},           {EACCES, ComErrnoKind::Failed},
        {EBUSY, ComErrnoKind::Failed},           {0, ComErrnoKind::Failed},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClassifyComErrno(c.error), c.kind) << "errno " << c.error;
}

} // namespace
