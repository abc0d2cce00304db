// SPDX-License-Identifier: MIT
#include "input/FileTransferRun.h"

#include "input/ScriptedEngine.h"
#include "input/TransferLine.h"
#include "input/transfer/TransferEngines.h"
#include "support/TempDir.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = TransferLineTest::Bytes;

// What a view would have been shown.
class ViewRecorder : public TrafficFollower {
public:
    void ReceivedBlock(const std::uint8_t *bytes, std::int32_t count) override
    {
        shown.insert(shown.end(), bytes, bytes + count);
    }
    Bytes shown;
};

// The view follows the traffic from SetUp on, so bytes that a run does not keep for its engine
// land in view.shown. A test can then tell diverted input from input the views still get.
class FileTransferRunTest : public TransferLineTest {
protected:
    void SetUp() override
    {
        TransferLineTest::SetUp();
        traffic.Follow(view);
    }
    void TearDown() override
    {
        // The run was built on the base class's port and traffic, so it has to go before the base
        // class takes the line down.
        run.reset();
        TransferLineTest::TearDown();
    }

    // Builds the run but does not start it, so a test can still change the script, as with
    // tickAtStart. The spies are attached here so that an Ended emitted inside Start is counted
    // too. The run owns the engine: the returned reference is valid only as long as that run
    // exists.
    ScriptedEngine &startRun(Bytes toSend = {}, std::string endMark = {})
    {
        auto owned = std::make_unique<ScriptedEngine>();
        ScriptedEngine &engine = *owned;
        engine.toSend = std::move(toSend);
        engine.endMark = std::move(endMark);
        run = std::make_unique<FileTransferRun>(port, traffic, std::move(owned));
        progressed = std::make_unique<QSignalSpy>(run.get(), &FileTransferRun::Progressed);
        ended = std::make_unique<QSignalSpy>(run.get(), &FileTransferRun::Ended);
        return engine;
    }

    ViewRecorder view;
    std::unique_ptr<FileTransferRun> run;
    std::unique_ptr<QSignalSpy> progressed;
    std::unique_ptr<QSignalSpy> ended;
};

