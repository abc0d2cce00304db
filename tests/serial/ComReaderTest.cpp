// SPDX-License-Identifier: MIT
#include "serial/ComReader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

bool WakeFdReadable(const ComReader &reader, int timeoutMs)
{
    pollfd wake{reader.WakeFd(), POLLIN, 0};
    return ::poll(&wake, 1, timeoutMs) == 1;
}

// A pipe stands in for the device: its read end is non-blocking, as a port's is,
// and closing its write end hangs it up.
struct Line {
    int read = -1;
    int write = -1;
    Line()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            read = ends[0];
            write = ends[1];
            ::fcntl(read, F_SETFL, O_NONBLOCK);
        }
    }
    ~Line()
    {
        closeWriteEnd();
        if (read >= 0)
            ::close(read);
    }
    void closeWriteEnd()
    {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
};

} // namespace

// More than the ring holds, from a writer faster than the taker: the ring
// fills, reading waits for room, and every byte comes once, in order; the end
// of the line is told only after the last of them has been taken.
TEST(ComReader, AFloodLargerThanTheRingComesWholeAndTheEndComesLast)
{
    Line line;
    ASSERT_GE(line.read, 0);
    Bytes sent(9 * 1024 * 1024 + 5);
    std::uint32_t state = 3;
    for (std::uint8_t &byte : sent) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    ComReader reader;
    reader.Start(line.read);
    std::thread writer([&] {
        for (std::size_t done = 0; done < sent.size();) {
            const ssize_t n =
                ::write(line.write, sent.data() + done, std::min<std::size_t>(65536, sent.size() - done));
            if (n > 0)
                done += static_cast<std::size_t>(n);
        }
        line.closeWriteEnd();
    });
    // The taker starts late, once the ring is full, so the reader has had to
    // stop and wait for room before anything was taken.
    const auto fullBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (reader.Waiting() < std::size_t{4 * 1024 * 1024} - 65536
           && std::chrono::steady_clock::now() < fullBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(reader.Waiting(), std::size_t{4 * 1024 * 1024} - 65536);

    Bytes received;
    Bytes piece(100000); // not a divisor of the ring: takes straddle its wrap
    int error = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (error == 0 && std::chrono::steady_clock::now() < deadline) {
        if (!WakeFdReadable(reader, 1000))
            continue;
        for (std::size_t got; (got = reader.Take(piece.data(), piece.size())) > 0;)
            received.insert(received.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
        reader.Rest();
        error = reader.Error();
        if (error != 0) {
            EXPECT_EQ(received.size(), sent.size()) << "the end came before the last bytes";
        }
    }
    writer.join();
    EXPECT_EQ(error, EIO);
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent) << "bytes changed or out of order";
}

// A few bytes on a quiet line wake the taker at once, not when a batch is full;
// resting with the ring empty spends the wake-up until more come, and resting
// with bytes left keeps it.
TEST(ComReader, AFewBytesWakeTheTakerAndRestingSpendsTheWakeUpOnlyWhenTheRingIsEmpty)
{
    Line line;
    ASSERT_GE(line.read, 0);
    ComReader reader;
    reader.Start(line.read);
    EXPECT_FALSE(WakeFdReadable(reader, 50));

    const std::uint8_t three[3] = {0x41, 0x00, 0xFF};
    ASSERT_EQ(::write(line.write, three, 3), 3);
    ASSERT_TRUE(WakeFdReadable(reader, 1000));
    std::uint8_t into[8] = {};
    EXPECT_EQ(reader.Take(into, sizeof into), 3u);
    EXPECT_EQ(Bytes(into, into + 3), Bytes(three, three + 3));
    EXPECT_EQ(reader.Take(into, sizeof into), 0u);
    EXPECT_TRUE(WakeFdReadable(reader, 0)) << "only resting spends the wake-up";
    reader.Rest();
    EXPECT_FALSE(WakeFdReadable(reader, 50));
    EXPECT_EQ(reader.Error(), 0) << "a quiet line has not ended";

    ASSERT_EQ(::write(line.write, three, 1), 1);
    ASSERT_TRUE(WakeFdReadable(reader, 1000));
    reader.Rest();
    EXPECT_TRUE(WakeFdReadable(reader, 0)) << "a byte waits, yet its wake-up was spent";
    EXPECT_EQ(reader.Take(into, sizeof into), 1u);
}

// Stopping leaves what was read for the taker; Discard drops it, and a new
// start reads on with an empty ring.
TEST(ComReader, StopKeepsWhatWasReadAndDiscardDropsIt)
{
    Line line;
    ASSERT_GE(line.read, 0);
    ComReader reader;
    reader.Start(line.read);
    const std::uint8_t two[2] = {1, 2};
    ASSERT_EQ(::write(line.write, two, 2), 2);
    ASSERT_TRUE(WakeFdReadable(reader, 1000));
    reader.Stop();
    EXPECT_FALSE(reader.Running());
    EXPECT_EQ(reader.Waiting(), 2u);
    reader.Discard();
    EXPECT_EQ(reader.Waiting(), 0u);

    reader.Start(line.read);
    ASSERT_EQ(::write(line.write, two + 1, 1), 1);
    ASSERT_TRUE(WakeFdReadable(reader, 1000));
    std::uint8_t into[4] = {};
    ASSERT_EQ(reader.Take(into, sizeof into), 1u);
    EXPECT_EQ(into[0], 2);
}

// A filter keeps what it leaves at the front of each read (a network line
// takes its Telnet commands out so); a read of nothing ends a socket's line
// when asked to, and the end still comes after the last bytes kept.
TEST(ComReader, AFilterKeepsItsDataAndAnEmptyReadEndsWhenAsked)
{
    for (const bool zeroReadEnds : {false, true}) {
        SCOPED_TRACE(zeroReadEnds ? "empty read ends" : "hang-up ends");
        Line line;
        ASSERT_GE(line.read, 0);
        ComReader reader;
        reader.Start(
            line.read,
            [](std::uint8_t *bytes, std::size_t count) {
                std::size_t kept = 0;
                for (std::size_t at = 0; at < count; ++at)
                    if (bytes[at] != 'x')
                        bytes[kept++] = bytes[at];
                return kept;
            },
            zeroReadEnds);
        const char sent[] = "xaxxbx";
        ASSERT_EQ(::write(line.write, sent, 6), 6);
        line.closeWriteEnd();

        Bytes received;
        int error = 0;
        for (int tries = 0; tries < 100 && error == 0; ++tries) {
            if (!WakeFdReadable(reader, 100))
                continue;
            std::uint8_t piece[16];
            for (std::size_t got; (got = reader.Take(piece, sizeof piece)) > 0;)
                received.insert(received.end(), piece, piece + got);
            reader.Rest();
            error = reader.Error();
        }
        EXPECT_EQ(received, (Bytes{'a', 'b'}));
        EXPECT_EQ(error, zeroReadEnds ? ECONNRESET : EIO);
    }
}
