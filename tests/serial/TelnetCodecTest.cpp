// SPDX-License-Identifier: MIT
#include "serial/NetAddress.h"
#include "serial/TelnetCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace Telnet;

TEST(NetAddressTest, NetworkNamesAreTakenApartAndMalformedOnesSaySo)
{
    const struct {
        const char *name;
        NetScheme scheme;
        const char *host;
        std::uint16_t port;
        bool malformed;
    } cases[] = {
        {"/dev/ttyUSB0", NetScheme::None, "", 0, false},
        {"/dev/serial/by-id/usb-FTDI_x:1.0-port0", NetScheme::None, "", 0, false},
        {"rfc2217://lab-pi:3001", NetScheme::Rfc2217, "lab-pi", 3001, false},
        {"RFC2217://10.0.0.7:2000/", NetScheme::Rfc2217, "10.0.0.7", 2000, false},
        {"tcp://127.0.0.1:65535", NetScheme::Tcp, "127.0.0.1", 65535, false},
        {"rfc2217://[::1]:3001", NetScheme::Rfc2217, "::1", 3001, false},
        {"tcp://[fe80::1%eth0]:23", NetScheme::Tcp, "fe80::1%eth0", 23, false},
        {"rfc2217://lab-pi", NetScheme::Rfc2217, "", 0, true},
        {"rfc2217://:3001", NetScheme::Rfc2217, "", 0, true},
        {"tcp://host:0", NetScheme::Tcp, "", 0, true},
        {"tcp://host:65536", NetScheme::Tcp, "", 0, true},
        {"tcp://host:port", NetScheme::Tcp, "", 0, true},
        {"tcp://::1:23", NetScheme::Tcp, "", 0, true},
        {"tcp://[::1:23", NetScheme::Tcp, "", 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const NetAddress address = ParseNetAddress(QString::fromLatin1(c.name));
        EXPECT_EQ(address.Scheme, c.scheme);
        // A malformed address still counts as a network port, so it is not taken for a device
        // path; only the error tells that it cannot be used.
        EXPECT_EQ(IsNetPort(QString::fromLatin1(c.name)), c.scheme != NetScheme::None);
        EXPECT_EQ(address.Host, c.host);
        EXPECT_EQ(address.Port, c.port);
        EXPECT_EQ(address.Error.empty(), !c.malformed);
    }
    // Host is kept without brackets, so Where has to put them back around "::1" before adding the
    // port.
    EXPECT_EQ(ParseNetAddress(QStringLiteral("rfc2217://[::1]:3001")).Where(), "[::1]:3001");
}

// Decodes a server's bytes whole, and again one byte per call: a sequence
// cut anywhere must give the same result.
struct Decoded {
    Bytes data;
    // In order of arrival. Where a command stood between the data bytes is not recorded.
    std::vector<TelnetCommand> commands;
};
Decoded decode(const Bytes &wire, bool byteByByte)
{
    // One receiver serves the whole wire, because it carries an unfinished sequence from one call
    // to the next; a new one per byte would lose it.
    TelnetReceiver receiver;
    Decoded out;
    if (!byteByByte) {
        Bytes bytes = wire;
        // Decode works in place: it moves the data bytes to the front of the buffer and returns
        // their count. From 1, IAC, IAC, 2 it leaves 1, 0xFF, 2 and returns 3, and the resize cuts
        // off the rest. The copy is needed because wire is const.
        bytes.resize(receiver.Decode(bytes.data(), bytes.size(), out.commands));
        out.data = bytes;
        return out;
    }
    for (std::uint8_t byte : wire) {
        // One byte in gives at most one data byte out, and none while it belongs to a command. A
        // CR is therefore passed on at once, and it is the NUL after it that is dropped later.
        if (receiver.Decode(&byte, 1, out.commands) == 1)
            out.data.push_back(byte);
    }
    return out;
}

TEST(TelnetReceiverTest, DataAndCommandsAreSeparatedWhereverTheStreamIsCut)
{
    // The commands hold the verb, the option and the unescaped payload: the IAC IAC inside the
    // subnegotiation arrives as a single 0xFF. WILL Binary from the server switches the receiver
    // to binary from the next byte on, and WONT Binary switches it back, so the same CR NUL gives
    // two bytes before the WONT and one after it.
    const struct {
        const char *name;
        Bytes wire;
        Bytes data;
        std::vector<TelnetCommand> commands;
    } cases[] = {
        {"plain data", {'a', 0, 'b'}, {'a', 0, 'b'}, {}},
        {"doubled IAC is one 0xFF", {1, IAC, IAC, 2, IAC, IAC}, {1, 0xFF, 2, 0xFF}, {}},
        {"verbs", {IAC, WILL, 3, 'x', IAC, DONT, 1}, {'x'}, {{WILL, 3, {}}, {DONT, 1, {}}}},
        {"subnegotiation with an escaped 0xFF",
         {'a', IAC, SB, ComPortOption, 101, 0, 0, IAC, IAC, 0, IAC, SE, 'b'},
         {'a', 'b'},
         {{SB, ComPortOption, {101, 0, 0, 0xFF, 0}}}},
        {"NOP and GA carry nothing", {IAC, 241, 'a', IAC, 249}, {'a'}, {}},
        {"CR NUL is CR before binary",
         {'a', CR, NUL, 'b', CR, '\n', CR, 'c'},
         {'a', CR, 'b', CR, '\n', CR, 'c'},
         {}},
        {"CR NUL is data in binary",
         {IAC, WILL, Binary, CR, NUL, CR, CR, NUL},
         {CR, NUL, CR, CR, NUL},
         {{WILL, Binary, {}}}},
        {"binary ended: CR NUL is CR again",
         {IAC, WILL, Binary, CR, NUL, IAC, WONT, Binary, CR, NUL},
         {CR, NUL, CR},
         {{WILL, Binary, {}}, {WONT, Binary, {}}}},
    };
    for (const auto &c : cases) {
        for (const bool byteByByte : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", byte by byte" : ", whole"));
            const Decoded decoded = decode(c.wire, byteByByte);
            EXPECT_EQ(decoded.data, c.data);
            EXPECT_EQ(decoded.commands, c.commands);
        }
    }
}

