// SPDX-License-Identifier: MIT
#include "serial/ComPort.h"
#include "serial/ComReconnect.h"
#include "serial/NetConnect.h"
#include "serial/TelnetCodec.h"
#include "support/FakeServer.h"
#include "support/LinePollWitness.h"
#include "support/Ser2net.h"
#include "support/WaitFor.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace Telnet;

// Lets several Telnet messages be sent, or be expected, as one unbroken run of bytes.
Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A port on a fake RFC 2217 server, collecting what it receives.
class NetPortTest : public testing::Test {
protected:
    void SetUp() override
    {
        port.OnError = [this](const std::string &text) { errors.push_back(text); };
        port.OnRxChar = [this](int count) {
            // The block is sized by the count announced and then cut to what Read returned, so no
            // filler zeros end up in received.
            Bytes block(static_cast<std::size_t>(count));
            block.resize(static_cast<std::size_t>(port.Read(block.data(), count)));
            received.insert(received.end(), block.begin(), block.end());
        };
    }
    // Opens on the server and waits until the connection is made.
    void openOn(const char *scheme)
    {
        port.SetPort(server.url(scheme));
        port.Open();
        // Both ends are waited for: the kernel can complete a connection before the server has
        // accepted it, and a test that sends from the server needs the accepted socket.
        ASSERT_TRUE(WaitFor([&] { return port.Connected() && server.connected(); }));
    }
    // The server agrees to everything as ser2net does.
    void agree()
    {
        // DO asks the port to use an option, WILL offers the server's own use of it; binary
        // therefore needs both verbs, one for each direction.
        server.send(join({TelnetVerb(DO, ComPortOption), TelnetVerb(DO, Binary), TelnetVerb(WILL, Binary)}));
    }

    FakeServer server;
    TComPort port;
    std::vector<std::string> errors;
    Bytes received;
};

