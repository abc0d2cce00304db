// SPDX-License-Identifier: MIT
#include "serial/ComPort.h"
#include "serial/ComReconnect.h"
#include "serial/ComTermios2.h"
#include "serial/TelnetCodec.h"
#include "support/PtyPair.h"
#include "support/Ser2net.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The handler keeps references to both arguments, so both must outlive every delivery. Bytes are
// appended; clearing between comparisons is up to the test.
void CollectInto(TComPort &port, Bytes &received)
{
    port.OnRxChar = [&port, &received](int count) {
        const std::size_t at = received.size();
        // Read writes straight into the vector, so room for the announced count comes first and
        // the second resize drops what was not filled. With 10 bytes held, 5 announced and 3 read,
        // the size goes 10, 15, 13.
        received.resize(at + static_cast<std::size_t>(count));
        received.resize(at + static_cast<std::size_t>(port.Read(received.data() + at, count)));
    };
}

// Sends data from one port while the other collects it, without ever
// blocking the event loop both ports share.
bool Cross(TComPort &from, const Bytes &data, Bytes &receivedThere)
{
    // Counting from the present size lets one vector serve several crossings: with 263 bytes held
    // and 10 sent, the wait ends at 273.
    const std::size_t start = receivedThere.size();
    std::size_t sent = 0;
    return WaitFor(
        [&] {
            // Each poll offers at most 65536 bytes and advances by what WriteSome took, so a
            // partial write resumes where it stopped.
            if (sent < data.size())
                sent += static_cast<std::size_t>(from.WriteSome(
                    data.data() + sent, static_cast<int>(std::min<std::size_t>(data.size() - sent, 65536))));
            return receivedThere.size() >= start + data.size();
        },
        60000);
}

// The termios of the pty end ser2net holds.
ComRawLine LineOf(const QString &path)
{
    ComRawLine line;
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the pty from
    // becoming the controlling terminal.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        GetRawLine(fd, line);
        ::close(fd);
    }
    // After a failed open this is a default-constructed line, so the failure shows only in what
    // the caller compares.
    return line;
}

// ser2net in front of one end of a pty pair; a port of ours on the other end plays the device.
class Ser2netTest : public testing::TestWithParam<Ser2net::Mode> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
        ASSERT_TRUE(server.isValid()) << server.error().toStdString();
        device.SetPort(pair.second());
        device.Open();
        CollectInto(device, atDevice);
        CollectInto(port, atPort);
        port.OnError = [this](const std::string &text) { errors.push_back(text); };
        // The port has its address but stays closed, so a test can still set a rate or a handler
        // before openPort.
        port.SetPort(server.url());
    }
    void openPort()
    {
        port.Open();
        ASSERT_TRUE(WaitFor([&] { return port.Connected(); }));
        if (GetParam() == Ser2net::Mode::Rfc2217) {
            // The negotiation is over once the server answers.
            ASSERT_TRUE(WaitFor([&] { return port.ServerLine()->Baud.has_value(); }));
        }
    }

    // Declared before server, whose initialiser takes pair.first(); destruction in reverse order
    // ends the server before the pair.
    PtyPair pair;
    Ser2net server{pair.first(), GetParam()};
    TComPort device;
    TComPort port;
    Bytes atDevice, atPort;
    std::vector<std::string> errors;
};

TEST_P(Ser2netTest, EveryByteValueAndMegabytesOfRandomBytesCrossBothWays)
{
    openPort();
    Bytes values;
    for (int value = 0; value < 256; ++value)
        values.push_back(static_cast<std::uint8_t>(value));
    // Sequences with a meaning in telnet: CR NUL, CR LF, a doubled 255, and a last CR with nothing
    // behind it. With the 256 single values that makes 263 bytes.
    values.insert(values.end(), {13, 0, 13, 10, 255, 255, 13});
    ASSERT_TRUE(Cross(port, values, atDevice));
    EXPECT_EQ(atDevice, values);
    ASSERT_TRUE(Cross(device, values, atPort));
    EXPECT_EQ(atPort, values);

    atDevice.clear();
    atPort.clear();
    std::mt19937 random(2217);
    // 3145728 bytes take at least 48 polls of Cross in each direction; the fixed seed makes them
    // the same in every run.
    Bytes flood(3 * 1024 * 1024);
    for (auto &byte : flood)
        byte = static_cast<std::uint8_t>(random());
    ASSERT_TRUE(Cross(port, flood, atDevice));
    EXPECT_TRUE(atDevice == flood);
    ASSERT_TRUE(Cross(device, flood, atPort));
    EXPECT_TRUE(atPort == flood);
    EXPECT_TRUE(errors.empty());
}