Bytes repeated(std::uint8_t byte, std::size_t count)
{
    // The parentheses matter: they ask for count copies of byte, while braces would mean a list of
    // two elements.
    return Bytes(count, byte);
}
// Puts the parts one after another, so the tables below can mix literal bytes with runs whose
// length depends on the limit.
Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(TelnetReceiverTest, AnOverlongSubnegotiationIsDroppedAndTheBytesAfterItAreData)
{
    constexpr std::size_t most = TelnetReceiver::MaxSubnegotiation;
    const Bytes header = {IAC, SB, ComPortOption};
    // Decodes to exactly the limit: 101, then most - 2 times 'k', then one 0xFF from the IAC pair,
    // so 1 + (most - 2) + 1 = most. The escaped pair counts once, and the option byte in the
    // header does not count.
    const Bytes longest = join({{101}, repeated('k', most - 2), {IAC, IAC}});
    // The numbers follow from the limit. In the second case 101 and most - 1 of the 'd' bytes fill
    // it, so of most + 44 there are 45 left as data. In the third the first 'r' is taken as the
    // option and the other most fill the payload, so 'y' is the first byte past it; the late IAC
    // SE then closes nothing and vanishes. In the last case each run of most + 1 leaves one byte
    // over.
    const struct {
        const char *name;
        Bytes wire;
        Bytes data;
        std::vector<TelnetCommand> commands;
        // How many subnegotiations were given up, not how many bytes were lost.
        std::size_t overlong;
    } cases[] = {
        {"the longest that is kept still arrives",
         join({header, longest, {IAC, SE, 'a'}}),
         {'a'},
         {{SB, ComPortOption, join({{101}, repeated('k', most - 2), {IAC}})}},
         0},
        {"a server that never ends it: what follows the first bytes is data",
         join({{'a'}, header, {101}, repeated('d', most + 44)}),
         join({{'a'}, repeated('d', 45)}),
         {},
         1},
        {"a raw port's stray FF FA, then a late IAC SE and more data",
         join({{'x', IAC, SB}, repeated('r', most + 1), {'y', CR, NUL, IAC, SE, 'z'}}),
         {'x', 'y', CR, 'z'},
         {},
         1},
        {"an escaped 0xFF past the limit is data too",
         join({header, longest, {IAC, IAC, 'b', IAC, WILL, Binary}}),
         {0xFF, 'b'},
         {{WILL, Binary, {}}},
         1},
        {"each one is dropped, and a short one after them arrives",
         join({header, repeated('1', most + 1), header, repeated('2', most + 1),
               TelnetSubnegotiation(ComPortOption, Bytes{107, 0x30})}),
         {'1', '2'},
         {{SB, ComPortOption, {107, 0x30}}},
         2},
    };
    for (const auto &c : cases) {
        for (const bool byteByByte : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", byte by byte" : ", whole"));
            TelnetReceiver receiver;
            Bytes data;
            std::vector<TelnetCommand> commands;
            // The whole wire is one step, so a single loop serves both ways of cutting the stream.
            std::size_t step = byteByByte ? 1 : c.wire.size();
            for (std::size_t at = 0; at < c.wire.size(); at += step) {
                // A copy of the next stretch, since Decode overwrites its buffer; the min keeps
                // the last one inside the wire.
                Bytes piece(c.wire.begin() + static_cast<std::ptrdiff_t>(at),
                            c.wire.begin() + static_cast<std::ptrdiff_t>(std::min(at + step, c.wire.size())));
                piece.resize(receiver.Decode(piece.data(), piece.size(), commands));
                data.insert(data.end(), piece.begin(), piece.end());
                // Checked after every call, because a receiver that held too much for a while
                // would look the same at the end.
                ASSERT_LE(receiver.Held(), most);
            }
            EXPECT_EQ(data, c.data);
            EXPECT_EQ(commands, c.commands);
            EXPECT_EQ(receiver.Overlong(), c.overlong);
        }
    }
}

