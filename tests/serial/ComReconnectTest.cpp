// SPDX-License-Identifier: MIT
#include "serial/ComPort.h"
#include "serial/ComReconnect.h"
#include "serial/ComTermios2.h"
#include "support/PtyPair.h"
#include "support/WaitFor.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <termios.h>

#include <string>
#include <vector>

namespace {

// A port that waits for its device after a loss, on a pair that can be
// unplugged (socat stopped) and plugged back (started on the same names).
class ComReconnectTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
        port.SetPort(pair.first());
        port.OnLost = [this](const std::string &) { reconnect.Wait(); };
        port.OnError = [this](const std::string &text) { errors.push_back(text); };
        peer.SetPort(pair.second());
    }

    PtyPair pair;
    TComPort port;
    TComPort peer;
    ComReconnect reconnect{port};
    std::vector<std::string> errors;
};

TEST_F(ComReconnectTest, ALostDeviceIsOpenedAgainWithItsSettingsAndLinesWhenItReturns)
{
    // What a pseudo-terminal keeps of them (it always reports 8 data bits and no parity enable).
    port.SetBaudRate(TBaudRate::br115200);
    port.SetParity(TParityBits::prMark);
    port.SetStopBits(TStopBits::sbTwoStopBits);
    port.SetFlowControl(TFlowControl::fcSoftware);
    struct Lines {
        bool dtr, rts;
    };
    for (const Lines lines : {Lines{true, false}, Lines{false, true}}) {
        SCOPED_TRACE(lines.dtr ? "DTR raised" : "RTS raised");
        port.Open();
        port.SetDTR(lines.dtr);
        port.SetRTS(lines.rts);
        QSignalSpy waiting(&reconnect, &ComReconnect::WaitingChanged);

        pair.stop();
        ASSERT_TRUE(WaitFor([&] { return reconnect.Waiting(); }));
        EXPECT_FALSE(port.Connected());
        EXPECT_TRUE(port.Lost());

        ASSERT_TRUE(pair.restart()) << pair.error().toStdString();
        ASSERT_TRUE(WaitFor([&] { return port.Connected(); }));
        EXPECT_FALSE(reconnect.Waiting());
        ASSERT_EQ(waiting.count(), 2);
        EXPECT_EQ(waiting[0][0].toBool(), true);
        EXPECT_EQ(waiting[1][0].toBool(), false);

        // The new device has the port's settings and the lines as they were.
        ComRawLine line;
        ASSERT_EQ(GetRawLine(port.Handle(), line), 0);
        EXPECT_EQ(line.Baud, 115200u);
        EXPECT_EQ(line.Cflag & (CMSPAR | PARODD | CSTOPB), unsigned(CMSPAR | PARODD | CSTOPB));
        EXPECT_EQ(line.Iflag & (IXON | IXOFF), unsigned(IXON | IXOFF));
        EXPECT_EQ(line.Lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(port.DTR(), lines.dtr);
        EXPECT_EQ(port.RTS(), lines.rts);

        // And what the other end sends now arrives.
        std::string received;
        port.OnRxChar = [&](int count) {
            std::string block(static_cast<std::size_t>(count), '\0');
            received.append(block.data(), static_cast<std::size_t>(port.Read(block.data(), count)));
        };
        peer.Open();
        ASSERT_EQ(peer.Write("back", 4), 4);
        ASSERT_TRUE(WaitFor([&] { return received.size() >= 4; }));
        EXPECT_EQ(received, "back");
        peer.Close();
        port.OnRxChar = nullptr;
        port.Close();
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
