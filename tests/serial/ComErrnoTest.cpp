#include "serial/ComErrno.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(ComErrno, EachErrnoValueHasOneMeaningForThePort)
{
    const struct {
        int error;
        TComErrno kind;
    } cases[] = {
        {EINTR, TComErrno::Interrupted},   {EAGAIN, TComErrno::NothingNow},
        {EWOULDBLOCK, TComErrno::NothingNow}, {ENOTTY, TComErrno::NotSupported},
        {EINVAL, TComErrno::NotSupported}, {EIO, TComErrno::DeviceGone},
        {ENXIO, TComErrno::DeviceGone},    {ENODEV, TComErrno::DeviceGone},
        {EBADF, TComErrno::Failed},        {EACCES, TComErrno::Failed},
        {EBUSY, TComErrno::Failed},        {0, TComErrno::Failed},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClassifyComErrno(c.error), c.kind) << "errno " << c.error;
}

} // namespace