TEST(TelnetReceiverTest, AnEndlessSubnegotiationHoldsNoMoreThanItsLimit)
{
    // Megabytes after an IAC SB that never ends, as a hostile server sends them.
    TelnetReceiver receiver;
    std::vector<TelnetCommand> commands;
    // The 101 is the first payload byte and already takes up one place of the limit, which is
    // where the - 1 in the count below comes from.
    Bytes opening = {IAC, SB, ComPortOption, 101};
    receiver.Decode(opening.data(), opening.size(), commands);
    constexpr std::size_t chunk = 64 * 1024;
    constexpr int chunks = 256; // 16 MiB
    std::size_t shown = 0;
    std::size_t mostHeld = 0;
    for (int round = 0; round < chunks; ++round) {
        // Filled anew each round, because Decode has written over the previous buffer.
        Bytes bytes(chunk, 'd');
        shown += receiver.Decode(bytes.data(), bytes.size(), commands);
        mostHeld = std::max(mostHeld, receiver.Held());
    }
    EXPECT_LE(mostHeld, TelnetReceiver::MaxSubnegotiation);
    // 65536 * 256 = 16777216 bytes went in. The first MaxSubnegotiation - 1 of them filled the
    // payload and were dropped with it; all the others came out as data.
    EXPECT_EQ(shown, chunk * chunks - (TelnetReceiver::MaxSubnegotiation - 1));
    EXPECT_TRUE(commands.empty());
    // After giving up, the receiver is back to plain data, so the flood counts once and not once
    // per chunk.
    EXPECT_EQ(receiver.Overlong(), 1u);
}