TEST_P(Ser2netTest, KillingTheServerBringsTheWaitingStateAndItsReturnTheReconnect)
{
    ComReconnect reconnect(port);
    port.OnLost = [&](const std::string &) { reconnect.Wait(); };
    port.SetBaudRate(TBaudRate::br57600);
    openPort();

    server.stop();
    ASSERT_TRUE(WaitFor([&] { return reconnect.Waiting(); }));
    EXPECT_FALSE(port.Connected());
    // A lost connection is told through OnLost and must not be reported as an error too.
    EXPECT_TRUE(errors.empty());

    ASSERT_TRUE(server.restart()) << server.error().toStdString();
    ASSERT_TRUE(WaitFor([&] { return port.Connected() && !reconnect.Waiting(); }));
    if (GetParam() == Ser2net::Mode::Rfc2217) {
        // The same settings again, on the server's new session.
        ASSERT_TRUE(WaitFor([&] { return port.ServerLine()->Baud == 57600u; }));
        EXPECT_EQ(LineOf(pair.first()).Baud, 57600u);
    }
    // 0xFF and CR NUL show that the new connection still carries telnet's special bytes unchanged.
    const Bytes hello = {'a', 0xFF, 13, 0, 'b'};
    ASSERT_TRUE(Cross(port, hello, atDevice));
    EXPECT_EQ(atDevice, hello);
    EXPECT_TRUE(errors.empty());
}

std::string ModeName(const testing::TestParamInfo<Ser2net::Mode> &mode)
{
    return mode.param == Ser2net::Mode::Raw ? "RawTcp" : "Rfc2217";
}

INSTANTIATE_TEST_SUITE_P(Modes, Ser2netTest, testing::Values(Ser2net::Mode::Raw, Ser2net::Mode::Rfc2217),
                         ModeName);

using Ser2netSettingsTest = Ser2netTest;

// A pty keeps the speed and the stop bits; size and parity are read from ser2net's answers.
TEST_P(Ser2netSettingsTest, TheComPagesSettingsReachTheDevice)
{
    const struct {
        TBaudRate rate;
        std::uint32_t baud;
        TDataBits bits;
        TParityBits parity;
        // The answers are the option's own numbers, not the enumerators' values: none is 1, odd 2,
        // even 3.
        std::uint8_t parityAnswer;
        TStopBits stop;
        std::uint8_t stopAnswer;
    } cases[] = {
        {TBaudRate::br115200, 115200, TDataBits::dbEight, TParityBits::prNone, 1, TStopBits::sbOneStopBit, 1},
        {TBaudRate::br19200, 19200, TDataBits::dbSeven, TParityBits::prEven, 3, TStopBits::sbTwoStopBits, 2},
        {TBaudRate::br57600, 57600, TDataBits::dbSix, TParityBits::prOdd, 2, TStopBits::sbOneStopBit, 1},
    };
    openPort();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.baud);
        port.BeginUpdate();
        port.SetBaudRate(c.rate);
        port.SetDataBits(c.bits);
        port.SetParity(c.parity);
        port.SetStopBits(c.stop);
        port.EndUpdate();
        // A reference, so each poll sees the answers as they come in; a copy would never change
        // and the wait would time out.
        const ComServerLine &answers = *port.ServerLine();
        ASSERT_TRUE(WaitFor([&] {
            return answers.Baud == c.baud && answers.DataSize == static_cast<int>(c.bits)
                   && answers.Parity == c.parityAnswer && answers.StopSize == c.stopAnswer;
        }));
        const ComRawLine line = LineOf(pair.first());
        EXPECT_EQ(line.Baud, c.baud);
        EXPECT_EQ((line.Cflag & CSTOPB) != 0, c.stop == TStopBits::sbTwoStopBits);
    }
    EXPECT_TRUE(errors.empty());
}

// The second suite name exists so that this test runs in RFC 2217 mode only, since it waits for
// answers a raw connection does not give.
INSTANTIATE_TEST_SUITE_P(Modes, Ser2netSettingsTest, testing::Values(Ser2net::Mode::Rfc2217), ModeName);

} // namespace
