// SPDX-License-Identifier: MIT
#include "serial/ComPort.h"
#include "serial/ComTermios2.h"
#include "support/LinePollWitness.h"
#include "support/PtyPair.h"
#include "support/WaitFor.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <numeric>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Records the port's events with the state the port was in at each.
struct EventLog {
    // Each entry is the tag, the event name and the state, for example "AfterOpen connected LNK".
    // LNK stands for a lit connection lamp, so one string comparison checks event, connection and
    // lamp together.
    std::vector<std::string> events;
    std::vector<std::string> errors;

    // Takes over four handlers of the port. A test that later sets one of them itself, such as
    // OnBeforeClose, has to call note to keep the event in the log. Errors go to a list of their
    // own, so they do not disturb the expected order of events.
    void attach(TComPort &port, const std::string &tag = {})
    {
        port.OnAfterOpen = [this, &port, tag] { note(tag + "AfterOpen", port); };
        port.OnBeforeClose = [this, &port, tag] { note(tag + "BeforeClose", port); };
        port.OnAfterClose = [this, &port, tag] { note(tag + "AfterClose", port); };
        port.OnError = [this](const std::string &text) { errors.push_back(text); };
    }
    void note(const std::string &name, TComPort &port)
    {
        events.push_back(name + (port.Connected() ? " connected" : " closed")
                         + (port.LedState(TComLedSignal::lsConn) ? " LNK" : ""));
    }
};

// Reads everything each receive event announces into `received`.
void CollectInto(TComPort &port, Bytes &received, std::vector<int> *counts = nullptr)
{
    port.OnRxChar = [&port, &received, counts](int count) {
        // Noted before the read, so the list holds what the port announced even if the read
        // returns less.
        if (counts)
            counts->push_back(count);
        Bytes block(static_cast<size_t>(count));
        const int read = port.Read(block.data(), count);
        EXPECT_EQ(read, count) << "all announced bytes are there";
        received.insert(received.end(), block.begin(), block.begin() + read);
    };
}

// Reads the settings back through the port's descriptor, so a test sees what the device took and
// not what the port's properties say. The port has to be open, as Handle is -1 otherwise.
ComRawLine DeviceLine(const TComPort &port)
{
    ComRawLine line;
    EXPECT_EQ(GetRawLine(port.Handle(), line), 0);
    return line;
}

class ComPortTest : public testing::Test {
protected:
    // Sets port and peer to the two ends of one pseudo-terminal pair but opens neither; each test
    // opens what it needs. Only the events of port are logged.
    void SetUp() override
    {
        ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
        port.SetPort(pair.first());
        peer.SetPort(pair.second());
        log.attach(port);
    }

    // Declared before the ports and so destroyed after them: their devices still exist while they
    // are torn down.
    PtyPair pair;
    TComPort port;
    TComPort peer;
    EventLog log;
};

TEST_F(ComPortTest, StartsWithTheFormSettings)
{
    // The fixture's own port already has another name from SetUp, so the defaults need a new
    // object.
    TComPort fresh;
    EXPECT_EQ(fresh.Port(), "/dev/ttyS0");
    EXPECT_EQ(fresh.BaudRate(), TBaudRate::br9600);
    EXPECT_EQ(fresh.CustomBaudRate(), 9600u);
    EXPECT_EQ(fresh.DataBits(), TDataBits::dbEight);
    EXPECT_EQ(fresh.StopBits(), TStopBits::sbOneStopBit);
    EXPECT_EQ(fresh.Parity(), TParityBits::prNone);
    EXPECT_EQ(fresh.FlowControl(), TFlowControl::fcNone);
    EXPECT_FALSE(fresh.Connected());
}