TEST(TelnetEncodeTest, EveryByteValueCrossesAnEncoderAndAReceiverUnchanged)
{
    Bytes all;
    for (int value = 0; value < 256; ++value)
        all.push_back(static_cast<std::uint8_t>(value));
    // Puts a CR before each byte that could change its meaning: NUL, LF, IAC, another CR, and the
    // end of the data.
    const Bytes tricky = {CR, NUL, CR, '\n', CR, IAC, CR, CR, IAC, IAC, CR};
    for (const bool binary : {false, true}) {
        for (const Bytes &data : {all, tricky}) {
            SCOPED_TRACE(binary ? "binary" : "not binary");
            Bytes wire;
            // The encoder learns the mode from its argument, but the receiver only from the wire.
            // The two must agree, or the NUL after a CR would be dropped or kept wrongly. The
            // command itself adds nothing to the decoded data.
            if (binary)
                wire = {IAC, WILL, Binary}; // what puts the receiver in binary mode
            // Appends to wire, so the command put there stays in front; the exact checks further
            // down clear wire between calls for the same reason.
            TelnetEncode(data, binary, wire);
            EXPECT_EQ(decode(wire, false).data, data);
            EXPECT_EQ(decode(wire, true).data, data);
        }
    }
    Bytes wire;
    TelnetEncode(Bytes{CR, 'a', IAC, CR, '\n'}, false, wire);
    // Outside binary mode each CR gets a NUL behind it, even before a line feed, and each IAC is
    // doubled: 5 bytes become 8. A CR NUL in the data would go out as CR NUL NUL, of which the
    // receiver drops one NUL.
    EXPECT_EQ(wire, (Bytes{CR, NUL, 'a', IAC, IAC, CR, NUL, '\n'}));
    wire.clear();
    TelnetEncode(Bytes{CR, 'a', IAC, CR, NUL}, true, wire);
    // In binary mode only IAC is doubled, so 5 bytes become 6 and the CR NUL goes out as it is.
    EXPECT_EQ(wire, (Bytes{CR, 'a', IAC, IAC, CR, NUL}));
}

// Joins the commands in the order listed, which is their order on the wire; an empty list stands
// for no answer.
Bytes verbs(std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> list)
{
    Bytes out;
    for (const auto &[verb, option] : list)
        for (const std::uint8_t byte : TelnetVerb(verb, option))
            out.push_back(byte);
    return out;
}

TEST(TelnetOptionsTest, AServerAgreeingAsSer2netDoesGetsOnlyTheAnswersItNeeds)
{
    TelnetOptions options;
    // The COM port option is offered with WILL but not asked for with DO, so the server's DO alone
    // settles it.
    EXPECT_EQ(options.Start(), verbs({{WILL, Binary},
                                      {WILL, SuppressGoAhead},
                                      {WILL, ComPortOption},
                                      {DO, Binary},
                                      {DO, SuppressGoAhead}}));
    // ser2net's own opening, as it sends it: every request of ours is
    // answered by it, ECHO is refused, and nothing is asked twice.
    const struct {
        std::uint8_t verb, option;
        Bytes answer;
    } steps[] = {
        {WILL, SuppressGoAhead, {}},
        {DO, SuppressGoAhead, {}},
        {WILL, 1, verbs({{DONT, 1}})},
        {DONT, 1, {}},
        {DO, Binary, {}},
        {WILL, Binary, {}},
        {DO, ComPortOption, {}},
        {DO, 24, verbs({{WONT, 24}})},
        {WILL, Binary, {}},
    };
    // One TelnetOptions object goes through all the steps, so their order matters: each answer
    // depends on what was agreed before. The last WILL Binary gets none because the same offer was
    // accepted three steps earlier.
    for (const auto &step : steps) {
        SCOPED_TRACE(std::to_string(step.verb) + " " + std::to_string(step.option));
        EXPECT_EQ(options.Answer(step.verb, step.option), step.answer);
    }
    EXPECT_TRUE(options.ComPortAgreed());
    EXPECT_TRUE(options.ClientBinary());
    EXPECT_FALSE(options.ComPortRefused());

    // Taken back later: acknowledged once, and the port knows.
    EXPECT_EQ(options.Answer(DONT, ComPortOption), verbs({{WONT, ComPortOption}}));
    // The option is already off, so the repeat changes nothing and is not answered.
    EXPECT_EQ(options.Answer(DONT, ComPortOption), Bytes{});
    EXPECT_TRUE(options.ComPortRefused());
    EXPECT_FALSE(options.ComPortAgreed());
}