Bytes randomBytes(std::size_t count)
{
    // The seed is fixed, so each run of the test sends the same bytes and a failure can be
    // repeated.
    std::mt19937 random(7);
    Bytes bytes(count);
    for (auto &byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// More than the line holds at once: the rest goes out as the line takes it,
// while the event loop runs; the device's answer goes to the engine only.
TEST_F(FileTransferRunTest, OutputIsWrittenWhollyAndTheAnswerGoesToTheEngineNotTheViews)
{
    const Bytes file = randomBytes(1024 * 1024);
    ScriptedEngine &engine = startRun(file, "END");
    run->Start();
    // Prompt delivery is on only while the run lasts; the check after the end expects it off
    // again.
    EXPECT_TRUE(port.PromptDelivery());
    EXPECT_EQ(peerReads(file.size()), file);
    EXPECT_TRUE(run->Running());
    peerWrites("ackEND");
    ASSERT_TRUE(WaitFor([&] { return ended->count() == 1; }));
    EXPECT_EQ(std::string(engine.received.begin(), engine.received.end()), "ackEND");
    EXPECT_TRUE(view.shown.empty());
    EXPECT_EQ(sentBytes.Value(), static_cast<std::int64_t>(file.size()));
    // Six bytes are "ackEND": diverted input still counts as received although no view showed it.
    EXPECT_EQ(receivedBytes.Value(), 6);
    EXPECT_GE(progressed->count(), 1);
    EXPECT_EQ(run->State(), TransferState::Succeeded);
    EXPECT_EQ(run->StatusText(), "Done");
    EXPECT_FALSE(port.PromptDelivery());

    // The line is given back: the views see what comes next.
    peerWrites("x");
    ASSERT_TRUE(WaitFor([&] { return !view.shown.empty(); }));
    EXPECT_EQ(view.shown, Bytes{'x'});
    EXPECT_EQ(ended->count(), 1);
}

TEST_F(FileTransferRunTest, TheEngineIsAskedAgainAtItsDeadline)
{
    // The script sets the deadline to the time of Start, so the run has to call Tick without any
    // input arriving. Tick then moves the deadline to the maximum, which is why the count stays at
    // 1.
    ScriptedEngine &engine = startRun();
    engine.tickAtStart = true;
    run->Start();
    EXPECT_EQ(peerReads(1), Bytes{'T'});
    EXPECT_EQ(engine.ticks, 1);
}

TEST_F(FileTransferRunTest, CancelWritesTheCancelBytesThenEnds)
{
    startRun({'h', 'i'});
    run->Start();
    // Reading "hi" first matters: a cancel replaces whatever the engine still has pending, and the
    // next two bytes read must be the cancel's own.
    EXPECT_EQ(peerReads(2), (Bytes{'h', 'i'}));
    run->Cancel();
    EXPECT_EQ(peerReads(2), (Bytes{0x18, 0x18}));
    ASSERT_TRUE(WaitFor([&] { return ended->count() == 1; }));
    EXPECT_EQ(run->State(), TransferState::Cancelled);
    EXPECT_EQ(run->StatusText(), "Cancelled");
    EXPECT_FALSE(traffic.Diverted());
}

// The device must hear of the cancel: the bytes leave before the close
// discards what is queued.
TEST_F(FileTransferRunTest, AClosingPortCancelsAndTheCancelBytesLeaveFirst)
{
    startRun();
    run->Start();
    std::vector<std::string> order;
    port.OnBeforeClose = [&] {
        // The order is recorded inside the callback, so the run has to end within PortClosing
        // itself; an end that waited for the event loop would be recorded as "running".
        run->PortClosing();
        order.push_back(ended->count() == 1 ? "ended" : "running");
    };
    port.Close();
    EXPECT_EQ(order, std::vector<std::string>{"ended"});
    EXPECT_EQ(peerReads(2), (Bytes{0x18, 0x18}));
    EXPECT_EQ(run->StatusText(), "Cancelled");
    EXPECT_EQ(sentBytes.Value(), 2);
}

TEST_F(FileTransferRunTest, ADeviceGoneDuringTheTransferEndsItWithTheReason)
{
    startRun();
    run->Start();
    port.OnBeforeClose = [&] { run->PortClosing(); };
    pair.stop(); // unplugged
    ASSERT_TRUE(WaitFor([&] { return ended->count() == 1; }));
    // Failed, not Cancelled: with the device gone no cancel can be delivered, unlike in an orderly
    // Close.
    EXPECT_EQ(run->State(), TransferState::Failed);
    EXPECT_EQ(run->StatusText(), "The port closed during the transfer");
}

TEST_F(FileTransferRunTest, AStartOnAClosedPortEndsAtOnceWithTheReason)
{
    port.Close();
    startRun({'a'});
    run->Start();
    // No wait comes before this check, so Ended must be emitted during Start.
    EXPECT_EQ(ended->count(), 1);
    EXPECT_EQ(run->State(), TransferState::Failed);
    EXPECT_EQ(run->StatusText(), "The port closed during the transfer");
    EXPECT_FALSE(traffic.Diverted());
}

// A device that asked for the file before the user pressed Send gets it at
// once, not at its next request seconds later.
TEST_F(FileTransferRunTest, ARequestJustBeforeTheStartIsAnswered)
{
    TempDir dir;
    const std::string path = dir.fileStd(QStringLiteral("firmware.bin"));
    std::ofstream(path, std::ios::binary) << "hello";
    peerWrites("C");
    // The request is counted before the run exists, so it reached the port with no engine to take
    // it. The run must still find it when it starts.
    ASSERT_TRUE(WaitFor([&] { return receivedBytes.Value() == 1; }));
    run =
        std::make_unique<FileTransferRun>(port, traffic, MakeFileSender(TransferProtocol::Ymodem, path, {}));
    run->Start();
    // A short block takes 133 bytes: 3 of header (SOH, block number, its complement), 128 of data
    // and 2 of CRC.
    const Bytes header = peerReads(133);
    ASSERT_EQ(header.size(), 133u);
    EXPECT_EQ(header[0], 0x01); // SOH, block 0: the name and size
    // The data begins at offset 3. The name ends with a zero byte, which is where the string built
    // from the pointer stops.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(header.data()) + 3), "firmware.bin");
}

} // namespace
