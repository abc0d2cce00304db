// SPDX-License-Identifier: MIT
#include "serial/ComLineCalls.h"

#include "support/PtyPair.h"
#include "support/StalledLine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Tests WriteBefore and SampleLines on plain file descriptors: a stalled line, a pseudo-terminal
// and the invalid descriptor -1. This helper opens the path without blocking, so a full line
// cannot hang a write in the kernel, and with O_NOCTTY, so the terminal does not become the
// controlling one of the test process.
int OpenRaw(const QString &path)
{
    return ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

TEST(ComLineCalls, AWriteOnAFullLineStopsAtItsDeadlineWithNothingWritten)
{
    StalledLine line;
    ASSERT_TRUE(line.isValid());
    const int fd = OpenRaw(line.path());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(line.fill());
    // No time is allowed here, so the call has to come back with a count of 0 instead of waiting
    // for room.
    const TComWritten written = WriteBefore(fd, "abc", 3, 0);
    EXPECT_EQ(written.Count, 0);
    EXPECT_EQ(written.Error, 0) << "a time-out is no failure";
    ::close(fd);
}

TEST(ComLineCalls, APseudoTerminalWritesAllAndReadsAsLinesLowWithoutCounters)
{
    PtyPair pair;
    ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
    const int fd = OpenRaw(pair.first());
    ASSERT_GE(fd, 0);
    const TComWritten written = WriteBefore(fd, "abc", 3, 1000);
    EXPECT_EQ(written.Count, 3);
    EXPECT_EQ(written.Error, 0);
    // Starts at -1, so the 0 expected below must have been stored by SampleLines.
    int error = -1;
    const ComLineSample sample = SampleLines(fd, &error);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(sample.CTS || sample.DSR || sample.RLSD || sample.RI || sample.HasCounts);
    ::close(fd);
}

TEST(ComLineCalls, ACallOnNoDescriptorReturnsItsErrno)
{
    EXPECT_EQ(WriteBefore(-1, "a", 1, 1000).Error, EBADF);
    int error = 0;
    SampleLines(-1, &error);
    EXPECT_EQ(error, EBADF);
}

} // namespace
