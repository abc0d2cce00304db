// SPDX-License-Identifier: MIT
#include "serial/CaptureLog.h"
#include "common/AppError.h"
#include "support/TempDir.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

// Opens the file afresh on each call, so it sees what has been written so far. The marker text
// tells a file that cannot be opened from an empty one.
QByteArray Contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TEST(CaptureLog, AppendsEveryByteValueAfterWhatTheFileHeld)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("capture.bin"));
    {
        // The inner scope closes this file, and so writes out its buffer, before the log opens the
        // same path.
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\n");
    }
    // The values 0 to 255 would reveal any text handling, such as a changed line end or a stop at
    // zero. They go in as 100 + 156 bytes to cover the seam between two appends.
    std::vector<std::uint8_t> values(256);
    std::iota(values.begin(), values.end(), 0);
    CaptureLog log;
    log.Start(path);
    EXPECT_TRUE(log.Active());
    log.Append(values.data(), 100);
    log.Append(values.data() + 100, 156);
    log.Stop();
    EXPECT_FALSE(log.Active());
    log.Append(values.data(), 1); // stopped: not logged

    QByteArray expected("earlier\n");
    expected.append(reinterpret_cast<const char *>(values.data()), 256);
    EXPECT_EQ(Contents(path), expected);
}

// A long run shows in the file as it goes, not only when logging stops.
TEST(CaptureLog, BufferedBytesReachTheFileWhileLoggingRuns)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("capture.bin"));
    CaptureLog log;
    log.Start(path);
    const std::uint8_t bytes[3] = {'a', 0, 'z'};
    log.Append(bytes, 3);
    // Neither Flush nor Stop is called, so the log has to write on its own. The zero in the middle
    // shows that the length decides, not a terminator.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Contents(path).size() == 3; }, 5000));
    EXPECT_TRUE(log.Active());
}

// Many blocks' worth, in appends of every size up to several blocks: the
// file holds every byte once, in order.
TEST(CaptureLog, ALongLogReachesTheFileWholeAndInOrder)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("capture.bin"));
    QByteArray sent;
    // A fixed seed makes every run send the same bytes.
    std::uint32_t state = 3;
    CaptureLog log;
    log.Start(path);
    // Sizes grow 1, 4, 13, 40 and so on, and the remainder keeps each append below 3 MiB: 7174453
    // becomes 882997.
    for (std::size_t size = 1; sent.size() < 12 * 1024 * 1024; size = size * 3 + 1) {
        std::vector<std::uint8_t> bytes(size % (3 * 1024 * 1024));
        for (std::uint8_t &byte : bytes) {
            state = state * 1664525u + 1013904223u;
            // The top byte is used because the low bits of such a generator repeat after short
            // periods.
            byte = static_cast<std::uint8_t>(state >> 24);
        }
        log.Append(bytes.data(), bytes.size());
        sent.append(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    }
    log.Stop();
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of data.
    EXPECT_TRUE(Contents(path) == sent);
}

TEST(CaptureLog, AFileThatCannotBeOpenedIsNamedInTheError)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("missing-folder/capture.bin"));
    CaptureLog log;
    try {
        log.Start(path);
        // Reached only if Start did not throw.
        FAIL() << "opened a file in a missing folder";
    } catch (const AppError &error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot write the capture log " + path.toStdString() + ": " + std::strerror(ENOENT));
    }
    EXPECT_FALSE(log.Active());
}

TEST(CaptureLog, AFailedWriteStopsLoggingAndIsReportedOnce)
{
    CaptureLog log;
    std::vector<std::string> reports;
    log.OnFailed = [&](const std::string &text) { reports.push_back(text); };
    // This device opens normally but refuses each write with ENOSPC, so the failure comes after
    // Start has succeeded.
    log.Start(QStringLiteral("/dev/full"));
    const std::uint8_t byte = 1;
    log.Append(&byte, 1);
    // Brings the failure out before Active is checked; a single byte could otherwise still sit in
    // the buffer.
    log.Flush();
    EXPECT_FALSE(log.Active());
    // Append, Flush and Stop after the failure must do nothing and add no second report.
    log.Append(&byte, 1);
    log.Flush();
    log.Stop();
    EXPECT_EQ(reports, (std::vector<std::string>{"Cannot write the capture log /dev/full: "
                                                 + std::string(std::strerror(ENOSPC))}));
}

// A write that fails on the log's own thread, with no Flush to find it, is
// reported by itself.
TEST(CaptureLog, AFailedWriteIsReportedWithoutAFlush)
{
    CaptureLog log;
    std::vector<std::string> reports;
    log.OnFailed = [&](const std::string &text) { reports.push_back(text); };
    log.Start(QStringLiteral("/dev/full"));
    const std::vector<std::uint8_t> bytes(2 * 1024 * 1024 + 1, 7); // more than a block
    log.Append(bytes.data(), bytes.size());
    // The wait keeps processing events, so a report posted to this thread can be delivered while
    // it runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, 5000));
    EXPECT_FALSE(log.Active());
    log.Stop();
    EXPECT_EQ(reports, (std::vector<std::string>{"Cannot write the capture log /dev/full: "
                                                 + std::string(std::strerror(ENOSPC))}));
}

} // namespace
