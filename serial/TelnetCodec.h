// SPDX-License-Identifier: MIT
#pragma once

#include "serial/ComLineSetup.h"
#include "serial/ComLineWatch.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Telnet (RFC 854, binary RFC 856) and its Com Port option (RFC 2217), as a
// client of a serial server speaks them: plain classes fed with bytes, with no
// socket, so every sequence can be checked on its own.
namespace Telnet {
inline constexpr std::uint8_t SE = 240;
inline constexpr std::uint8_t SB = 250;
inline constexpr std::uint8_t WILL = 251;
inline constexpr std::uint8_t WONT = 252;
inline constexpr std::uint8_t DO = 253;
inline constexpr std::uint8_t DONT = 254;
inline constexpr std::uint8_t IAC = 255;
inline constexpr std::uint8_t CR = 13;
inline constexpr std::uint8_t NUL = 0;

inline constexpr std::uint8_t Binary = 0;
inline constexpr std::uint8_t SuppressGoAhead = 3;
inline constexpr std::uint8_t ComPortOption = 44;
} // namespace Telnet

// The Com Port option's commands; a server's answer is the command plus ServerOffset.
namespace ComPortCommand {
inline constexpr std::uint8_t SetBaudRate = 1;
inline constexpr std::uint8_t SetDataSize = 2;
inline constexpr std::uint8_t SetParity = 3;
inline constexpr std::uint8_t SetStopSize = 4;
inline constexpr std::uint8_t SetControl = 5;
inline constexpr std::uint8_t NotifyModemState = 7;
inline constexpr std::uint8_t SetModemStateMask = 11;
inline constexpr std::uint8_t ServerOffset = 100;

// SET-CONTROL values
inline constexpr std::uint8_t FlowNone = 1;
inline constexpr std::uint8_t FlowXonXoff = 2;
inline constexpr std::uint8_t FlowHardware = 3;
inline constexpr std::uint8_t DtrOn = 8;
inline constexpr std::uint8_t DtrOff = 9;
inline constexpr std::uint8_t RtsOn = 11;
inline constexpr std::uint8_t RtsOff = 12;
} // namespace ComPortCommand

// A command found in the stream: WILL/WONT/DO/DONT with its option, or SB with
// the option and the subnegotiation's bytes (unescaped).
struct TelnetCommand {
    std::uint8_t Verb = 0;
    std::uint8_t Option = 0;
    std::vector<std::uint8_t> Payload;
    friend bool operator==(const TelnetCommand &, const TelnetCommand &) = default;
};

// Splits what a server sends into data and commands. A sequence may be cut
// anywhere between two calls. While the server does not send binary, its CR
// NUL stands for CR; in binary mode every byte but IAC is data.
//
// A subnegotiation is held until its IAC SE, but no longer than
// MaxSubnegotiation bytes: the Com Port option's longest is a few bytes, so a
// longer one is a server that never ends it, or a plain port's stray FF FA.
// Its bytes so far are dropped and decoding goes on as data from the next
// byte, so nothing is held without bound and no data is hidden for good.
class TelnetReceiver {
public:
    static constexpr std::size_t MaxSubnegotiation = 256;

    // Decodes count bytes in place: the data is moved to the front and its
    // length returned; commands are appended to `commands`.
    std::size_t Decode(std::uint8_t *bytes, std::size_t count, std::vector<TelnetCommand> &commands);
    // The server sends binary (it said WILL BINARY, which this client always accepts).
    bool ServerBinary() const { return serverBinary_; }
    // The bytes of a subnegotiation not yet ended.
    std::size_t Held() const { return sub_.Payload.size(); }
    // How many subnegotiations were dropped for their length.
    std::size_t Overlong() const { return overlong_; }

private:
    enum class State { Data, Cr, Iac, Verb, SubOption, Sub, SubIac };
    bool holdSub(std::uint8_t byte);
    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    bool serverBinary_ = false;
    std::size_t overlong_ = 0;
    TelnetCommand sub_;
};

// What a client sends for data bytes: IAC doubled; outside binary mode a CR
// goes as CR NUL, so that CR LF and a lone CR both arrive as they were sent.
void TelnetEncode(std::span<const std::uint8_t> data, bool binary, std::vector<std::uint8_t> &out);
std::vector<std::uint8_t> TelnetVerb(std::uint8_t verb, std::uint8_t option);
// IAC SB option payload IAC SE, with IAC in the payload doubled.
std::vector<std::uint8_t> TelnetSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload);

// This client's side of option negotiation (RFC 1143's rules, without queues):
// it offers and asks for BINARY and SUPPRESS-GO-AHEAD both ways and offers the
// Com Port option; everything else is refused. Each answer says what to send.
// A request that changes nothing gets no answer, a refusal included: an
// option is refused once, and again only after the server has said it is off,
// so a server that repeats a request cannot make this side repeat its answer.
class TelnetOptions {
public:
    // The opening requests.
    std::vector<std::uint8_t> Start();
    // What to send back for a WILL/WONT/DO/DONT from the server.
    std::vector<std::uint8_t> Answer(std::uint8_t verb, std::uint8_t option);
    // The client sends binary data.
    bool ClientBinary() const { return us_[Telnet::Binary] == State::Yes; }
    // The server agreed to the Com Port option / refused it.
    bool ComPortAgreed() const { return us_[Telnet::ComPortOption] == State::Yes; }
    bool ComPortRefused() const { return comPortRefused_; }

private:
    enum class State : std::uint8_t { No, WantYes, Yes };
    static bool wantedByUs(std::uint8_t option);
    static bool wantedFromServer(std::uint8_t option);
    std::array<State, 256> us_{};
    std::array<State, 256> server_{};
    // Refused and not taken back since, by option: our WONT, our DONT.
    std::array<bool, 256> usRefused_{};
    std::array<bool, 256> serverRefused_{};
    bool comPortRefused_ = false;
};

// The Com Port option's requests for a set of line settings: baud rate, data
// size, parity, stop size, flow control.
std::vector<std::uint8_t> ComPortLineRequests(const ComLineSettings &settings);
// SET-CONTROL for DTR or RTS.
std::vector<std::uint8_t> ComPortLineLevel(bool dtr, bool on);
// SET-MODEMSTATE-MASK asking for every modem line and its changes.
std::vector<std::uint8_t> ComPortModemMask();

// What the server said of the line: its answers to the requests, and its
// modem-state notifications as a line sample.
struct ComServerLine {
    std::optional<std::uint32_t> Baud;
    std::optional<std::uint8_t> DataSize, Parity, StopSize, Control;
    std::optional<ComLineSample> Modem;
};
// Takes a Com Port subnegotiation from the server into `line`; false when it
// is none of the answers kept there.
bool TakeComPortAnswer(std::span<const std::uint8_t> payload, ComServerLine &line);
