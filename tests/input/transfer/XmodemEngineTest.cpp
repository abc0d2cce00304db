// SPDX-License-Identifier: MIT
#include "EngineTestSupport.h"

#include "input/transfer/TransferEngines.h"
#include "input/transfer/XmodemReceiver.h"
#include "input/transfer/XmodemSender.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

using namespace std::chrono_literals;

namespace {

// An engine on a made-up clock: what it offers is taken as written at once.
class TransferEngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    std::string Path(const char *name) const { return dir_.fileStd(QString::fromLatin1(name)); }

    // Plays a line that accepts everything offered. The bytes are copied before Sent() is called,
    // because that call moves the output on.
    Bytes Take()
    {
        const auto out = engine_->Output();
        Bytes bytes(out.begin(), out.end());
        engine_->Sent(bytes.size(), now_);
        return bytes;
    }
    // Hands the engine input and returns what it offers in reply, at the same clock time. An empty
    // result means the engine stayed silent.
    Bytes Feed(const Bytes &bytes)
    {
        engine_->Received(bytes, now_);
        return Take();
    }
    // Lets the clock run to the engine's next deadline and ticks it.
    Bytes Wait()
    {
        // The max keeps the clock from running backwards when the deadline has already passed. An
        // engine without a deadline reports TransferTime::max(), which would throw the clock to
        // its end, so Wait() belongs only where a deadline is set.
        now_ = std::max(now_, engine_->Deadline());
        engine_->Tick(now_);
        return Take();
    }

    TempDir dir_;
    // Kept unchanged so that tests can measure elapsed time. It must stay declared before now_,
    // which is initialised from it.
    TransferTime start_ = TransferTime() + 1000h;
    TransferTime now_ = start_;
    std::unique_ptr<TransferEngine> engine_;
};

TEST(TransferCheckTest, KnownValues)
{
    // The catalogue's check value of CRC-16/XMODEM and the plain byte sum.
    const Bytes digits = BytesOf("123456789");
    EXPECT_EQ(XmodemCrc16(digits), 0x31C3);
    EXPECT_EQ(XmodemCrc16(Bytes{}), 0x0000);
    // The digits add up to 477, or 0x1DD, and only the low byte 0xDD is kept. The line below wraps
    // the same way: 0xFF + 0x02 is 0x101, which leaves 0x01.
    EXPECT_EQ(XmodemChecksum(digits), 0xDD);
    EXPECT_EQ(XmodemChecksum(Bytes{0xFF, 0x02}), 0x01);
}

// One variation on the frame that follows block 1, with the single byte the receiver must answer
// and the retry count it must then show. The name becomes part of the test's name.
struct ReceiverFrameCase {
    const char *name;
    Bytes (*frame)(); // what reaches the receiver after a good block 1
    std::uint8_t answer;
    std::uint32_t retries;
};

// The block the receiver expects next. The last argument of XmodemFrame selects the check: true
// for a CRC, false for the one-byte checksum.
Bytes Block2()
{
    return XmodemFrame(2, Padded(BytesOf("two"), 128), true);
}
Bytes BadCrc()
{
    Bytes frame = Block2();
    // The data begins at index 3, after the start byte, the number and its complement, so this
    // flips one bit of the data while the CRC at the end still describes the old contents.
    frame[10] ^= 0x01;
    return frame;
}
Bytes BadComplement()
{
    Bytes frame = Block2();
    // The complement of block number 2 is 0xFD. The CRC covers only the data and still matches, so
    // the header check alone has to catch this.
    frame[2] = 0x00;
    return frame;
}
Bytes Duplicate()
{
    // Block 1 once more, as a sender repeats it when the Ack was lost. It must be acknowledged, or
    // the sender would go on repeating it, but its data must not be stored twice.
    return XmodemFrame(1, Padded(BytesOf("one"), 128), true);
}
Bytes SkippedNumber()
{
    // A frame that is correct in itself but has number 3 where 2 is due. Accepting it would leave
    // a hole in the file.
    return XmodemFrame(3, Padded(BytesOf("three"), 128), true);
}

class TransferReceiverFrameTest : public TransferEngineTest,
                                  public ::testing::WithParamInterface<ReceiverFrameCase> {};