TEST(TelnetOptionsTest, ARefusingServerIsNotAskedAgainAndNoLoopStarts)
{
    TelnetOptions options;
    options.Start();
    // Each of these refuses one of the five requests that Start made. A refusal is taken silently:
    // answering it could draw another answer, and the two sides would go on forever.
    for (const auto &[verb, option] :
         {std::pair{DONT, Binary}, std::pair{DONT, SuppressGoAhead}, std::pair{DONT, ComPortOption},
          std::pair{WONT, Binary}, std::pair{WONT, SuppressGoAhead}})
        EXPECT_EQ(options.Answer(verb, option), Bytes{}) << int(verb) << " " << int(option);
    EXPECT_TRUE(options.ComPortRefused());
    EXPECT_FALSE(options.ClientBinary());
}

TEST(TelnetOptionsTest, ARequestRepeatedIsAnsweredOncePerChange)
{
    // Answers go with changes of state, not with requests. In the fourth case the first WILL 1
    // draws DONT 1, the WONT 1 is taken silently but ends the offer, and the next WILL 1 is new
    // and draws a second DONT 1: 3000 requests, two answers. In the fifth the first DO Binary only
    // confirms our own WILL and draws nothing.
    const struct {
        const char *name;
        std::vector<std::pair<std::uint8_t, std::uint8_t>> requests; // each sent 1000 times in a row
        Bytes answers;                                               // all that goes back
    } cases[] = {
        {"a server offering ECHO over and over", {{WILL, 1}}, verbs({{DONT, 1}})},
        {"a server asking for TERMINAL-TYPE over and over", {{DO, 24}}, verbs({{WONT, 24}})},
        {"an agreed option asked again", {{WILL, Binary}, {DO, ComPortOption}}, verbs({})},
        {"offered, taken back, offered again",
         {{WILL, 1}, {WONT, 1}, {WILL, 1}},
         verbs({{DONT, 1}, {DONT, 1}})},
        {"agreed, refused, agreed again",
         {{DO, Binary}, {DONT, Binary}, {DO, Binary}},
         verbs({{WONT, Binary}, {WILL, Binary}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TelnetOptions options;
        // Without this, a DO Binary would be a new request instead of the reply to our own offer,
        // and the expected answers would not hold.
        options.Start();
        Bytes answers;
        for (const auto &[verb, option] : c.requests) {
            for (int time = 0; time < 1000; ++time) {
                const Bytes answer = options.Answer(verb, option);
                answers.insert(answers.end(), answer.begin(), answer.end());
            }
        }
        EXPECT_EQ(answers, c.answers);
    }
}

TEST(ComPortRequestTest, LineSettingsBecomeTheOptionsSubnegotiations)
{
    ComLineSettings settings;
    settings.Baud = 115200;
    settings.DataBits = TDataBits::dbSeven;
    settings.Parity = TParityBits::prEven;
    settings.StopBits = TStopBits::sbTwoStopBits;
    settings.Flow.RtsHandshake = settings.Flow.OutCTSFlow = true;
    // The rate goes out as four bytes, highest first: 115200 is 0x0001C200. The requests follow in
    // a fixed order: rate, size, parity, stop bits, flow control. Hardware flow, here both
    // RtsHandshake and OutCTSFlow, is value 3.
    const Bytes expected = {IAC, SB, 44, 1, 0x00, 0x01, 0xC2, 0x00, IAC, SE, //
                            IAC, SB, 44, 2, 7,    IAC,  SE,                  //
                            IAC, SB, 44, 3, 3,    IAC,  SE,                  //
                            IAC, SB, 44, 4, 2,    IAC,  SE,                  //
                            IAC, SB, 44, 5, 3,    IAC,  SE};
    EXPECT_EQ(ComPortLineRequests(settings), expected);

    // A rate with a 0xFF byte has it doubled; the other choices map as the option numbers them.
    settings.Baud = 0x0001FFFF;
    // The numbers do not follow the length of the stop bits: one and a half is 3, while two is 2.
    settings.DataBits = TDataBits::dbFive;
    settings.Parity = TParityBits::prSpace;
    settings.StopBits = TStopBits::sbOne5StopBits;
    settings.Flow = FlowFlagsFor(TFlowControl::fcSoftware, {});
    const Bytes second = ComPortLineRequests(settings);
    const Bytes expectedSecond = {IAC, SB, 44, 1, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, IAC, SE, //
                                  IAC, SB, 44, 2, 5,    IAC,  SE,                              //
                                  IAC, SB, 44, 3, 5,    IAC,  SE,                              //
                                  IAC, SB, 44, 4, 3,    IAC,  SE,                              //
                                  IAC, SB, 44, 5, 2,    IAC,  SE};
    EXPECT_EQ(second, expectedSecond);
    // The line levels use command 5 as well, the one that carries flow control above, so only the
    // value tells them apart.
    EXPECT_EQ(ComPortLineLevel(true, true), (Bytes{IAC, SB, 44, 5, 8, IAC, SE}));
    EXPECT_EQ(ComPortLineLevel(false, false), (Bytes{IAC, SB, 44, 5, 12, IAC, SE}));
}

TEST(ComPortRequestTest, TheServersAnswersAndModemStatesAreKept)
{
    ComServerLine line;
    // Payloads come without IAC SB and IAC SE, as the receiver delivers them. An answer has the
    // request's number plus 100, so 101 answers request 1.
    EXPECT_TRUE(TakeComPortAnswer(Bytes{101, 0, 1, 0xC2, 0}, line));
    EXPECT_TRUE(TakeComPortAnswer(Bytes{102, 7}, line));
    EXPECT_TRUE(TakeComPortAnswer(Bytes{103, 3}, line));
    EXPECT_TRUE(TakeComPortAnswer(Bytes{104, 2}, line));
    // 0x80 is the carrier (RLSD) and 0x20 is DSR. The 0x02 only reports a change and must not turn
    // on a line of its own; CTS (0x10) and RI (0x40) are clear.
    EXPECT_TRUE(TakeComPortAnswer(Bytes{107, 0x80 | 0x20 | 0x02}, line));
    EXPECT_FALSE(TakeComPortAnswer(Bytes{1, 0, 1, 0xC2, 0}, line)); // a request, not an answer
    EXPECT_FALSE(TakeComPortAnswer(Bytes{101, 0}, line));           // cut short
    // Read after the two rejected payloads, so it also shows that the short one did not overwrite
    // the rate.
    EXPECT_EQ(line.Baud, 115200u);
    EXPECT_EQ(line.DataSize, 7);
    EXPECT_EQ(line.Parity, 3);
    EXPECT_EQ(line.StopSize, 2);
    // Modem is optional and is dereferenced right below, so the test has to stop here if it is
    // empty.
    ASSERT_TRUE(line.Modem);
    EXPECT_TRUE(line.Modem->RLSD);
    EXPECT_TRUE(line.Modem->DSR);
    EXPECT_FALSE(line.Modem->CTS);
    EXPECT_FALSE(line.Modem->RI);
}

} // namespace