TEST_F(ComPortTest, OpenAndCloseRunTheirEventsInOrderOnce)
{
    port.Open();
    port.Open(); // already open: nothing
    EXPECT_TRUE(port.Connected());
    EXPECT_GE(port.Handle(), 0);
    port.Close();
    port.Close(); // already closed: nothing
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(port.Handle(), -1);
    const std::vector<std::string> expected{"AfterOpen connected LNK", "BeforeClose connected LNK",
                                            "AfterClose closed"};
    // The whole list is compared, so an event repeated by the second Open or Close would fail. The
    // lamp is already lit in AfterOpen, still lit in BeforeClose and out by AfterClose.
    EXPECT_EQ(log.events, expected);
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(ComPortTest, PseudoTerminalHasNoModemLinesAndThatIsNoError)
{
    port.Open();
    EXPECT_NO_THROW(port.SetDTR(true));
    EXPECT_NO_THROW(port.SetRTS(true));
    EXPECT_NO_THROW(port.SetDTR(false));
    for (TComLedSignal line : {TComLedSignal::lsDSR, TComLedSignal::lsCTS, TComLedSignal::lsRLSD})
        EXPECT_FALSE(port.LedState(line));
}

TEST_F(ComPortTest, OpenOfAMissingDeviceFailsWithItsTextAndNoEvent)
{
    port.SetPort(pair.first() + "-missing");
    try {
        port.Open();
        // Without this line an open that succeeds would skip the catch block and its checks.
        FAIL() << "opened a missing device";
    } catch (const EComPort &error) {
        // Despite the wording of the text, the number is the errno value: 2 is ENOENT.
        EXPECT_STREQ(error.what(), "Unable to open com port (win error code: 2)");
        EXPECT_EQ(error.Code(), ENOENT);
    }
    EXPECT_FALSE(port.Connected());
    EXPECT_TRUE(log.events.empty());
}

TEST(ComPortPermission, TheHintNamesTheGroupThatOwnsTheDevice)
{
    QTemporaryDir dir;
    const std::string device = dir.filePath("ttyUSB0").toStdString();
    // An ordinary file is enough here, because the hint depends on the group that owns the path
    // and not on the kind of file.
    QFile(QString::fromStdString(device)).open(QIODevice::WriteOnly);
    // A new file normally gets the effective group of the process that creates it, so this is the
    // name the hint must show.
    const struct group *own = ::getgrgid(::getegid());
    ASSERT_NE(own, nullptr);
    const std::string name = own->gr_name;

    EXPECT_EQ(PermissionHint(device), "You need to be in the group \"" + name + "\" that owns " + device
                                          + " (sudo adduser $USER " + name + ", then log in again).");
    // A device that cannot be looked at: the group serial devices usually have.
    EXPECT_EQ(PermissionHint(device + "-gone"),
              "You need to be in the group \"dialout\" that owns " + device
                  + "-gone (sudo adduser $USER dialout, then log in again).");
}

TEST(ComPortPermission, ADeviceTheUserMayNotOpenShowsTheCodeAndTheHint)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root opens any device";
    QTemporaryDir dir;
    const QString device = dir.filePath("ttyUSB0");
    QFile file(device);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // No permission bits at all, so even the file's owner is refused with EACCES, which is 13.
    // Root would still get in, hence the skip above.
    ASSERT_TRUE(file.setPermissions(QFileDevice::Permissions()));
    TComPort port;
    port.SetPort(device);
    try {
        port.Open();
        FAIL() << "opened a device without rights";
    } catch (const EComPort &error) {
        // For EACCES the hint follows on a second line. The missing device in the earlier test
        // gets the first line alone.
        EXPECT_EQ(std::string(error.what()),
                  "Unable to open com port (win error code: 13)\n" + PermissionHint(device.toStdString()));
        EXPECT_EQ(error.Code(), EACCES);
    }
    EXPECT_FALSE(port.Connected());
}

TEST_F(ComPortTest, APortInUseCannotBeOpenedAgain)
{
    port.Open();
    TComPort second;
    second.SetPort(pair.first());
    try {
        second.Open();
        FAIL() << "a second open succeeded";
    } catch (const EComPort &error) {
        // EWOULDBLOCK is what a non-blocking flock reports while the lock is held. Such a lock
        // belongs to one open of the file and not to the process, so a second port in the same
        // program is refused as well.
        EXPECT_EQ(std::string(error.what()),
                  "Unable to open com port (win error code: " + std::to_string(EWOULDBLOCK) + ")");
    }
    EXPECT_FALSE(second.Connected());
    EXPECT_TRUE(port.Connected());
    // Another program asking for the device's lock is refused too.
    EXPECT_EQ(QProcess::execute("flock", {"--nonblock", pair.first(), "true"}), 1);

    port.Close();
    // The 0 is the exit code of "true", which flock runs only once it has the lock. On a conflict
    // flock itself exits with 1, as expected while the port was open.
    EXPECT_EQ(QProcess::execute("flock", {"--nonblock", pair.first(), "true"}), 0);
    EXPECT_NO_THROW(second.Open()) << "released at close";
}