// Puts the odd frame between block 1 and the proper block 2, then completes the transfer. Whatever
// the frame was, the file, byte count and block count must come out as if it had never arrived;
// only the retries may differ.
TEST_P(TransferReceiverFrameTest, AnswersAndKeepsOnlyGoodBlocks)
{
    const ReceiverFrameCase &c = GetParam();
    engine_ = MakeFileReceiver(TransferProtocol::Xmodem, Path("got"));
    engine_->Start(now_);
    EXPECT_EQ(Take(), Bytes{'C'});
    EXPECT_EQ(Feed(XmodemFrame(1, Padded(BytesOf("one"), 128), true)), Bytes{TransferByte::Ack});

    EXPECT_EQ(Feed(c.frame()), Bytes{c.answer});
    EXPECT_EQ(engine_->Progress().retries, c.retries);
    EXPECT_EQ(engine_->State(), TransferState::Running);

    // The sender goes on with the block the receiver still wants.
    EXPECT_EQ(Feed(Block2()), Bytes{TransferByte::Ack});
    EXPECT_EQ(Feed({TransferByte::Eot}), Bytes{TransferByte::Ack});
    EXPECT_EQ(engine_->State(), TransferState::Succeeded);
    Bytes expected = Padded(BytesOf("one"), 128);
    const Bytes two = BytesOf("two");
    expected.insert(expected.end(), two.begin(), two.end()); // the last block's padding is cut
    EXPECT_EQ(ReadAll(Path("got")), expected);
    // Block 1 counts with its padding, since another block followed it, and the last block only
    // with its text: 128 + 3 = 131.
    EXPECT_EQ(engine_->StatusText(), "Received got (131 bytes)");
    EXPECT_EQ(engine_->Progress().bytesDone, 131u);
    EXPECT_EQ(engine_->Progress().blocksDone, 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, TransferReceiverFrameTest,
    ::testing::Values(ReceiverFrameCase{"BadCrc", BadCrc, TransferByte::Nak, 1},
                      ReceiverFrameCase{"BadComplement", BadComplement, TransferByte::Nak, 1},
                      ReceiverFrameCase{"Duplicate", Duplicate, TransferByte::Ack, 0},
                      ReceiverFrameCase{"SkippedNumber", SkippedNumber, TransferByte::Nak, 1}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(TransferEngineTest, ReceiverAsksAgainForAShortBlock)
{
    engine_ = MakeFileReceiver(TransferProtocol::Xmodem1K, Path("got"));
    engine_->Start(now_);
    Take();
    // A 1K frame has 3 header bytes, 1024 of data and 2 of CRC. With the last byte missing, the
    // receiver cannot judge the block yet and has to stay silent until its deadline.
    Bytes frame = XmodemFrame(1, Padded(BytesOf("long"), 1024), true);
    frame.pop_back();
    EXPECT_TRUE(Feed(frame).empty());
    EXPECT_EQ(engine_->Deadline(), now_ + 1s); // a block's bytes come close together
    EXPECT_EQ(Wait(), Bytes{TransferByte::Nak});
    EXPECT_EQ(engine_->Progress().retries, 1u);
    // The resent frame is read from its start, so the incomplete bytes from before the Nak must
    // have been dropped.
    EXPECT_EQ(Feed(XmodemFrame(1, Padded(BytesOf("long"), 1024), true)), Bytes{TransferByte::Ack});
    Feed({TransferByte::Eot});
    EXPECT_EQ(ReadAll(Path("got")), BytesOf("long"));
}

TEST_F(TransferEngineTest, ReceiverFallsBackToChecksumsAfterThreeUnansweredCs)
{
    engine_ = MakeFileReceiver(TransferProtocol::Xmodem, Path("got"));
    engine_->Start(now_);
    EXPECT_EQ(Take(), Bytes{'C'});
    EXPECT_EQ(Wait(), Bytes{'C'});
    EXPECT_EQ(Wait(), Bytes{'C'});
    // The three requests went out at 0, 3 and 6 seconds. The next deadline, at 9 seconds, brings a
    // Nak, which asks for checksums in place of CRCs.
    EXPECT_EQ(now_, start_ + 6s);
    EXPECT_EQ(Wait(), Bytes{TransferByte::Nak});
    EXPECT_EQ(Feed(XmodemFrame(1, Padded(BytesOf("sum"), 128), false)), Bytes{TransferByte::Ack});
    EXPECT_EQ(Feed({TransferByte::Eot}), Bytes{TransferByte::Ack});
    EXPECT_EQ(ReadAll(Path("got")), BytesOf("sum"));
    // Repeated start requests are not retries; only blocks asked for again count.
    EXPECT_EQ(engine_->Progress().retries, 0u);
}

TEST_F(TransferEngineTest, ReceiverWithNobodySendingGivesUpAfterTenTries)
{
    // For YMODEM the path is the folder to receive into, since the file names come from the
    // sender.
    engine_ = MakeFileReceiver(TransferProtocol::Ymodem, dir_.path().toStdString());
    engine_->Start(now_);
    Bytes asked = Take();
    // The bound of 100 lets the test fail rather than hang if the engine never gives up.
    for (int i = 0; i < 100 && engine_->State() == TransferState::Running; ++i) {
        const Bytes more = Wait();
        asked.insert(asked.end(), more.begin(), more.end());
    }
    EXPECT_EQ(engine_->State(), TransferState::Failed);
    EXPECT_EQ(engine_->StatusText(), kTransferNoAnswer);
    // All ten tries are a 'C', so unlike XMODEM there is no change to checksums. They go out at 0,
    // 3 and so on up to 27 seconds, and the deadline at 30 ends the transfer.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 'C'), 10);
    EXPECT_EQ(now_, start_ + 30s);
}

TEST_F(TransferEngineTest, ReceiverGivesUpAfterTenBadBlocks)
{
    engine_ = MakeFileReceiver(TransferProtocol::Xmodem, Path("got"));
    engine_->Start(now_);
    Take();
    Bytes frame = XmodemFrame(1, Padded({}, 128), true);
    // Spoils only the last CRC byte, so the frame has its full length and is refused at once,
    // without a timeout.
    frame.back() ^= 0xFF;
    for (int i = 1; i < 10; ++i)
        ASSERT_EQ(Feed(frame), Bytes{TransferByte::Nak}) << i;
    // The first nine bad frames each get a Nak. The tenth ends the transfer, and the output now
    // holds CANs to tell the sender.
    const Bytes last = Feed(frame);
    EXPECT_EQ(engine_->State(), TransferState::Failed);
    EXPECT_EQ(engine_->StatusText(), kTransferNoAnswer);
    EXPECT_GE(std::count(last.begin(), last.end(), TransferByte::Can), 2);
}

TEST_F(TransferEngineTest, SenderFollowsTheReceiversChoiceOfCheck)
{
    WriteAll(Path("file"), BytesOf("hello"));
    // The same file goes out twice, because the receiver's first byte decides the check for the
    // whole transfer: 'C' asks for a CRC, Nak for a checksum.
    for (const bool crc : {true, false}) {
        engine_ = MakeFileSender(TransferProtocol::Xmodem, Path("file"), {});
        engine_->Start(now_);
        EXPECT_TRUE(Take().empty());
        EXPECT_EQ(engine_->StatusText(), kSenderWaiting);
        const Bytes block = Feed({crc ? std::uint8_t{'C'} : TransferByte::Nak});
        EXPECT_EQ(block, XmodemFrame(1, Padded(BytesOf("hello"), 128), crc));
        EXPECT_EQ(Feed({TransferByte::Ack}), Bytes{TransferByte::Eot});
        // The Ack for the Eot finishes the transfer and calls for no reply.
        EXPECT_EQ(Feed({TransferByte::Ack}), Bytes{});
        EXPECT_EQ(engine_->State(), TransferState::Succeeded);
        EXPECT_EQ(engine_->StatusText(), "Sent file (5 bytes)");
    }
}

TEST_F(TransferEngineTest, SenderResendsARefusedBlockAndCountsIt)
{
    // Padded() on empty contents serves here to make 200 bytes of 'x'. They fill block 1 with 128
    // and leave 72 for block 2, which is why the expected second frame pads twice: up to 72 with
    // 'x', then up to 128 with the default filler.
    WriteAll(Path("file"), Padded({}, 200, 'x'));
    engine_ = MakeFileSender(TransferProtocol::Xmodem, Path("file"), {});
    engine_->Start(now_);
    const Bytes first = Feed({'C'});
    EXPECT_EQ(Feed({TransferByte::Nak}), first);
    EXPECT_EQ(engine_->Progress().retries, 1u);
    EXPECT_EQ(Wait(), first); // no answer in 10 s: sent again
    EXPECT_EQ(engine_->Progress().retries, 2u);
    EXPECT_EQ(Feed({TransferByte::Ack}), XmodemFrame(2, Padded(Padded({}, 72, 'x'), 128), true));
    // Block 2 is already written here but not yet acknowledged, so progress stands at block 1
    // alone.
    EXPECT_EQ(engine_->Progress().bytesDone, 128u);
    EXPECT_EQ(engine_->Progress().blocksDone, 1u);
    EXPECT_EQ(engine_->Progress().blocksTotal, 2u);
}

TEST_F(TransferEngineTest, SenderTakesACForTheFirstBlockOnlyAsARequestToResend)
{
    // Exactly two full blocks, so the Ack for the second must bring the Eot and not an empty third
    // block.
    WriteAll(Path("file"), Padded({}, 256, 'c'));
    engine_ = MakeFileSender(TransferProtocol::Xmodem, Path("file"), {});
    engine_->Start(now_);
    const Bytes first = Feed({'C'});
    EXPECT_EQ(Feed({'C'}), first); // the receiver found it bad
    EXPECT_EQ(engine_->Progress().retries, 1u);
    const Bytes second = Feed({TransferByte::Ack});
    EXPECT_EQ(second, XmodemFrame(2, Padded({}, 128, 'c'), true));
    // Once block 1 is acknowledged a 'C' no longer means anything. Resending on it would put an
    // extra copy of block 2 on the line and add a retry.
    EXPECT_TRUE(Feed({'C'}).empty()); // a late start request, not an answer
    EXPECT_EQ(engine_->Progress().retries, 1u);
    EXPECT_EQ(Feed({TransferByte::Ack}), Bytes{TransferByte::Eot});
}

TEST_F(TransferEngineTest, SenderWithNobodyAnsweringGivesUpAfterTenTries)
{
    WriteAll(Path("file"), BytesOf("data"));
    for (const bool blockSent : {false, true}) {
        engine_ = MakeFileSender(TransferProtocol::Xmodem1K, Path("file"), {});
        // Both rounds share the clock, so it is set back before the new engine starts.
        now_ = start_;
        engine_->Start(now_);
        int blocks = 0;
        if (blockSent)
            blocks += Feed({'C'}).empty() ? 0 : 1;
        const TransferTime from = now_;
        Bytes last;
        for (int i = 0; i < 100 && engine_->State() == TransferState::Running; ++i) {
            last = Wait();
            // Four bytes of data go in a short block even with the 1K protocol, so Soh marks each
            // resend. Counted together with the first sending above, that makes ten blocks; the
            // tenth timeout cancels in place of an eleventh.
            if (!last.empty() && last[0] == TransferByte::Soh)
                ++blocks;
        }
        EXPECT_EQ(engine_->State(), TransferState::Failed);
        EXPECT_EQ(engine_->StatusText(), kTransferNoAnswer);
        EXPECT_GE(std::count(last.begin(), last.end(), TransferByte::Can), 2);
        // Waiting for the start: a minute; a block: ten times, 10 s each.
        EXPECT_EQ(now_ - from, blockSent ? std::chrono::nanoseconds(100s) : std::chrono::nanoseconds(60s));
        EXPECT_EQ(blocks, blockSent ? 10 : 0);
    }
}

// Where the cancel lands. A device looks for CAN only where a block starts
// or an answer is due: CANs written into a block on its way are read as its
// data. So the cancel goes at once only while the device waits; otherwise
// the block on its way is written to its end and the cancel takes the place
// of the next answer.
class TransferCancelTest;

// One moment to press cancel. The function pointers take the fixture by reference, for which its
// forward declaration is enough, while the lambdas in the table call its methods and so have to
// come after the full class.
struct CancelCase {
    const char *name;
    // Chooses the engine: a YMODEM sender when true, an XMODEM-1K receiver when false.
    bool sending;
    // Brings the engine to the moment of the cancel (Start done).
    void (*before)(TransferCancelTest &);
    // True when Cancel() itself must end the transfer. The two members below are then not used, so
    // those cases pass 0 and nullptr.
    bool atOnce;
    // What is still written after the cancel (the rest of the block on its way).
    std::size_t restOfBlock;
    // What the device does next: the engine ends on it.
    void (*after)(TransferCancelTest &);
};

class TransferCancelTest : public TransferEngineTest, public ::testing::WithParamInterface<CancelCase> {
public:
    using TransferEngineTest::Feed;
    using TransferEngineTest::Take;
    // A full 1K frame of 1029 bytes, the size the cases below cut up.
    Bytes Block(std::uint8_t number) { return XmodemFrame(number, Padded(BytesOf("data"), 1024), true); }
    // The first count bytes of the output are written.
    void TakeSome(std::size_t count) { engine_->Sent(count, now_); }
    // Unlike Feed(), this leaves the engine's reply unwritten, so a case can cancel, or look at
    // the output, while it is still pending.
    void Received(const Bytes &bytes) { engine_->Received(bytes, now_); }
    // The clock reaches the engine's deadline; what it offers stays to be seen.
    void ReachDeadline()
    {
        now_ = std::max(now_, engine_->Deadline());
        engine_->Tick(now_);
    }
};

// The sender cases all pass through the YMODEM opening: the first 'C' brings the header block, its
// Ack brings nothing, and the second 'C' brings block 1. The receiver cases first take the opening
// 'C' so that it does not get mixed up with later output.
const CancelCase kCancelCases[] = {
    {"SenderWaitingForTheStart", true, [](TransferCancelTest &) {}, true, 0, nullptr},
    {"SenderBetweenHeaderAndData", true,
     [](TransferCancelTest &t) {
         t.Feed({'C'});
         // After the header's Ack the sender is waiting for another 'C' and no block is on its
         // way, so the cancel can go out at once.
         t.Feed({TransferByte::Ack});
     },
     true, 0, nullptr},
    {"SenderWithItsBlockAllWrittenOnTheAck", true,
     [](TransferCancelTest &t) {
         t.Feed({'C'});
         t.Feed({TransferByte::Ack});
         t.Feed({'C'}); // block 1 written
     },
     false, 0, [](TransferCancelTest &t) { t.Received({TransferByte::Ack}); }},
    {"SenderWithItsBlockPartlyWrittenOnTheNak", true,
     [](TransferCancelTest &t) {
         t.Feed({'C'});
         t.Feed({TransferByte::Ack});
         // Block 1 is offered here but not written. The next step takes 300 of its 1029 bytes, so
         // 729 must still go out after the cancel. The Nak that follows would normally cause a
         // resend and must now bring the CANs instead.
         t.Received({'C'});
         t.TakeSome(300);
     },
     false, 1029 - 300, [](TransferCancelTest &t) { t.Received({TransferByte::Nak}); }},
    {"SenderWhoseReceiverNeverAnswers", true,
     [](TransferCancelTest &t) {
         t.Feed({'C'});
         t.Feed({TransferByte::Ack});
         t.Feed({'C'});
     },
     false, 0, [](TransferCancelTest &t) { t.ReachDeadline(); }},
    {"ReceiverBeforeTheFirstBlock", false, [](TransferCancelTest &t) { t.Take(); }, true, 0, nullptr},
    {"ReceiverWhoseAnswerIsNotWrittenYet", false,
     [](TransferCancelTest &t) {
         t.Take();
         // The Ack for block 1 is offered but not yet on the line. The sender is still waiting for
         // an answer, so the CANs take the place of that Ack.
         t.Received(t.Block(1));
     },
     true, 0, nullptr},
    {"ReceiverInsideABlock", false,
     [](TransferCancelTest &t) {
         t.Take();
         t.Feed(t.Block(1));
         const Bytes two = t.Block(2);
         // Block 2 stops after 500 bytes. The rest arrives after the cancel and completes a good
         // block, which must be neither acknowledged nor counted.
         t.Feed(Bytes(two.begin(), two.begin() + 500));
     },
     false, 0,
     [](TransferCancelTest &t) {
         const Bytes two = t.Block(2);
         t.Received(Bytes(two.begin() + 500, two.end()));
     }},
    {"ReceiverBetweenBlocks", false,
     [](TransferCancelTest &t) {
         t.Take();
         t.Feed(t.Block(1));
     },
     false, 0, [](TransferCancelTest &t) { t.Received(t.Block(2)); }},
    {"ReceiverWhoseSenderStopsInsideABlock", false,
     [](TransferCancelTest &t) {
         t.Take();
         t.Feed(t.Block(1));
         // The opening of block 2: start byte, number, and complement (2 + 0xFD = 0xFF). No data
         // follows, so only the deadline can bring the engine to its end.
         t.Feed(Bytes{TransferByte::Stx, 2, 0xFD});
     },
     false, 0, [](TransferCancelTest &t) { t.ReachDeadline(); }},
};

TEST_P(TransferCancelTest, TheCancelGoesWhereTheDeviceLooksForIt)
{
    const CancelCase &c = GetParam();
    // Several 1K blocks long, so at every cancel point the sender still has data it could wrongly
    // go on with.
    WriteAll(Path("file"), Padded({}, 5000, 'x'));
    engine_ = c.sending ? MakeFileSender(TransferProtocol::Ymodem, Path("file"), {})
                        : MakeFileReceiver(TransferProtocol::Xmodem1K, Path("got"));
    engine_->Start(now_);
    c.before(*this);
    // Read after the case has set its scene and before the cancel, because some cases have already
    // completed block 1.
    const std::uint32_t blocks = engine_->Progress().blocksDone;
    engine_->Cancel();
    if (!c.atOnce) {
        EXPECT_EQ(engine_->State(), TransferState::Running);
        EXPECT_EQ(engine_->StatusText(), kTransferCancelling);
        EXPECT_EQ(Take().size(), c.restOfBlock) << "the block on its way goes out whole, and nothing more";
        engine_->Cancel(); // a second press changes nothing
        EXPECT_EQ(engine_->State(), TransferState::Running);
        c.after(*this);
    }
    EXPECT_EQ(engine_->State(), TransferState::Cancelled);
    EXPECT_EQ(engine_->StatusText(), kTransferCancelled);
    EXPECT_EQ(engine_->Deadline(), TransferTime::max());
    EXPECT_EQ(engine_->Progress().blocksDone, blocks) << "nothing after the cancel counts";
    const Bytes out = Take();
    ASSERT_GE(out.size(), 2u);
    // The CANs must come first in the output: a pending Ack, Nak or resent block ahead of them
    // would mean that the cancel had not replaced it.
    EXPECT_EQ(out[0], TransferByte::Can) << "no answer or block before the cancel";
    EXPECT_EQ(out[1], TransferByte::Can);
}

INSTANTIATE_TEST_SUITE_P(Cancel, TransferCancelTest, ::testing::ValuesIn(kCancelCases),
                         [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(TransferEngineTest, TwoCansFromTheDeviceEndTheTransfer)
{
    WriteAll(Path("file"), BytesOf("data"));
    for (const bool sending : {true, false}) {
        engine_ = sending ? MakeFileSender(TransferProtocol::Xmodem, Path("file"), {})
                          : MakeFileReceiver(TransferProtocol::Xmodem, Path("got"));
        engine_->Start(now_);
        Take();
        // The 'x' breaks the sequence, so the CAN before it does not count towards the two in a
        // row that end the transfer.
        Feed({TransferByte::Can, 'x'}); // one CAN alone is noise
        EXPECT_EQ(engine_->State(), TransferState::Running);
        Feed({TransferByte::Can, TransferByte::Can});
        EXPECT_EQ(engine_->State(), TransferState::Failed);
        EXPECT_EQ(engine_->StatusText(), kTransferDeviceCancelled);
    }
}

// Receiving into the file just sent, say, must not lose it.
TEST_F(TransferEngineTest, XmodemReceiverKeepsAnExistingFile)
{
    WriteAll(Path("got"), BytesOf("old"));
    engine_ = MakeFileReceiver(TransferProtocol::Xmodem, Path("got"));
    engine_->Start(now_);
    ASSERT_EQ(Take(), Bytes{'C'});
    EXPECT_EQ(Feed(XmodemFrame(1, Padded(BytesOf("new"), 128), true)), Bytes{TransferByte::Ack});
    EXPECT_EQ(Feed({TransferByte::Eot}), Bytes{TransferByte::Ack});
    EXPECT_EQ(engine_->State(), TransferState::Succeeded);
    EXPECT_EQ(ReadAll(Path("got")), BytesOf("old"));
    // The name was taken, so the new contents go to the first free numbered name and the status
    // line reports both names.
    EXPECT_EQ(ReadAll(Path("got.1")), BytesOf("new"));
    EXPECT_EQ(engine_->StatusText(),
              std::string("Received got (3 bytes) as got.1") + std::string(kReceiverKeptExisting));
}

TEST_F(TransferEngineTest, ReceiverThatCannotWriteSaysWhyAndCancels)
{
    // The folder "missing" is never created, so opening the file fails within Start(), before
    // anything is received.
    const std::string path = Path("missing/got");
    engine_ = MakeFileReceiver(TransferProtocol::Xmodem, path);
    engine_->Start(now_);
    EXPECT_EQ(engine_->State(), TransferState::Failed);
    EXPECT_EQ(engine_->StatusText(), "Cannot write file " + path + ": No such file or directory");
    const Bytes out = Take();
    EXPECT_EQ(std::count(out.begin(), out.end(), TransferByte::Can), 8);
}

TEST_F(TransferEngineTest, YmodemSenderNamesTheFileWithoutItsFolder)
{
    // One byte more than a 1K block, to get both block sizes in one transfer.
    WriteAll(Path("name.bin"), Padded({}, 1025, 'y'));
    // The receiver gives its file the time and mode the header carries, in octal.
    ::chmod(Path("name.bin").c_str(), 0640);
    // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
    // modification time. 1730792376 in decimal is 14712345670 in octal, the form the header
    // carries.
    const timespec changed[2] = {{0, UTIME_OMIT}, {1730792376, 0}};
    ::utimensat(AT_FDCWD, Path("name.bin").c_str(), changed, 0);
    engine_ = MakeFileSender(TransferProtocol::Ymodem, Path("name.bin"), {});
    engine_->Start(now_);
    Bytes header = BytesOf("name.bin");
    header.push_back(0);
    // The size is in decimal, the time and mode in octal. The mode has the regular-file bit in it:
    // 0100000 with 0640 gives 100640.
    const Bytes size = BytesOf("1025 14712345670 100640");
    header.insert(header.end(), size.begin(), size.end());
    EXPECT_EQ(Feed({'C'}), XmodemFrame(0, Padded(header, 128, 0), true));
    EXPECT_TRUE(Feed({TransferByte::Ack}).empty());
    EXPECT_EQ(Feed({'C'}), XmodemFrame(1, Padded({}, 1024, 'y'), true));
    // The one-byte tail goes in a short block.
    EXPECT_EQ(Feed({TransferByte::Ack}), XmodemFrame(2, Padded({'y'}, 128), true));
    EXPECT_EQ(Feed({TransferByte::Ack}), Bytes{TransferByte::Eot});
    // The receiver refuses the first Eot and gets it again. Only the Ack after that counts as the
    // end of the file.
    EXPECT_EQ(Feed({TransferByte::Nak}), Bytes{TransferByte::Eot});
    EXPECT_TRUE(Feed({TransferByte::Ack}).empty());
    EXPECT_EQ(engine_->Progress().retries, 0u); // the first EOT is refused by design
    // A block 0 without a name ends the batch. Success is reported only after its Ack.
    EXPECT_EQ(Feed({'C'}), XmodemFrame(0, Padded({}, 128, 0), true));
    Feed({TransferByte::Ack});
    EXPECT_EQ(engine_->State(), TransferState::Succeeded);
    EXPECT_EQ(engine_->StatusText(), "Sent name.bin (1025 bytes)");
    EXPECT_EQ(engine_->Progress().filesDone, 1u);
}

// A receiver that asked just before the start is answered at once; other
// bytes, and a request once the transfer is under way, change nothing.
TEST_F(TransferEngineTest, SenderAnswersARequestThatCameJustBeforeTheStart)
{
    WriteAll(Path("file"), BytesOf("hello"));
    struct Case {
        TransferProtocol protocol;
        std::uint8_t before;
        std::uint8_t firstByte; // of what is sent at once; 0 for nothing
    };
    for (const Case c :
         {Case{TransferProtocol::Xmodem, 'C', TransferByte::Soh},
          Case{TransferProtocol::Xmodem, TransferByte::Nak, TransferByte::Soh},
          Case{TransferProtocol::Ymodem, 'C', TransferByte::Soh}, Case{TransferProtocol::Xmodem1K, 'x', 0}}) {
        engine_ = MakeFileSender(c.protocol, Path("file"), {});
        engine_->Start(now_);
        // The byte came in before the engine existed, so it is handed over separately, right after
        // Start().
        engine_->AskedBeforeStart(c.before, now_);
        const Bytes out = Take();
        EXPECT_EQ(out.empty() ? 0 : out.front(), c.firstByte) << int(c.before);
        if (c.before == TransferByte::Nak) {
            EXPECT_EQ(out, XmodemFrame(1, Padded(BytesOf("hello"), 128), false));
        }
        engine_->AskedBeforeStart('C', now_);
        // Take() stands first so that it runs in every round. After an answered request a second
        // 'C' must bring nothing; in the 'x' round it is the first real request, so output is
        // allowed there.
        EXPECT_TRUE(Take().empty() || c.firstByte == 0);
    }
}

// A YMODEM receiver in its folder, fed one file "name" of the given contents.
class TransferYmodemReceiveTest : public TransferEngineTest {
protected:
    std::string Folder() const { return dir_.fileStd(QStringLiteral("in")); }
    // Some tests call this again in mid-test to get a fresh engine. That works because
    // create_directory accepts a folder that is already there; its files stay, so a test that
    // needs an empty folder has to remove it first.
    void SetUp() override
    {
        TransferEngineTest::SetUp();
        std::filesystem::create_directory(Folder());
        engine_ = MakeFileReceiver(TransferProtocol::Ymodem, Folder());
        engine_->Start(now_);
        ASSERT_EQ(Take(), Bytes{'C'});
    }
    Bytes Header(const std::string &name, std::size_t size)
    {
        return HeaderWith(name, std::to_string(size) + " 14712345670 100644");
    }
    // A header as a sender writes it: the name, NUL, then the fields as given.
    Bytes HeaderWith(const std::string &name, const std::string &fields)
    {
        Bytes header = BytesOf(name);
        header.push_back(0);
        const Bytes digits = BytesOf(fields);
        header.insert(header.end(), digits.begin(), digits.end());
        return XmodemFrame(0, Padded(header, 128, 0), true);
    }
    // Sends one file of at most 1024 bytes in a single block filled up with zeros, which the size
    // in the header cuts off again. The engine must be waiting for a header, as it is after the
    // start or after another SendFile(). The second Eot is answered with a 'C' as well, asking for
    // the next header, so files can follow one another until EndBatch().
    void SendFile(const std::string &name, const Bytes &contents)
    {
        // The parentheses are needed: without them the macro would take the comma inside the
        // braces as the start of another argument.
        ASSERT_EQ(Feed(Header(name, contents.size())), (Bytes{TransferByte::Ack, 'C'}));
        ASSERT_EQ(Feed(XmodemFrame(1, Padded(contents, 1024, 0), true)), Bytes{TransferByte::Ack});
        ASSERT_EQ(Feed({TransferByte::Eot}), Bytes{TransferByte::Nak});
        ASSERT_EQ(Feed({TransferByte::Eot}), (Bytes{TransferByte::Ack, 'C'}));
    }
    void EndBatch() { ASSERT_EQ(Feed(XmodemFrame(0, Padded({}, 128, 0), true)), Bytes{TransferByte::Ack}); }
};

struct NameCase {
    const char *sent;
    const char *saved;
};

class TransferYmodemNameTest : public TransferYmodemReceiveTest,
                               public ::testing::WithParamInterface<NameCase> {};

TEST_P(TransferYmodemNameTest, KeepsOnlyTheLastPartInTheFolder)
{
    SendFile(GetParam().sent, BytesOf("contents"));
    EndBatch();
    EXPECT_EQ(engine_->State(), TransferState::Succeeded);
    EXPECT_EQ(ReadAll(Folder() + "/" + GetParam().saved), BytesOf("contents"));
    EXPECT_EQ(engine_->StatusText(), std::string("Received ") + GetParam().saved + " (8 bytes)");
    // Path("x") lies beside the receiving folder, which is where "../x" would end up if the folder
    // part of the name were followed.
    EXPECT_FALSE(std::filesystem::exists(Path("x")));
}

INSTANTIATE_TEST_SUITE_P(Names, TransferYmodemNameTest,
                         ::testing::Values(NameCase{"plain.txt", "plain.txt"}, NameCase{"../x", "x"},
                                           NameCase{"/etc/passwd", "passwd"}, NameCase{"a/b/c.bin", "c.bin"}),
                         [](const auto &caseInfo) {
                             std::string name = caseInfo.param.saved;
                             // Test names may hold only letters, digits and underscores, so the
                             // dot of "plain.txt" has to go.
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST_F(TransferYmodemReceiveTest, RefusesANameThatIsNoFile)
{
    // After the folder part is dropped, these leave "..", nothing and ".", none of which can name
    // a file. A refusal ends the transfer, so each name gets a new engine.
    for (const char *name : {"..", "dir/", "."}) {
        SetUp();
        Feed(Header(name, 3));
        EXPECT_EQ(engine_->State(), TransferState::Failed) << name;
        EXPECT_EQ(engine_->StatusText(), std::string(kReceiverRefusedName) + name);
    }
    EXPECT_TRUE(std::filesystem::is_empty(Folder()));
}

TEST_F(TransferYmodemReceiveTest, ANameThatWouldHideTheFileIsSavedWithALeadingUnderscoreAndSaysSo)
{
    const std::string hidden = ": a leading dot would hide the file";
    // Only the first dot is replaced, so "..profile" becomes "_.profile". In
    // "../.ssh/authorized_keys" the dot belongs to a folder that is dropped anyway, so the name
    // stays as it is and the status carries no remark.
    const struct {
        const char *sent;
        const char *saved;
        std::string status;
    } cases[] = {
        {".bash_profile", "_bash_profile", "Received .bash_profile (8 bytes) as _bash_profile" + hidden},
        {"../.ssh/authorized_keys", "authorized_keys", "Received authorized_keys (8 bytes)"},
        {"home/..profile", "_.profile", "Received ..profile (8 bytes) as _.profile" + hidden},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sent);
        // Clears what the previous case saved, so that an existing file can never add a number to
        // the name.
        std::filesystem::remove_all(Folder());
        SetUp();
        SendFile(c.sent, BytesOf("contents"));
        EndBatch();
        EXPECT_EQ(engine_->State(), TransferState::Succeeded);
        EXPECT_EQ(ReadAll(Folder() + "/" + c.saved), BytesOf("contents"));
        EXPECT_EQ(engine_->StatusText(), c.status);
        for (const auto &entry : std::filesystem::directory_iterator(Folder()))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}

TEST_F(TransferYmodemReceiveTest, AHiddenNameBesideAnExistingFileSaysBoth)
{
    // The file is put there after the engine has started. That is early enough, because the name
    // to save under is chosen when the header arrives.
    WriteAll(Folder() + "/_profile", BytesOf("old"));
    SendFile(".profile", BytesOf("new"));
    EXPECT_EQ(engine_->StatusText(), "Receiving .profile as _profile.1");
    SendFile("plain", BytesOf("x"));
    EndBatch();
    EXPECT_EQ(ReadAll(Folder() + "/_profile"), BytesOf("old"));
    EXPECT_EQ(ReadAll(Folder() + "/_profile.1"), BytesOf("new"));
    // With two files the status gives totals, 3 + 1 = 4 bytes, and general remarks in place of the
    // names. One file was both renamed and hidden, so both remarks appear.
    EXPECT_EQ(engine_->StatusText(), std::string("Received 2 files (4 bytes)") + std::string(kReceiverRenamed)
                                         + std::string(kReceiverHiddenNames));
}

TEST_F(TransferYmodemReceiveTest, RefusesANameWithControlCharactersAndShowsThemVisibly)
{
    // Each control character is shown as \x and two hex digits. The refusal quotes the name as
    // sent, with its folder, as "dir/del" shows.
    const struct {
        const char *sent;
        const char *shown;
    } cases[] = {
        {"evil\nname\x1b]0;x\x07.txt", "evil\\x0Aname\\x1B]0;x\\x07.txt"},
        {"tab\there", "tab\\x09here"},
        {"dir/del\x7f", "dir/del\\x7F"},
        {"cr\r", "cr\\x0D"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        SetUp();
        Feed(Header(c.sent, 3));
        EXPECT_EQ(engine_->State(), TransferState::Failed);
        EXPECT_EQ(engine_->StatusText(), std::string(kReceiverRefusedName) + c.shown);
    }
    EXPECT_TRUE(std::filesystem::is_empty(Folder()));
}

TEST_F(TransferYmodemReceiveTest, ASizeThatDoesNotFitIsNoSizeAndTheFileKeepsWhatWasSent)
{
    // Three full blocks, 3072 bytes, ending in '#'. As that is not one of the filler bytes used
    // here, a shorter file can only come from the size field.
    const Bytes sent = Padded(BytesOf("kept whole"), 3 * 1024, '#');
    // If the first size wrapped round, the file would be cut to a single byte. A size that cannot
    // be held must count as none at all, leaving all 3072 bytes; the last case shows that a proper
    // size still cuts, here by 72 bytes.
    const struct {
        const char *fields;
        std::size_t kept;
    } cases[] = {
        {"18446744073709551617", sent.size()}, // 2^64 + 1, which wraps to 1
        {"18446744073709551616 14712345670", sent.size()},
        {"99999999999999999999999999", sent.size()},
        {"9223372036854775808", sent.size()}, // one past the largest file
        {"", sent.size()},                    // no size at all
        {"3000", 3000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fields);
        std::filesystem::remove_all(Folder());
        SetUp();
        ASSERT_EQ(Feed(HeaderWith("wrap.bin", c.fields)), (Bytes{TransferByte::Ack, 'C'}));
        for (std::uint8_t block = 1; block <= 3; ++block) {
            // Block numbers start at 1 and offsets at 0, so block 2 takes bytes 1024 to 2047.
            const Bytes data(sent.begin() + (block - 1) * 1024, sent.begin() + block * 1024);
            ASSERT_EQ(Feed(XmodemFrame(block, data, true)), Bytes{TransferByte::Ack});
        }
        Feed({TransferByte::Eot});
        Feed({TransferByte::Eot});
        EndBatch();
        EXPECT_EQ(engine_->State(), TransferState::Succeeded);
        EXPECT_EQ(ReadAll(Folder() + "/wrap.bin"), Bytes(sent.begin(), sent.begin() + c.kept));
    }
}

TEST_F(TransferYmodemReceiveTest, KeepsAnExistingFileAndSaysSo)
{
    WriteAll(Folder() + "/a.txt", BytesOf("old"));
    WriteAll(Folder() + "/a.txt.1", BytesOf("older"));
    SendFile("a.txt", BytesOf("new"));
    // The names a.txt and a.txt.1 are both taken, so the search goes on to .2. The final name is
    // already shown while the transfer is running.
    EXPECT_EQ(engine_->StatusText(), "Receiving a.txt as a.txt.2");
    EndBatch();
    EXPECT_EQ(ReadAll(Folder() + "/a.txt"), BytesOf("old"));
    EXPECT_EQ(ReadAll(Folder() + "/a.txt.1"), BytesOf("older"));
    EXPECT_EQ(ReadAll(Folder() + "/a.txt.2"), BytesOf("new"));
    EXPECT_EQ(engine_->StatusText(),
              std::string("Received a.txt (3 bytes) as a.txt.2") + std::string(kReceiverKeptExisting));
}

TEST_F(TransferYmodemReceiveTest, TheFileKeepsTheSendersTime)
{
    SendFile("dated", BytesOf("x"));
    EndBatch();
    struct stat info {};
    ASSERT_EQ(::stat((Folder() + "/dated").c_str(), &info), 0);
    // The leading 0 makes this an octal literal with the same digits as in Header().
    EXPECT_EQ(info.st_mtime, 014712345670); // as the header gave it, in octal
}

TEST_F(TransferYmodemReceiveTest, ABatchOfFilesCutByTheirSizes)
{
    SendFile("one", BytesOf("1"));
    EXPECT_EQ(engine_->Progress().bytesTotal, 1u);
    EXPECT_EQ(Feed(Header("two", 1030)), (Bytes{TransferByte::Ack, 'C'}));
    // The total grows as headers arrive: 1 + 1030 = 1031.
    EXPECT_EQ(engine_->Progress().bytesTotal, 1031u);
    // The header's duplicate (our answer was lost) is answered again and changes nothing.
    EXPECT_EQ(Feed(Header("two", 1030)), (Bytes{TransferByte::Ack, 'C'}));
    EXPECT_EQ(Feed(XmodemFrame(1, Padded({}, 1024, '2'), true)), Bytes{TransferByte::Ack});
    // The second file's last 6 bytes (1030 - 1024) come with 122 bytes of filler, which the size
    // from the header removes.
    EXPECT_EQ(Feed(XmodemFrame(2, Padded(BytesOf("222222"), 128, TransferByte::Sub), true)),
              Bytes{TransferByte::Ack});
    Feed({TransferByte::Eot});
    Feed({TransferByte::Eot});
    EndBatch();
    EXPECT_EQ(engine_->StatusText(), "Received 2 files (1031 bytes)");
    EXPECT_EQ(engine_->Progress().filesDone, 2u);
    EXPECT_EQ(ReadAll(Folder() + "/two"), Padded({}, 1030, '2'));
    // A repeated header taken as a new file would have found "two" in place and opened "two.1".
    EXPECT_FALSE(std::filesystem::exists(Folder() + "/two.1"));
}

} // namespace
