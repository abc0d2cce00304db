// SPDX-License-Identifier: MIT
#pragma once

#include "common/widgets/CounterField.h"
#include "serial/ComPort.h"
#include "serial/widgets/SerialTraffic.h"
#include "support/PtyPair.h"
#include "support/WaitFor.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

// The port open on one end of a pair with the window's receive path (the
// traffic and its counters); the test plays the device on the other end.
class TransferLineTest : public testing::Test {
public:
    using Bytes = std::vector<std::uint8_t>;

protected:
    void SetUp() override
    {
        ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
        port.SetPort(pair.first());
        port.Open();
        peer = ::open(pair.second().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(peer, 0);
    }
    void TearDown() override
    {
        if (peer >= 0)
            ::close(peer);
    }

    // Reads the device's end until it holds count bytes (or ten seconds pass).
    Bytes peerReads(std::size_t count)
    {
        Bytes got;
        WaitFor([&] {
            std::uint8_t buffer[65536];
            ssize_t n;
            while ((n = ::read(peer, buffer, sizeof buffer)) > 0)
                got.insert(got.end(), buffer, buffer + n);
            return got.size() >= count;
        });
        return got;
    }

    void peerWrites(const std::string &text)
    {
        ASSERT_EQ(::write(peer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    PtyPair pair;
    TComPort port;
    QLineEdit rxField, txField;
    CounterField receivedBytes{&rxField};
    CounterField sentBytes{&txField};
    SerialTraffic traffic{port, receivedBytes, sentBytes};
    int peer = -1;
};
