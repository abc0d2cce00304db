// SPDX-License-Identifier: MIT
#include "serial/ComNetLink.h"
#include "serial/TelnetCodec.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace Telnet;

Bytes times(const Bytes &piece, int count)
{
    Bytes out;
    for (int time = 0; time < count; ++time)
        out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

// A link on one end of a socket pair with small buffers; the test plays the
// server on the other end and reads only when it says so.
class ComNetLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        int ends[2] = {-1, -1};
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        const int small = 4096;
        ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        ::setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        server_ = ends[1];
        link_ =
            std::make_unique<ComNetLink>(ParseNetAddress(QStringLiteral("rfc2217://lab-pi:3001")), ends[0]);
        ASSERT_EQ(link_->Start(ComLineSettings{}, false, false), 0);
        takeAll();
    }
    void TearDown() override { ::close(server_); }

    // What the server would read from the socket, as the reader thread hands it on.
    void arrive(Bytes bytes) { link_->Decode(bytes.data(), bytes.size()); }
    Bytes takeAll()
    {
        Bytes got;
        std::uint8_t buffer[65536];
        ssize_t n = 0;
        while ((n = ::recv(server_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            got.insert(got.end(), buffer, buffer + n);
        return got;
    }

    int server_ = -1;
    std::unique_ptr<ComNetLink> link_;
};

TEST_F(ComNetLinkTest, ARequestRepeatedWhileUnansweredWaitsOnce)
{
    // 300 kB of WILL ECHO between two line polls.
    arrive(times(TelnetVerb(WILL, 1), 100'000));
    EXPECT_EQ(link_->Found(), 1u);
    ComNetEvents events;
    ASSERT_EQ(link_->Service(events), 0);
    EXPECT_EQ(takeAll(), TelnetVerb(DONT, 1));
}

TEST_F(ComNetLinkTest, AServerThatStopsReadingHoldsBoundedAnswersAndIsToldOnce)
{
    // The server offers and takes back BINARY over and over, each time a
    // change that is answered, and reads nothing.
    Bytes pair = TelnetVerb(WILL, Binary);
    const Bytes wont = TelnetVerb(WONT, Binary);
    pair.insert(pair.end(), wont.begin(), wont.end());
    std::size_t mostQueued = 0;
    std::size_t mostFound = 0;
    int stalls = 0;
    for (int round = 0; round < 30; ++round) {
        arrive(times(pair, 2048));
        mostFound = std::max(mostFound, link_->Found());
        ComNetEvents events;
        ASSERT_EQ(link_->Service(events), 0) << round;
        mostQueued = std::max(mostQueued, link_->Queued());
        stalls += events.StalledNow;
    }
    EXPECT_LE(mostFound, ComNetLink::MaxFound);
    EXPECT_LE(mostQueued, ComNetLink::MaxQueued);
    EXPECT_EQ(stalls, 1);

    // The server reads again: what waited goes, and a new stall is told again.
    for (int round = 0; round < 1000 && link_->Queued() > 0; ++round) {
        takeAll();
        ComNetEvents events;
        ASSERT_EQ(link_->Service(events), 0);
        EXPECT_FALSE(events.StalledNow);
    }
    ASSERT_EQ(link_->Queued(), 0u);
    for (int round = 0; round < 30; ++round) {
        arrive(times(pair, 2048));
        ComNetEvents events;
        ASSERT_EQ(link_->Service(events), 0);
        stalls += events.StalledNow;
    }
    EXPECT_EQ(stalls, 2);
}

} // namespace
