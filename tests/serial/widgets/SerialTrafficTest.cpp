// SPDX-License-Identifier: MIT
#include "serial/widgets/SerialTraffic.h"

#include "common/widgets/CounterField.h"
#include "serial/ComPort.h"
#include "support/PtyPair.h"
#include "support/WaitFor.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Notes each block it is handed, with the received-byte count at that moment.
class RecordingFollower : public TrafficFollower {
public:
    RecordingFollower(std::string name, std::vector<std::string> &calls, const CounterField &counter)
        : name_(std::move(name))
        , calls_(calls)
        , counter_(counter)
    {
    }
    void ReceivedBlock(const std::uint8_t *bytes, std::int32_t count) override
    {
        calls_.push_back(name_ + " " + std::string(reinterpret_cast<const char *>(bytes), count) + " counted "
                         + std::to_string(counter_.Value()));
        if (fail)
            throw std::runtime_error("follower failed");
    }
    bool fail = false;

private:
    std::string name_;
    std::vector<std::string> &calls_;
    const CounterField &counter_;
};

class SerialTrafficTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
        for (auto [end, path] : {std::pair{&port, pair.first()}, std::pair{&peer, pair.second()}}) {
            end->SetPort(path);
            end->Open();
        }
        port.OnError = [this](const std::string &text) { errors.push_back(text); };
    }

    PtyPair pair;
    TComPort port;
    TComPort peer;
    QLineEdit rxField, txField;
    CounterField received{&rxField};
    CounterField sent{&txField};
    std::vector<std::string> calls;
    std::vector<std::string> errors;
};

TEST_F(SerialTrafficTest, FollowersGetEachBlockInTheOrderAddedBeforeItIsCounted)
{
    SerialTraffic traffic(port, received, sent);
    RecordingFollower first("first", calls, received), second("second", calls, received);
    traffic.Follow(first);
    traffic.Follow(second);
    peer.Write("ab", 2);
    ASSERT_TRUE(WaitFor([&] { return received.Value() == 2; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"first ab counted 0", "second ab counted 0"}));
    EXPECT_EQ(rxField.text(), QStringLiteral("2"));
    EXPECT_EQ(port.InputCount(), 0);
}

// The block is taken before it is handed on: the error goes to the port's
// error event, and the failing follower is not offered the block again.
TEST_F(SerialTrafficTest, AFailingFollowerDoesNotSeeTheBlockAgain)
{
    SerialTraffic traffic(port, received, sent);
    RecordingFollower failing("failing", calls, received);
    failing.fail = true;
    traffic.Follow(failing);
    peer.Write("x", 1);
    ASSERT_TRUE(WaitFor([&] { return !errors.empty(); }));
    failing.fail = false;
    peer.Write("y", 1);
    ASSERT_TRUE(WaitFor([&] { return received.Value() == 1; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"failing x counted 0", "failing y counted 0"}));
    EXPECT_EQ(errors, (std::vector<std::string>{"follower failed"}));
}

TEST_F(SerialTrafficTest, SentBytesAreCountedAndAGoneTrafficLeavesThePort)
{
    {
        SerialTraffic traffic(port, received, sent);
        traffic.SendBytes("abc", 3);
        traffic.SendByte('d');
        EXPECT_EQ(sent.Value(), 4);
        EXPECT_TRUE(static_cast<bool>(port.OnRxChar));
    }
    EXPECT_FALSE(static_cast<bool>(port.OnRxChar));
}

// The sent-byte field is paced, so a write is told of on its own, after it
// is counted; a write that put nothing on the line is not told of.
TEST_F(SerialTrafficTest, EachWriteIsToldOfOnceItIsCounted)
{
    SerialTraffic traffic(port, received, sent);
    std::vector<std::int32_t> counts;
    traffic.OnSent = [&] { counts.push_back(sent.Value()); };
    traffic.SendBytes("abc", 3);
    traffic.SendByte('d');
    EXPECT_EQ(traffic.SendSome("ef", 2), 2);
    port.Close();
    traffic.SendBytes("x", 1);
    EXPECT_EQ(traffic.SendSome("y", 1), 0);
    EXPECT_EQ(counts, (std::vector<std::int32_t>{3, 4, 6}));
}

// While a transfer takes the line, its bytes are no data for the views, yet
// they are logged and counted; after it the followers see blocks again.
TEST_F(SerialTrafficTest, ADivertedBlockGoesToTheTakerOnlyAndIsStillLoggedAndCounted)
{
    SerialTraffic traffic(port, received, sent);
    RecordingFollower view("view", calls, received), taker("taker", calls, received);
    traffic.Follow(view);
    QTemporaryDir dir;
    const QString logName = dir.filePath(QStringLiteral("capture.log"));
    traffic.Log().Start(logName);
    traffic.Divert(taker);
    peer.Write("ab", 2);
    ASSERT_TRUE(WaitFor([&] { return received.Value() == 2; }));
    traffic.Undivert();
    peer.Write("c", 1);
    ASSERT_TRUE(WaitFor([&] { return received.Value() == 3; }));
    traffic.Log().Stop();
    EXPECT_EQ(calls, (std::vector<std::string>{"taker ab counted 0", "view c counted 2"}));
    QFile log(logName);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray("abc"));
}

// A line that takes less than offered: SendSome returns with what went out,
// counted, instead of waiting for the rest.
TEST_F(SerialTrafficTest, SendSomeWritesWhatTheLineTakesNowAndCountsIt)
{
    SerialTraffic traffic(port, received, sent);
    // The peer's reader stops once its 4 MiB ring is full, as nobody takes from it.
    const std::vector<std::uint8_t> block(16 * 1024 * 1024, 0x55);
    const int written = traffic.SendSome(block.data(), static_cast<std::int32_t>(block.size()));
    EXPECT_GT(written, 0);
    EXPECT_LT(written, static_cast<int>(block.size()));
    EXPECT_EQ(sent.Value(), written);
}

} // namespace