// A pseudo-terminal outlives the port's close while its other end is held;
// left exclusive, no ordinary user could open it again, this program included.
TEST_F(ComPortTest, ClosingGivesUpExclusiveUse)
{
    // Opens the device a second time and asks the kernel for the exclusive flag: 1 is set, 0 is
    // clear, and -1 would mean the query failed. While the flag is set, only a process with
    // administrator rights gets past this open.
    auto exclusive = [this] {
        const int fd = ::open(pair.first().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_GE(fd, 0) << "root may open an exclusive device";
        int state = -1;
        EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &state), 0);
        ::close(fd);
        return state;
    };
    port.Open();
    EXPECT_EQ(exclusive(), 1);
    port.Close();
    EXPECT_EQ(exclusive(), 0);

    port.SetStopBits(TStopBits::sbOne5StopBits); // refused at open: released at once
    // The device is already open when its line settings are refused, so this failure path has to
    // clear the flag too, although the port never became connected.
    EXPECT_THROW(port.Open(), EComPort);
    EXPECT_EQ(exclusive(), 0);
}

TEST_F(ComPortTest, AllByteValuesTravelUnchangedBothWays)
{
    Bytes forward(256);
    std::iota(forward.begin(), forward.end(), 0);
    // The reverse order makes the two directions differ, so bytes that were merely echoed back
    // would not pass for the peer's answer.
    Bytes backward(forward.rbegin(), forward.rend());
    Bytes atPeer, atPort;
    std::vector<int> counts;
    CollectInto(peer, atPeer, &counts);
    CollectInto(port, atPort);
    port.Open();
    peer.Open();

    EXPECT_EQ(port.Write(forward.data(), 256), 256);
    ASSERT_TRUE(WaitFor([&] { return atPeer.size() >= 256; }));
    EXPECT_EQ(atPeer, forward);
    // The number of receive events is not fixed: 256 bytes may come as 100 and 156. Only the sum
    // of the announced counts is certain.
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), 256);
    EXPECT_FALSE(peer.LedState(TComLedSignal::lsRx)) << "the read left nothing waiting";

    EXPECT_EQ(peer.Write(backward.data(), 256), 256);
    ASSERT_TRUE(WaitFor([&] { return atPort.size() >= 256; }));
    EXPECT_EQ(atPort, backward);
}

TEST_F(ComPortTest, ReadReturnsAtOnceWithWhatIsWaiting)
{
    port.Open();
    peer.Open();
    unsigned char buffer[8];
    EXPECT_EQ(port.Read(buffer, 8), 0) << "nothing waiting";
    const unsigned char sent[3] = {1, 2, 3};
    peer.Write(sent, 3);
    // Waits for the full count, since the three bytes need not arrive in one piece.
    ASSERT_TRUE(WaitFor([&] { return port.InputCount() == 3; }));
    // Asks for less than is waiting; the third byte has to stay in the port for the next read.
    EXPECT_EQ(port.Read(buffer, 2), 2);
    EXPECT_EQ(port.Read(buffer + 2, 8), 1);
    EXPECT_EQ(Bytes(buffer, buffer + 3), Bytes(sent, sent + 3));
}

TEST_F(ComPortTest, ReadAndWriteOnAClosedPortDoNothing)
{
    unsigned char byte = 0x55;
    EXPECT_EQ(port.Write(&byte, 1), 0);
    EXPECT_EQ(port.Read(&byte, 1), 0);
}

TEST_F(ComPortTest, TransmitLampLightsForAWriteAndGoesOffWhenSent)
{
    port.Open();
    peer.Open();
    std::vector<bool> txStates;
    QObject::connect(&port, &TComPort::LedChanged, [&](TComLedSignal signal, bool on) {
        if (signal == TComLedSignal::lsTx)
            txStates.push_back(on);
    });
    const unsigned char byte = 0x41;
    port.Write(&byte, 1);
    // The wait has to run the event loop, because the lamp goes out some time after Write has
    // returned.
    ASSERT_TRUE(WaitFor([&] { return !port.LedState(TComLedSignal::lsTx); }));
    // Exactly two changes: one on for the write and one off when the byte has gone. A lamp that
    // flickered would leave more entries.
    EXPECT_EQ(txStates, (std::vector<bool>{true, false}));
}

