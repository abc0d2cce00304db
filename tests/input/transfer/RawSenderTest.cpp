// SPDX-License-Identifier: MIT
#include "EngineTestSupport.h"

#include "input/transfer/RawSender.h"
#include "input/transfer/TransferEngines.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Drives the raw file sender on a clock moved by hand, so pauses are checked without real waiting.
// Each test writes a file into a temporary directory, starts an engine on it and plays the line:
// it reads Output() and reports through Sent() how many bytes were taken. Sent() is what moves the
// transfer on, while Tick() matters only where pacing has set a deadline.
class TransferRawSenderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    std::string Path() const { return dir_.fileStd(QStringLiteral("raw.bin")); }

    TempDir dir_;
    TransferTime now_ = TransferTime() + 1000h;
};

// The i / 251 term shifts the pattern slowly, so bytes 256 apart differ: index 0 gives 0, index
// 256 gives 1793, stored as 1. A piece lost or repeated at such a distance then shows in the
// comparison.
Bytes Numbered(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

TEST_F(TransferRawSenderTest, PausesAfterEachBlockButNotAfterTheLast)
{
    WriteAll(Path(), BytesOf("abcdefghij"));
    // Blocks of 4 bytes with 25 ms between them cut the 10 bytes into 4, 4 and 2.
    auto engine = MakeFileSender(TransferProtocol::Raw, Path(), RawPacing{4, 25});
    engine->Start(now_);
    EXPECT_EQ(engine->StatusText(), "Sending raw.bin");
    EXPECT_EQ(engine->Progress().blocksTotal, 3u);
    Bytes sent;
    for (const char *block : {"abcd", "efgh"}) {
        const auto out = engine->Output();
        ASSERT_EQ(Bytes(out.begin(), out.end()), BytesOf(block));
        // Partly written: the pause starts only once the block is all out.
        engine->Sent(1, now_);
        EXPECT_EQ(engine->Deadline(), TransferTime::max());
        engine->Sent(3, now_);
        EXPECT_TRUE(engine->Output().empty());
        EXPECT_EQ(engine->Deadline(), now_ + 25ms);
        // One millisecond short of the deadline nothing may be offered; the tick at exactly 25 ms
        // releases the next block.
        engine->Tick(now_ + 24ms);
        EXPECT_TRUE(engine->Output().empty());
        now_ += 25ms;
        engine->Tick(now_);
    }
    const auto out = engine->Output();
    EXPECT_EQ(Bytes(out.begin(), out.end()), BytesOf("ij"));
    // The last byte taken ends the transfer inside Sent(), with no further tick.
    engine->Sent(2, now_);
    EXPECT_EQ(engine->State(), TransferState::Succeeded);
    EXPECT_EQ(engine->StatusText(), "Sent raw.bin (10 bytes)");
    EXPECT_EQ(engine->Progress().bytesDone, 10u);
    EXPECT_EQ(engine->Progress().blocksDone, 3u);
}

TEST_F(TransferRawSenderTest, UnpacedStreamsInBoundedPieces)
{
    const Bytes file = Numbered(300 * 1024 + 5);
    WriteAll(Path(), file);
    // A pause of 0 turns pacing off, and the block size of 1 then does not limit the pieces.
    auto engine = MakeFileSender(TransferProtocol::Raw, Path(), RawPacing{1, 0});
    engine->Start(now_);
    Bytes sent;
    std::size_t largest = 0;
    while (engine->State() == TransferState::Running) {
        const auto out = engine->Output();
        // Stops the loop as well as the test: with nothing offered, nothing would be taken and the
        // state would stay Running forever.
        ASSERT_FALSE(out.empty());
        largest = std::max(largest, out.size());
        // The line takes a little less than offered.
        const std::size_t taken = out.size() > 1000 ? out.size() - 1000 : out.size();
        sent.insert(sent.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(taken));
        engine->Sent(taken, now_);
        EXPECT_EQ(engine->Deadline(), TransferTime::max());
    }
    EXPECT_EQ(sent, file);
    EXPECT_LE(largest, 64u * 1024u);
    EXPECT_GE(largest, 16u * 1024u); // large enough to keep a fast line busy
    EXPECT_EQ(engine->StatusText(), "Sent raw.bin (307205 bytes)");
}

TEST_F(TransferRawSenderTest, EmptyFileAndMissingFileAndCancel)
{
    WriteAll(Path(), {});
    auto engine = MakeFileSender(TransferProtocol::Raw, Path(), {});
    engine->Start(now_);
    // With nothing to send there is no Sent() call to finish on, so Start() itself must reach the
    // end state.
    EXPECT_EQ(engine->State(), TransferState::Succeeded);
    EXPECT_EQ(engine->StatusText(), "Sent raw.bin (0 bytes)");

    const std::string missing = dir_.fileStd(QStringLiteral("none"));
    engine = MakeFileSender(TransferProtocol::Raw, missing, {});
    engine->Start(now_);
    EXPECT_EQ(engine->State(), TransferState::Failed);
    EXPECT_EQ(engine->StatusText(), "Cannot read file " + missing + ": No such file or directory");

    WriteAll(Path(), BytesOf("abc"));
    engine = MakeFileSender(TransferProtocol::Raw, Path(), {});
    engine->Start(now_);
    engine->Cancel();
    EXPECT_EQ(engine->State(), TransferState::Cancelled);
    EXPECT_EQ(engine->StatusText(), kTransferCancelled);
    EXPECT_TRUE(engine->Output().empty()); // a CAN would be one more byte of the file to the device
}

TEST(TransferEnginesTest, NoRawReceiver)
{
    // Both calls pass the same path, so the null result comes from the protocol. Callers have to
    // check for it.
    EXPECT_EQ(MakeFileReceiver(TransferProtocol::Raw, "/nowhere"), nullptr);
    EXPECT_NE(MakeFileReceiver(TransferProtocol::Ymodem, "/nowhere"), nullptr);
}

} // namespace