TEST_F(NetPortTest, OpenReturnsAtOnceAndTheLineSettingsFollowTheServersAgreement)
{
    // These are set while the port is closed, so it has to hold them until the server agrees to
    // the option.
    port.SetBaudRate(TBaudRate::br115200);
    port.SetDataBits(TDataBits::dbSeven);
    port.SetParity(TParityBits::prEven);
    port.SetStopBits(TStopBits::sbTwoStopBits);
    QSignalSpy connecting(&port, &TComPort::ConnectingChanged);
    port.SetPort(server.url("rfc2217"));
    port.Open();
    // Nothing is connected yet: the lamps and Connected tell the truth.
    EXPECT_TRUE(port.Connecting());
    EXPECT_FALSE(port.Connected());
    EXPECT_FALSE(port.LedState(TComLedSignal::lsConn));
    ASSERT_TRUE(WaitFor([&] { return port.Connected() && server.connected(); }));
    EXPECT_FALSE(port.Connecting());
    EXPECT_TRUE(port.LedState(TComLedSignal::lsConn));
    // One signal for the start of connecting and one for its end.
    ASSERT_EQ(connecting.count(), 2);

    const Bytes opening = TelnetOptions().Start();
    ASSERT_TRUE(server.waitForReceived(opening));
    // No settings before the server agrees to the option.
    const Bytes requests = ComPortLineRequests(
        {115200, TDataBits::dbSeven, TStopBits::sbTwoStopBits, TParityBits::prEven, ComFlowFlags{}});
    // One more pump gives a request sent too early the chance to show; the bytes must still be the
    // opening alone.
    server.pump();
    EXPECT_EQ(server.received, opening);

    agree();
    // Agreement releases the line settings first, then DTR and RTS, both low, and the modem mask
    // last. Other tests use that last message as the sign that the setup is through.
    ASSERT_TRUE(server.waitForReceived(
        join({requests, ComPortLineLevel(true, false), ComPortLineLevel(false, false), ComPortModemMask()})));
    ASSERT_NE(port.ServerLine(), nullptr);

    // A change goes out at once; the server's answers and modem states are used when they come.
    port.SetBaudRate(TBaudRate::br9600);
    // Command 1 carries the rate in four bytes, highest first: 0x2580 is 9600.
    ASSERT_TRUE(server.waitForReceived(TelnetSubnegotiation(ComPortOption, Bytes{1, 0, 0, 0x25, 0x80})));
    port.SetDTR(true);
    ASSERT_TRUE(server.waitForReceived(ComPortLineLevel(true, true)));
    QSignalSpy lamps(&port, &TComPort::LedChanged);
    // A server's answer has the number of the request plus 100, so 102 reports the data size, here
    // 7. In the modem state 107, 0x10 is CTS and 0x80 is carrier detect; the bit for DSR is left
    // out, and its lamp must stay dark.
    server.send(join({TelnetSubnegotiation(ComPortOption, Bytes{102, 7}),
                      TelnetSubnegotiation(ComPortOption, Bytes{107, 0x10 | 0x80})}));
    ASSERT_TRUE(WaitFor([&] { return port.LedState(TComLedSignal::lsCTS); }));
    EXPECT_TRUE(port.LedState(TComLedSignal::lsRLSD));
    EXPECT_FALSE(port.LedState(TComLedSignal::lsDSR));
    EXPECT_EQ(port.ServerLine()->DataSize, 7);
    EXPECT_TRUE(port.NetNote().isEmpty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(NetPortTest, EveryByteValueAndCrNulCrossBothWaysAsTheOptionsSay)
{
    Bytes data;
    for (int value = 0; value < 256; ++value)
        data.push_back(static_cast<std::uint8_t>(value));
    // These are the sequences Telnet treats specially: CR with NUL or line feed after it, and IAC,
    // which must be doubled on the wire. A lone CR comes last, so a decoder that holds a CR back
    // until the next byte is tested as well.
    data.insert(data.end(), {CR, NUL, CR, '\n', IAC, IAC, CR});
    const struct {
        const char *name;
        bool binary; // the server agrees to binary both ways
    } cases[] = {{"binary", true}, {"not binary", false}};
    // Both cases run on the same port and server, which is why each ends by closing, dropping the
    // client and emptying both buffers.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        openOn("rfc2217");
        if (c.binary)
            agree();
        else
            server.send(
                join({TelnetVerb(DONT, Binary), TelnetVerb(WONT, Binary), TelnetVerb(DO, ComPortOption)}));
        ASSERT_TRUE(server.waitForReceived(ComPortModemMask())); // the answers were taken
        // The negotiation is over by now; clearing it away lets the comparison below cover the
        // data alone.
        server.received.clear();

        ASSERT_EQ(port.Write(data.data(), static_cast<int>(data.size())), static_cast<int>(data.size()));
        Bytes wire;
        // The expected bytes depend on the option: IAC is doubled either way, while the treatment
        // of CR differs between binary and not.
        TelnetEncode(data, c.binary, wire);
        ASSERT_TRUE(server.waitForReceived(wire));
        // The wait above shows that the data came; equality shows that nothing else came with it.
        EXPECT_EQ(server.received, wire);

        // The same encoded bytes go back, so decoding has to restore the data exactly, with no
        // padding left in it.
        server.send(wire);
        ASSERT_TRUE(WaitFor([&] { return received.size() >= data.size(); }));
        EXPECT_EQ(received, data);

        port.Close();
        server.dropClient();
        received.clear();
        server.received.clear();
    }
}

TEST_F(NetPortTest, ARefusingServerIsUsedForDataWithANote)
{
    QSignalSpy notes(&port, &TComPort::NetNoteChanged);
    openOn("rfc2217");
    // Only the port control option is refused; binary is agreed, so the line still carries every
    // byte value.
    server.send(join({TelnetVerb(DONT, ComPortOption), TelnetVerb(DO, Binary), TelnetVerb(WILL, Binary)}));
    ASSERT_TRUE(WaitFor([&] { return !port.NetNote().isEmpty(); }));
    EXPECT_EQ(port.NetNote(), QString::fromLatin1(ComPortRefusedNote));
    // After the refusal this change must put nothing on the wire.
    port.SetBaudRate(TBaudRate::br57600);
    const Bytes hello = {'h', 'i', 0xFF};
    port.Write(hello.data(), 3);
    // The data was written after the rate change, and TCP keeps the order, so once it is here a
    // rate request would be here too.
    ASSERT_TRUE(server.waitForReceived({'h', 'i', IAC, IAC}));
    // The start of a rate request is enough to search for, whatever the rate that would follow.
    const Bytes baudRequest = {IAC, SB, ComPortOption, 1};
    EXPECT_EQ(
        std::search(server.received.begin(), server.received.end(), baudRequest.begin(), baudRequest.end()),
        server.received.end());
    port.Close();
    EXPECT_TRUE(port.NetNote().isEmpty());
    // One change sets the note and the other, at Close, clears it.
    EXPECT_EQ(notes.count(), 2);
}

std::size_t occurrences(const Bytes &haystack, const Bytes &needle)
{
    std::size_t found = 0;
    // The search goes on one byte past the start of each match, so overlapping matches are counted
    // too.
    for (auto at = haystack.begin();
         (at = std::search(at, haystack.end(), needle.begin(), needle.end())) != haystack.end(); ++at)
        ++found;
    return found;
}

TEST_F(NetPortTest, AServerRepeatingARequestIsAnsweredOnce)
{
    openOn("rfc2217");
    agree();
    // Bursts of WILL ECHO with data between them, so that they reach
    // several line polls.
    Bytes burst(30'000, 0);
    for (int time = 0; time < 5000; ++time)
        burst.insert(burst.end(), {IAC, WILL, 1});
    for (int time = 0; time < 20; ++time)
        server.send(burst);
    // A last request of another kind: once it is answered, so is every one before it.
    server.send(TelnetVerb(DO, 24));
    ASSERT_TRUE(server.waitForReceived(TelnetVerb(WONT, 24)));
    EXPECT_EQ(occurrences(server.received, TelnetVerb(DONT, 1)), 1u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(NetPortTest, AnOverlongSubnegotiationIsDroppedWithOneNoteAndTheDataAfterItShows)
{
    // The limit counts the bytes after the option number. In the first run, 101 and most - 1 of
    // the 'd's fill it, so of most + 1000 the last 1001 come out as data. The second has no
    // command byte: most of its 'e's, exactly the limit, are swallowed and 10 come out.
    constexpr std::size_t most = TelnetReceiver::MaxSubnegotiation;
    QSignalSpy notes(&port, &TComPort::NetNoteChanged);
    openOn("rfc2217");
    agree();
    // A server that never ends its subnegotiation, twice.
    server.send(join({{'a', IAC, SB, ComPortOption, 101},
                      Bytes(most + 1000, 'd'),
                      {IAC, SB, ComPortOption},
                      Bytes(most + 10, 'e'),
                      {'z'}}));
    ASSERT_TRUE(WaitFor([&] { return !received.empty() && received.back() == 'z'; }));
    EXPECT_EQ(received, join({{'a'}, Bytes(1001, 'd'), Bytes(10, 'e'), {'z'}}));
    ASSERT_TRUE(WaitFor([&] { return !port.NetNote().isEmpty(); }));
    EXPECT_EQ(port.NetNote(), QString::fromLatin1(ComPortOverlongNote));
    // A short one after them is taken as ever.
    server.send(TelnetSubnegotiation(ComPortOption, Bytes{107, 0x10}));
    ASSERT_TRUE(WaitFor([&] { return port.LedState(TComLedSignal::lsCTS); }));
    // Two were dropped but the note was already showing, so it changed only once.
    EXPECT_EQ(notes.count(), 1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(NetPortTest, AServerThatStopsReadingIsToldOnceAsAWriteTimeOut)
{
    server.shrinkReceiving();
    openOn("rfc2217");
    agree();
    ASSERT_TRUE(server.waitForReceived(ComPortModemMask()));
    // From here the server reads nothing and offers and takes back BINARY,
    // each time a change the port answers.
    Bytes storm;
    // Unlike the repeated request in the test above, each verb here reverses the one before it and
    // so calls for an answer. The server reads none of them, so they pile up until the port can
    // write no more.
    for (int time = 0; time < 20'000; ++time)
        storm.insert(storm.end(), {IAC, WILL, Binary, IAC, WONT, Binary});
    // Sent as the port takes it, so that this thread keeps running the port's events.
    std::size_t at = 0;
    const auto storming = [&] {
        // A send may take only part of the storm, even half a command. The next one goes on from
        // that byte, and the remainder wraps to the start only at the end, so the stream stays
        // well formed.
        at = (at + server.sendSome(storm.data() + at, storm.size() - at)) % storm.size();
        return !errors.empty();
    };
    ASSERT_TRUE(WaitFor(storming, 120000));
    const std::string where = "127.0.0.1:" + std::to_string(server.port());
    ASSERT_EQ(errors.size(), 1u);
    // 110 is ETIMEDOUT on Linux.
    EXPECT_EQ(errors[0], std::string(ComErrorText::Write) + " (win error code: 110)\n" + where + ": "
                             + NetErrorText::StoppedReading);
    // A stall is an error but not a loss: the port stays open.
    EXPECT_TRUE(port.Connected());
    // Told once while the stall lasts.
    for (int more = 0; more < 1000; ++more)
        storming();
    // Two more line polls must pass before the count is checked again, so that a second report
    // would have had its chance to come.
    LinePollWitness witness;
    ASSERT_TRUE(witness.WaitForTwoPolls());
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(NetPortTest, RawTcpCarriesTheBytesAlone)
{
    openOn("tcp");
    Bytes data;
    // Counting down puts 255 before 254 and 253, which Telnet would read as commands. On a raw
    // line they must be neither doubled nor taken out.
    for (int value = 255; value >= 0; --value)
        data.push_back(static_cast<std::uint8_t>(value));
    port.Write(data.data(), static_cast<int>(data.size()));
    ASSERT_TRUE(server.waitForReceived(data));
    EXPECT_EQ(server.received, data);
    server.send(data);
    ASSERT_TRUE(WaitFor([&] { return received.size() >= data.size(); }));
    EXPECT_EQ(received, data);
    // Without Telnet there is no server line to report on.
    EXPECT_EQ(port.ServerLine(), nullptr);
}

// A listener whose queue is full: the kernel drops further connection
// requests, so a client waits for an answer that never comes.
class FullListener {
public:
    FullListener()
    {
        // The address is bound with port 0, so the kernel picks a free one. It is known only after
        // getsockname, which also puts it in the address that the fillers connect to.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(listener_, 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size);
        port_ = ntohs(address.sin_port);
        for (int &filler : fillers_) {
            // Non-blocking, because the attempts that find the queue full get no answer and would
            // hold up the constructor.
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
        }
    }
    ~FullListener()
    {
        // The fillers stay open until here and are never accepted; closing them sooner could make
        // room in the queue.
        for (const int fd : fillers_)
            ::close(fd);
        ::close(listener_);
    }
    std::uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    int fillers_[4] = {};
    std::uint16_t port_ = 0;
};

TEST_F(NetPortTest, AFailedConnectionNamesTheHostAndTheReason)
{
    // Lives through the whole table, since its queue must still be full when the second case
    // connects.
    FullListener silent;
    const struct {
        std::string where;
        const char *reason;
    } cases[] = {
        {"127.0.0.1:" + std::to_string(FreeTcpPort()), NetErrorText::Refused},
        {"127.0.0.1:" + std::to_string(silent.port()), NetErrorText::TimedOut},
        {"lab-pi.invalid:3001", NetErrorText::NameNotFound},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        errors.clear();
        port.SetPort(QString::fromStdString("rfc2217://" + c.where));
        port.Open();
        EXPECT_TRUE(port.Connecting());
        // A lookup may take the resolver's own time-outs.
        ASSERT_TRUE(WaitFor([&] { return !errors.empty(); }, 60000));
        EXPECT_FALSE(port.Connecting());
        EXPECT_FALSE(port.Connected());
        ASSERT_EQ(errors.size(), 1u);
        // The message has more text around this part, so it is searched for and not compared
        // whole.
        EXPECT_NE(errors[0].find(c.where + ": " + c.reason), std::string::npos) << errors[0];
    }

    // A malformed name fails at once, through the usual exception.
    port.SetPort(QStringLiteral("rfc2217://lab-pi"));
    EXPECT_THROW(port.Open(), EComPort);
    EXPECT_FALSE(port.Connecting());
}

TEST(NetFailureReasonTest, ErrnoValuesNameTheirReason)
{
    const struct {
        int code;
        // The EAI codes are getaddrinfo's own numbers, not errno values, so the flag says which of
        // the two sets a code belongs to.
        bool resolver;
        const char *reason;
    } cases[] = {
        {ECONNREFUSED, false, NetErrorText::Refused},     {ETIMEDOUT, false, NetErrorText::TimedOut},
        {EHOSTUNREACH, false, NetErrorText::Unreachable}, {ENETUNREACH, false, NetErrorText::Unreachable},
        {EAI_NONAME, true, NetErrorText::NameNotFound},   {EAI_AGAIN, true, NetErrorText::NameNotFound},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NetFailureReason(c.code, c.resolver), c.reason) << c.code;
}

TEST_F(NetPortTest, ADroppedConnectionNamesTheServerAndTheReason)
{
    const struct {
        const char *name;
        // A pointer to the member function that breaks the connection, so that both ways share one
        // body.
        void (FakeServer::*drop)();
    } cases[] = {{"the server ends the connection", &FakeServer::dropClient},
                 {"the server resets it", &FakeServer::resetClient}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        openOn("rfc2217");
        (server.*c.drop)();
        ASSERT_TRUE(WaitFor([&] { return !errors.empty(); }));
        EXPECT_FALSE(port.Connected());
        ASSERT_EQ(errors.size(), 1u);
        // 104 is ECONNRESET on Linux. An orderly end gives the same code and text as a reset. With
        // no OnLost handler set, the loss is told through OnError.
        EXPECT_EQ(errors[0], std::string(ComErrorText::Read) + " (win error code: 104)\n"
                                 + NetErrorText::ResetBy + "127.0.0.1:" + std::to_string(server.port()));
    }
}

TEST(NetLossReasonTest, TheLineNamesTheServerAndWhatHappened)
{
    const struct {
        // No socket is needed: the code and the server's name alone make the line, and a broken
        // pipe reads as closed where a reset reads as reset.
        int code;
        const char *line;
    } cases[] = {
        {ECONNRESET, "connection reset by lab-pi:3001"},
        {EPIPE, "connection closed by lab-pi:3001"},
        {ETIMEDOUT, "lab-pi:3001: no answer (timed out)"},
        {EHOSTUNREACH, "lab-pi:3001: host unreachable"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NetLossReason(c.code, "lab-pi:3001"), c.line) << c.code;
}

TEST_F(NetPortTest, CloseWhileConnectingGivesUpAndAnotherOpenConnects)
{
    std::vector<std::string> events;
    // Counts completed openings; the attempt given up below must not add one.
    port.OnAfterOpen = [&] { events.push_back("AfterOpen"); };
    QSignalSpy connecting(&port, &TComPort::ConnectingChanged);
    port.SetPort(server.url("tcp"));
    port.Open();
    // Close has to meet an attempt still under way, or the test would only show an ordinary close.
    ASSERT_TRUE(port.Connecting());
    port.Close();
    EXPECT_FALSE(port.Connecting());
    ASSERT_EQ(connecting.count(), 2);
    EXPECT_EQ(connecting[1][0].toBool(), false);

    port.Open();
    ASSERT_TRUE(WaitFor([&] { return port.Connected(); }));
    EXPECT_EQ(events, std::vector<std::string>{"AfterOpen"});
    EXPECT_TRUE(errors.empty());
}

TEST_F(NetPortTest, ADroppedConnectionIsALossAndReconnectBringsItBackWithItsSettings)
{
    ComReconnect reconnect(port);
    std::vector<std::string> losses;
    // With this handler set the loss comes here and not to OnError, and waiting for the server
    // starts from inside it.
    port.OnLost = [&](const std::string &text) {
        losses.push_back(text);
        reconnect.Wait();
    };
    port.SetBaudRate(TBaudRate::br57600);
    openOn("rfc2217");
    agree();
    port.SetDTR(true);
    // 0xE100 is 57600, highest byte first.
    const Bytes rate = TelnetSubnegotiation(ComPortOption, Bytes{1, 0, 0, 0xE1, 0x00});
    ASSERT_TRUE(server.waitForReceived(rate));

    // Listening stops before the client is dropped; otherwise the port could be connected again
    // before the waiting state was seen.
    server.stopListening();
    server.dropClient();
    ASSERT_TRUE(WaitFor([&] { return reconnect.Waiting(); }));
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(losses.size(), 1u);
    EXPECT_TRUE(errors.empty()); // the failed attempts meanwhile say nothing

    // Emptied so that the rate found below can only have come over the new connection.
    server.received.clear();
    server.listen();
    ASSERT_TRUE(WaitFor([&] { return port.Connected() && !reconnect.Waiting() && server.connected(); }));
    // Agreements do not outlive a connection: the new one negotiates afresh, and the settings wait
    // for it again.
    agree();
    ASSERT_TRUE(server.waitForReceived(rate));
    // DTR was raised before the loss, so it must be raised again without another SetDTR.
    ASSERT_TRUE(server.waitForReceived(ComPortLineLevel(true, true)));
    EXPECT_TRUE(port.DTR());
    EXPECT_TRUE(errors.empty());
}

} // namespace