TEST_F(ComPortTest, WriteThatCannotGoOutReturnsTheCountWrittenAfterItsTimeOut)
{
    port.Open(); // the peer is never read: the line fills up
    // Fill until socat, stuck on the full far end, takes nothing more.
    const unsigned char chunk[4096] = {};
    // The inner loop writes until the line is full. socat may then carry bytes on and make room,
    // so the outer loop pauses 100 ms and tries again. It ends only when a whole pause has freed
    // nothing.
    for (bool tookMore = true; tookMore;) {
        tookMore = false;
        while (::write(port.Handle(), chunk, sizeof chunk) > 0)
            tookMore = true;
        // Shows that the inner loop ended because the line is full and not because of another
        // error.
        ASSERT_EQ(errno, EAGAIN);
        QTest::qWait(100);
    }
    const unsigned char byte = 0x42;
    // WriteTimeoutMs gives 1100 for one byte. When that time is up the call returns the 0 bytes
    // written, without throwing, and the port stays open.
    EXPECT_EQ(port.Write(&byte, 1), 0);
    EXPECT_TRUE(port.Connected());
}

TEST(ComPortTimeout, GrowsByOneHundredMillisecondsPerByte)
{
    EXPECT_EQ(TComPort::WriteTimeoutMs(0), 1000);
    EXPECT_EQ(TComPort::WriteTimeoutMs(1), 1100);
    // 1000 plus 100 for each byte: 256 bytes give 1000 + 25600 = 26600.
    EXPECT_EQ(TComPort::WriteTimeoutMs(256), 26600);
    // A dropped file sent in one block: past 21 MB the milliseconds outgrow 32 bits.
    EXPECT_EQ(TComPort::WriteTimeoutMs(30'000'000), 3'000'001'000);
}

// One rate of the box with the number the device must report. The brCustom row expects 9600
// because that is the default of CustomBaudRate and the test does not change it.
struct RateCase {
    TBaudRate rate;
    std::uint32_t bitsPerSecond;
};

void PrintTo(const RateCase &c, std::ostream *out)
{
    *out << BaudRateToStr(c.rate).toStdString();
}

// WithParamInterface adds only GetParam. testing::Test already comes in through ComPortTest, and
// TestWithParam would bring it in a second time.
class ComPortRates : public ComPortTest, public testing::WithParamInterface<RateCase> {};

TEST_P(ComPortRates, EveryRateOfTheBoxReachesTheDevice)
{
    port.SetBaudRate(GetParam().rate);
    port.Open();
    // Compared as a number, because rates such as 14400, 56000 and 128000 have no B constant in
    // termios.
    EXPECT_EQ(DeviceLine(port).Baud, GetParam().bitsPerSecond);
}

INSTANTIATE_TEST_SUITE_P(
    Box, ComPortRates,
    testing::Values(RateCase{TBaudRate::brCustom, 9600}, RateCase{TBaudRate::br110, 110},
                    RateCase{TBaudRate::br9600, 9600}, RateCase{TBaudRate::br14400, 14400},
                    RateCase{TBaudRate::br56000, 56000}, RateCase{TBaudRate::br115200, 115200},
                    RateCase{TBaudRate::br128000, 128000}, RateCase{TBaudRate::br256000, 256000}));

// A pseudo-terminal always reports 8 data bits and no parity enable, so the
// device checks use what it keeps: stop bits, the parity kind, flow and rate.
TEST_F(ComPortTest, LineSettingsReachTheDeviceAtOpenAndOnChange)
{
    port.SetParity(TParityBits::prMark);
    port.SetFlowControl(TFlowControl::fcSoftware);
    port.SetBaudRate(TBaudRate::br14400);
    port.Open();
    ComRawLine line = DeviceLine(port);
    // Mark parity is CMSPAR together with PARODD; space parity would be CMSPAR alone. CSTOPB is in
    // the mask to show that one stop bit leaves it clear.
    EXPECT_EQ(line.Cflag & (CMSPAR | PARODD | CSTOPB), unsigned(CMSPAR | PARODD));
    EXPECT_EQ(line.Iflag & (IXON | IXOFF), unsigned(IXON | IXOFF));
    EXPECT_EQ(line.Cc[VSTART], 17);
    EXPECT_EQ(line.Cc[VSTOP], 19);
    // The terminal must not collect lines, echo, or turn bytes such as Ctrl-C into signals, or
    // binary data would be changed on the way.
    EXPECT_EQ(line.Lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(line.Baud, 14400u);

    // Outside a batch a change reaches the open port at once.
    port.SetStopBits(TStopBits::sbTwoStopBits);
    EXPECT_EQ(DeviceLine(port).Cflag & CSTOPB, unsigned(CSTOPB));
    port.SetFlowControl(TFlowControl::fcNone);
    EXPECT_EQ(DeviceLine(port).Iflag & (IXON | IXOFF), 0u);
}

TEST_F(ComPortTest, ChangesInsideABatchWaitForTheOutermostEnd)
{
    port.Open();
    port.BeginUpdate();
    port.SetBaudRate(TBaudRate::br19200);
    // Batches nest: the depth goes 1, 2, 1, 0. The rate set at depth 1 and the stop bits set at
    // depth 2 both reach the device only when the depth is back at 0.
    port.BeginUpdate();
    port.SetStopBits(TStopBits::sbTwoStopBits);
    port.EndUpdate();
    EXPECT_EQ(DeviceLine(port).Baud, 9600u) << "inner end applies nothing";
    EXPECT_EQ(DeviceLine(port).Cflag & CSTOPB, 0u);
    port.EndUpdate();
    EXPECT_EQ(DeviceLine(port).Baud, 19200u);
    EXPECT_EQ(DeviceLine(port).Cflag & CSTOPB, unsigned(CSTOPB));
}

TEST_F(ComPortTest, RefusedLineSettingsAtOpenReleaseThePortWithoutEvents)
{
    port.SetStopBits(TStopBits::sbOne5StopBits); // 8 data bits
    try {
        port.Open();
        FAIL() << "1.5 stop bits with 8 data bits accepted";
    } catch (const EComPort &error) {
        // 22 is EINVAL, the error BuildLineSetup gives for 1.5 stop bits with anything but 5 data
        // bits.
        EXPECT_STREQ(error.what(), "SetCommState function failed (win error code: 22)");
    }
    EXPECT_FALSE(port.Connected());
    EXPECT_TRUE(log.events.empty());
    // A second port can open the device only if the failed open gave up both the descriptor and
    // the lock.
    TComPort other;
    other.SetPort(pair.first());
    EXPECT_NO_THROW(other.Open()) << "the device was released";
}

TEST_F(ComPortTest, RefusedChangeWhileOpenKeepsThePortOpen)
{
    port.Open();
    EXPECT_THROW(port.SetStopBits(TStopBits::sbOne5StopBits), EComPort);
    EXPECT_TRUE(port.Connected());
    // The refused stop bits are still stored in the port. Changing to 5 data bits makes the pair
    // valid, so this call applies both settings, and CSTOPB now appears on the device.
    EXPECT_NO_THROW(port.SetDataBits(TDataBits::dbFive)) << "1.5 stop bits are fine at 5 data bits";
    EXPECT_EQ(DeviceLine(port).Cflag & CSTOPB, unsigned(CSTOPB));
}

TEST_F(ComPortTest, NewPortNameWhileOpenReopensAtOnceEvenInsideABatch)
{
    PtyPair other;
    ASSERT_TRUE(other.isValid());
    port.Open();
    // Drops the AfterOpen of the first open, so the list below holds only what the new name
    // causes.
    log.events.clear();
    port.BeginUpdate();
    // Unlike a line setting, the name does not wait for EndUpdate: the old device closes and the
    // new one opens inside this call. The rate set afterwards still waits for the end of the
    // batch.
    port.SetPort(other.first());
    const std::vector<std::string> expected{"BeforeClose connected LNK", "AfterClose closed",
                                            "AfterOpen connected LNK"};
    EXPECT_EQ(log.events, expected);
    EXPECT_TRUE(port.Connected());
    port.SetBaudRate(TBaudRate::br57600);
    port.EndUpdate();
    EXPECT_EQ(DeviceLine(port).Baud, 57600u);

    TComPort formerUser;
    formerUser.SetPort(pair.first());
    EXPECT_NO_THROW(formerUser.Open()) << "the old device was released";
}

TEST_F(ComPortTest, PortReopenedInABatchClosesWhenItsSettingsAreRefused)
{
    PtyPair other;
    ASSERT_TRUE(other.isValid());
    port.Open();
    log.events.clear();
    port.BeginUpdate();
    port.SetPort(other.first());
    port.SetStopBits(TStopBits::sbOne5StopBits); // 8 data bits
    // Here the refusal closes the port, with its close events. A refused change on a port that was
    // not reopened in the batch leaves it open, as RefusedChangeWhileOpenKeepsThePortOpen shows.
    EXPECT_THROW(port.EndUpdate(), EComPort);
    EXPECT_FALSE(port.Connected());
    const std::vector<std::string> expected{"BeforeClose connected LNK", "AfterClose closed",
                                            "AfterOpen connected LNK", "BeforeClose connected LNK",
                                            "AfterClose closed"};
    EXPECT_EQ(log.events, expected);
}

TEST_F(ComPortTest, NewPortNameThatCannotOpenLeavesThePortClosed)
{
    port.Open();
    EXPECT_THROW(port.SetPort(pair.first() + "-missing"), EComPort);
    EXPECT_FALSE(port.Connected());
    // The old device is closed before the new one is tried, so a failure cannot fall back to it.
    // AfterClose stays the last event, since no open followed.
    EXPECT_EQ(log.events.back(), "AfterClose closed");
}

TEST_F(ComPortTest, ReceiveEventsWaitWhileTheHandlerRuns)
{
    peer.Open();
    port.Open();
    int depth = 0, deepest = 0, calls = 0;
    Bytes received;
    port.OnRxChar = [&](int count) {
        ++calls;
        // The depth goes up on entry and down at the end, so a receive event raised while the
        // handler still runs would make deepest 2.
        deepest = std::max(deepest, ++depth);
        if (calls == 1) {
            // As a modal box would: run the event loop while more bytes arrive.
            const unsigned char more[2] = {2, 3};
            peer.Write(more, 2);
            // Three bytes are waiting: the first, which this call has not read yet, and the two
            // just sent.
            EXPECT_TRUE(WaitFor([&] { return port.InputCount() == 3; }));
            LinePollWitness witness; // runs the event loop on, with the bytes waiting
            EXPECT_TRUE(witness.WaitForTwoPolls());
        }
        Bytes block(static_cast<size_t>(count));
        // Reads only the announced count. In the first call that is 1, so bytes 2 and 3 stay in
        // the port and must be announced again after the handler has returned.
        received.insert(received.end(), block.begin(), block.begin() + port.Read(block.data(), count));
        --depth;
    };
    const unsigned char first = 1;
    peer.Write(&first, 1);
    ASSERT_TRUE(WaitFor([&] { return received.size() >= 3; }));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(received, (Bytes{1, 2, 3}));
}

TEST_F(ComPortTest, BytesTheHandlerLeavesComeWithTheNextArrival)
{
    peer.Open();
    port.Open();
    std::vector<int> counts;
    port.OnRxChar = [&](int count) { counts.push_back(count); }; // reads nothing
    const unsigned char bytes[2] = {7, 8};
    peer.Write(bytes, 1);
    ASSERT_TRUE(WaitFor([&] { return counts.size() == 1; }));
    peer.Write(bytes + 1, 1);
    ASSERT_TRUE(WaitFor([&] { return counts.size() == 2; }));
    // The count covers everything held and not just what is new: the second event announces 2
    // because 7 is still waiting when 8 arrives.
    EXPECT_EQ(counts, (std::vector<int>{1, 2}));
}

// A handler may take the bytes where the port holds them; what it does not
// consume is offered again, before the next bytes, and the RX lamp stays on.
TEST_F(ComPortTest, HeldBytesAreTakenInPlaceAndWhatIsNotConsumedComesAgain)
{
    peer.Open();
    port.Open();
    std::vector<Bytes> offered;
    std::vector<int> counts;
    bool rxAfterConsume = false;
    port.OnRxChar = [&](int count) {
        counts.push_back(count);
        const std::span<const std::uint8_t> held = port.Held();
        // The span points into the port's own storage, so the bytes are copied out before Consume
        // gives them up.
        offered.emplace_back(held.begin(), held.end());
        // The first call gives up only the 4 of {4, 5}. The 5 is offered again in front of the 6,
        // so the second call sees {5, 6} and consumes both.
        port.Consume(offered.size() == 1 ? 1 : held.size());
        rxAfterConsume = port.LedState(TComLedSignal::lsRx);
    };
    const unsigned char bytes[3] = {4, 5, 6};
    peer.Write(bytes, 2);
    ASSERT_TRUE(WaitFor([&] { return offered.size() == 1; }));
    EXPECT_TRUE(rxAfterConsume) << "one byte is still held";
    peer.Write(bytes + 2, 1);
    ASSERT_TRUE(WaitFor([&] { return offered.size() == 2; }));
    EXPECT_EQ(offered, (std::vector<Bytes>{{4, 5}, {5, 6}}));
    EXPECT_EQ(counts, (std::vector<int>{2, 2}));
    EXPECT_EQ(port.InputCount(), 0);
    EXPECT_TRUE(WaitFor([&] { return !port.LedState(TComLedSignal::lsRx); }));
    port.Close();
    EXPECT_TRUE(port.Held().empty());
}

// A burst far larger than one read, from a writer that keeps the line full,
// while the handler at times leaves what it is offered for later.
TEST_F(ComPortTest, AFloodArrivesWholeAndInOrderWhenTheHandlerLeavesBytesAtTimes)
{
    // The extra 17 keeps the total from being a multiple of a power-of-two buffer size, so the
    // last piece is a partial one.
    Bytes burst(3 * 1024 * 1024 + 17);
    std::uint32_t state = 7;
    for (unsigned char &byte : burst) {
        // A fixed seed gives the same bytes on every run, and unsigned overflow simply wraps. The
        // top byte is taken because the low bits of such a generator repeat after a short period.
        // Lost or swapped blocks therefore show up in the comparison.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(state >> 24);
    }
    Bytes received;
    int calls = 0;
    port.OnRxChar = [&](int count) {
        if (++calls % 3 == 0)
            return; // left: offered again, with more, at the next arrival
        Bytes block(static_cast<size_t>(count));
        const int read = port.Read(block.data(), count);
        EXPECT_EQ(read, count) << "every byte offered is there";
        received.insert(received.end(), block.begin(), block.begin() + read);
    };
    port.Open();
    const int writer = ::open(pair.second().toLocal8Bit().constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    // A copy, because the writer thread reads burst while the wait below may append to sent.
    // Growing the shared vector could move its storage under the thread.
    Bytes sent = burst;
    std::atomic<bool> stop{false};
    std::thread flood([&burst, &stop, writer] {
        for (std::size_t done = 0; done < burst.size() && !stop;) {
            pollfd writable{writer, POLLOUT, 0};
            // The limit of 100 ms lets the thread look at stop regularly even when the line stays
            // full, so the join below cannot hang on it.
            if (::poll(&writable, 1, 100) <= 0)
                continue;
            const ssize_t n =
                ::write(writer, burst.data() + done, std::min<std::size_t>(65536, burst.size() - done));
            if (n > 0)
                done += static_cast<std::size_t>(n);
        }
    });
    // The last bytes may be among those left: the next arrival brings them.
    const bool all = QTest::qWaitFor(
        [&] {
            // True when everything sent has reached the port but the handler left the last part.
            // If 100 bytes were left, one more byte causes a new event that offers 101. The call
            // that left them was a multiple of three, so the next one reads.
            if (received.size() + port.InputCount() >= sent.size() && received.size() < sent.size()) {
                unsigned char nudge = 0;
                EXPECT_EQ(::write(writer, &nudge, 1), 1);
                sent.push_back(nudge);
            }
            return received.size() >= sent.size();
        },
        60000);
    stop = true;
    // Joined before the descriptor is closed and before the first ASSERT. The thread still uses
    // both writer and burst, and returning from the test with a joinable thread would end the
    // whole program.
    flood.join();
    ::close(writer);
    ASSERT_TRUE(all) << received.size() << " of " << sent.size();
    EXPECT_TRUE(received == sent) << "the bytes arrived changed or out of order";
    EXPECT_GT(calls, 3);
}

// The handler leaves a full buffer until the writer can put nothing more on
// the line; nothing new arrives after that, yet the bytes must still come.
TEST_F(ComPortTest, AFullBufferLeftUnreadIsOfferedAgainWhenNothingMoreCanArrive)
{
    // More than the port's buffer, the reader's ring and the kernel's queues hold.
    Bytes burst(8 * 1024 * 1024);
    std::iota(burst.begin(), burst.end(), static_cast<unsigned char>(0));
    Bytes received;
    // Atomic because the writer thread sets it while the test polls it. release needs no such
    // care, as the writer thread does not touch it.
    std::atomic<bool> stuck{false};
    bool release = false;
    port.OnRxChar = [&](int count) {
        if (!release)
            return;
        Bytes block(static_cast<size_t>(count));
        const int read = port.Read(block.data(), count);
        EXPECT_EQ(read, count) << "every byte offered is there";
        received.insert(received.end(), block.begin(), block.begin() + read);
    };
    port.Open();
    const int writer = ::open(pair.second().toLocal8Bit().constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    std::atomic<bool> stop{false};
    std::thread flood([&burst, &stop, &stuck, writer] {
        for (std::size_t done = 0; done < burst.size() && !stop;) {
            pollfd writable{writer, POLLOUT, 0};
            // No room for 300 ms means that the port, the reader and the kernel have all stopped
            // taking bytes. The thread keeps trying, so it carries on once the handler starts to
            // read.
            if (::poll(&writable, 1, 300) <= 0) {
                stuck = true; // every buffer on the way is full
                continue;
            }
            const ssize_t n =
                ::write(writer, burst.data() + done, std::min<std::size_t>(65536, burst.size() - done));
            if (n > 0)
                done += static_cast<std::size_t>(n);
        }
    });
    const bool filled = QTest::qWaitFor([&] { return stuck.load(); }, 30000);
    // Set only after the line has jammed. No new arrival can trigger an event then, so the port
    // has to offer its full buffer again by itself.
    release = true;
    // If the line never jammed, the second wait is skipped and the test fails on filled instead of
    // waiting another 30 seconds.
    const bool all = filled && QTest::qWaitFor([&] { return received.size() >= burst.size(); }, 30000);
    stop = true;
    flood.join();
    ::close(writer);
    ASSERT_TRUE(filled) << "the writer never had to wait";
    ASSERT_TRUE(all) << received.size() << " of " << burst.size();
    EXPECT_TRUE(received == burst);
}

TEST_F(ComPortTest, AnErrorInTheReceiveHandlerIsReportedAndReceivingGoesOn)
{
    peer.Open();
    port.Open();
    Bytes received;
    int calls = 0;
    port.OnRxChar = [&](int count) {
        Bytes block(static_cast<size_t>(count));
        // The byte is read before the throw, so it is not offered again, and the second event
        // brings only the new one.
        received.insert(received.end(), block.begin(), block.begin() + port.Read(block.data(), count));
        if (++calls == 1)
            throw AppError("handler failed");
    };
    const unsigned char bytes[2] = {1, 2};
    peer.Write(bytes, 1);
    ASSERT_TRUE(WaitFor([&] { return !log.errors.empty(); }));
    peer.Write(bytes + 1, 1);
    ASSERT_TRUE(WaitFor([&] { return received.size() == 2; }));
    // The exception's text reaches OnError unchanged and once; the second call, which does not
    // throw, adds nothing.
    EXPECT_EQ(log.errors, (std::vector<std::string>{"handler failed"}));
    EXPECT_TRUE(port.Connected());
}

TEST_F(ComPortTest, ClosingFromInsideTheReceiveHandlerIsSafe)
{
    peer.Open();
    port.Open();
    int calls = 0;
    port.OnRxChar = [&](int) {
        ++calls;
        port.Close(); // as the Close button pressed while the handler's box is open
    };
    const unsigned char byte = 1;
    peer.Write(&byte, 1);
    ASSERT_TRUE(WaitFor([&] { return !port.Connected(); }));
    EXPECT_EQ(calls, 1);

    Bytes received;
    // Replaces the handler that closes the port, so the reopened port can receive normally.
    CollectInto(port, received);
    port.Open();
    peer.Write(&byte, 1);
    ASSERT_TRUE(WaitFor([&] { return received.size() == 1; })) << "events run again after a reopen";
    // AfterOpen, BeforeClose and AfterClose from the first round, then the AfterOpen of the
    // reopen.
    EXPECT_EQ(log.events.size(), 4u);
}

TEST_F(ComPortTest, UnpluggedDeviceIsReportedOnceAndThePortClosesItself)
{
    int rxCalls = 0;
    port.OnRxChar = [&](int) { ++rxCalls; };
    // Takes the place of the handler set by attach, so it has to write the log entry itself.
    port.OnBeforeClose = [&] {
        log.note("BeforeClose", port);
        port.SetDTR(false); // as the window does; the line is gone, so nothing happens
    };
    port.Open();
    // Ends the pair while the port is open. The port has to notice on its own that the device is
    // gone, as nothing here calls Close.
    pair.stop();
    ASSERT_TRUE(WaitFor([&] { return !port.Connected(); }));
    LinePollWitness witness; // any further (wrong) event would come before its polls
    ASSERT_TRUE(witness.WaitForTwoPolls());
    const std::vector<std::string> expected{"AfterOpen connected LNK", "BeforeClose connected LNK",
                                            "AfterClose closed"};
    EXPECT_EQ(log.events, expected);
    // 5 is EIO, which ClassifyComErrno counts as DeviceGone. The list has a single entry, so
    // neither the close that follows nor the SetDTR call inside it may report a second error.
    EXPECT_EQ(log.errors, (std::vector<std::string>{"ReadFile function failed (win error code: 5)"}));
    EXPECT_EQ(rxCalls, 0);
    EXPECT_THROW(port.Open(), EComPort) << "stays closed until the device is back";
}

} // namespace
