// SPDX-License-Identifier: MIT
#include "serial/TelnetCodec.h"

using namespace Telnet;

// Runs one state machine over the block. Its state, verb and partial subnegotiation are members,
// so a sequence cut at the end of one call goes on in the next.
std::size_t TelnetReceiver::Decode(std::uint8_t *bytes, std::size_t count,
                                   std::vector<TelnetCommand> &commands)
{
    // Never passes the read position, since a byte read stores at most one; that is what makes
    // decoding in place possible.
    std::size_t kept = 0;
    for (std::size_t at = 0; at < count; ++at) {
        const std::uint8_t byte = bytes[at];
        switch (state_) {
        case State::Cr:
            state_ = State::Data;
            if (byte == NUL)
                break; // CR NUL stands for CR
            // Any other byte after CR is read as data and may itself be IAC or CR: CR LF keeps
            // both bytes.
            [[fallthrough]];
        case State::Data:
            if (byte == IAC) {
                state_ = State::Iac;
            } else {
                bytes[kept++] = byte;
                if (byte == CR && !serverBinary_)
                    state_ = State::Cr;
            }
            break;
        case State::Iac:
            state_ = State::Data;
            // A doubled IAC is one data byte 255. It must be tested before the range check below,
            // which then matches just 251 to 254, the four verbs.
            if (byte == IAC) {
                bytes[kept++] = IAC;
            } else if (byte >= WILL) {
                verb_ = byte;
                state_ = State::Verb;
            } else if (byte == SB) {
                sub_ = TelnetCommand{SB, 0, {}};
                state_ = State::SubOption;
            } // NOP, GA and the rest carry nothing for a serial line
            break;
        case State::Verb:
            // Only WILL and WONT speak of what the server sends. The mode changes here, in
            // mid-stream, so the bytes after the command in the same block are already decoded by
            // the new rule.
            if (byte == Binary && (verb_ == WILL || verb_ == WONT))
                serverBinary_ = verb_ == WILL;
            commands.push_back(TelnetCommand{verb_, byte, {}});
            state_ = State::Data;
            break;
        case State::SubOption:
            sub_.Option = byte;
            state_ = State::Sub;
            break;
        case State::Sub:
            if (byte == IAC)
                state_ = State::SubIac;
            else if (!holdSub(byte))
                --at; // the byte is data: read it again as such
            break;
        case State::SubIac:
            if (byte == IAC) {
                // Set before holdSub, which may change the state to Data when the limit is
                // reached.
                state_ = State::Sub;
                if (!holdSub(IAC))
                    bytes[kept++] = IAC;
            } else {
                // SE ends it; anything else is a broken one, ended all the same.
                if (byte == SE)
                    commands.push_back(std::move(sub_));
                // Gives sub_ a known empty value after the move, so Held() returns to 0.
                sub_ = {};
                state_ = State::Data;
            }
            break;
        }
    }
    return kept;
}

// Adds a byte to the subnegotiation, or drops one grown too long and says so.
bool TelnetReceiver::holdSub(std::uint8_t byte)
{
    // 256 bytes fit; the next one drops them all and returns false. That byte is not stored, so
    // the caller has to treat it as data.
    if (sub_.Payload.size() < MaxSubnegotiation) {
        sub_.Payload.push_back(byte);
        return true;
    }
    ++overlong_;
    sub_ = {};
    state_ = State::Data;
    return false;
}

// Appends to out without clearing it. The bytes 13 255 become 13 0 255 255, or 13 255 255 in
// binary mode.
void TelnetEncode(std::span<const std::uint8_t> data, bool binary, std::vector<std::uint8_t> &out)
{
    out.reserve(out.size() + data.size() + data.size() / 8);
    for (const std::uint8_t byte : data) {
        out.push_back(byte);
        if (byte == IAC)
            out.push_back(IAC);
        else if (byte == CR && !binary)
            out.push_back(NUL);
    }
}

std::vector<std::uint8_t> TelnetVerb(std::uint8_t verb, std::uint8_t option)
{
    return {IAC, verb, option};
}

std::vector<std::uint8_t> TelnetSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload)
{
    std::vector<std::uint8_t> out{IAC, SB, option};
    for (const std::uint8_t byte : payload) {
        out.push_back(byte);
        if (byte == IAC)
            out.push_back(IAC);
    }
    out.push_back(IAC);
    out.push_back(SE);
    return out;
}

bool TelnetOptions::wantedByUs(std::uint8_t option)
{
    return option == Binary || option == SuppressGoAhead || option == ComPortOption;
}

// The Com Port option is missing here because only this client offers it; a server's own WILL for
// it is answered with DONT.
bool TelnetOptions::wantedFromServer(std::uint8_t option)
{
    return option == Binary || option == SuppressGoAhead;
}

// Marks each option WantYes as it is requested, so Answer can tell the server's agreement from a
// new request and stay silent.
std::vector<std::uint8_t> TelnetOptions::Start()
{
    std::vector<std::uint8_t> out;
    for (const std::uint8_t option : {Binary, SuppressGoAhead, ComPortOption}) {
        us_[option] = State::WantYes;
        const auto will = TelnetVerb(WILL, option);
        out.insert(out.end(), will.begin(), will.end());
    }
    for (const std::uint8_t option : {Binary, SuppressGoAhead}) {
        server_[option] = State::WantYes;
        const auto ask = TelnetVerb(DO, option);
        out.insert(out.end(), ask.begin(), ask.end());
    }
    return out;
}

// The verb must be WILL, WONT, DO or DONT; any other value would be handled like WONT. After
// Start, DO BINARY moves WantYes to Yes and sends nothing, while the same DO from state No is
// answered with WILL.
std::vector<std::uint8_t> TelnetOptions::Answer(std::uint8_t verb, std::uint8_t option)
{
    const bool enable = verb == WILL || verb == DO;
    const bool ours = verb == DO || verb == DONT; // about what this client sends
    // References, so the changes below land in the table of the side the verb speaks about.
    State &state = ours ? us_[option] : server_[option];
    bool &refused = ours ? usRefused_[option] : serverRefused_[option];
    const bool wanted = ours ? wantedByUs(option) : wantedFromServer(option);
    const std::uint8_t yes = ours ? WILL : DO;
    const std::uint8_t no = ours ? WONT : DONT;
    if (enable) {
        if (state == State::Yes || refused)
            return {};
        if (!wanted) {
            refused = true;
            return TelnetVerb(no, option);
        }
        const bool asked = state == State::WantYes;
        state = State::Yes;
        if (ours && option == ComPortOption)
            comPortRefused_ = false;
        return asked ? std::vector<std::uint8_t>{} : TelnetVerb(yes, option);
    }
    refused = false; // the server has it off: a new request is answered again
    if (state == State::No)
        return {};
    // Only an option that was in use needs its end confirmed. A DONT that turns down our offer
    // finds WantYes and gets no reply.
    const bool agreed = state == State::Yes;
    state = State::No;
    // Reached from WantYes or Yes, so this also marks an option the server first agreed to and
    // later withdrew.
    if (ours && option == ComPortOption)
        comPortRefused_ = true;
    return agreed ? TelnetVerb(no, option) : std::vector<std::uint8_t>{};
}

namespace {
std::vector<std::uint8_t> comPortRequest(std::initializer_list<std::uint8_t> payload)
{
    return TelnetSubnegotiation(ComPortOption, std::vector<std::uint8_t>(payload));
}

void append(std::vector<std::uint8_t> &out, const std::vector<std::uint8_t> &more)
{
    out.insert(out.end(), more.begin(), more.end());
}
} // namespace

std::vector<std::uint8_t> ComPortLineRequests(const ComLineSettings &settings)
{
    using namespace ComPortCommand;
    const std::uint32_t baud = settings.Baud;
    std::uint8_t parity = 1;
    switch (settings.Parity) {
    case TParityBits::prNone:
        parity = 1;
        break;
    case TParityBits::prOdd:
        parity = 2;
        break;
    case TParityBits::prEven:
        parity = 3;
        break;
    case TParityBits::prMark:
        parity = 4;
        break;
    case TParityBits::prSpace:
        parity = 5;
        break;
    }
    std::uint8_t stop = 1;
    // The codes do not follow the length: 2 is two stop bits, 3 is one and a half.
    switch (settings.StopBits) {
    case TStopBits::sbOneStopBit:
        stop = 1;
        break;
    case TStopBits::sbTwoStopBits:
        stop = 2;
        break;
    case TStopBits::sbOne5StopBits:
        stop = 3;
        break;
    }
    const ComFlowFlags &flow = settings.Flow;
    // One value has to cover both kinds of flow control, so hardware wins when both are set.
    const std::uint8_t control = flow.RtsHandshake || flow.OutCTSFlow ? FlowHardware
                                 : flow.XonXoffIn || flow.XonXoffOut  ? FlowXonXoff
                                                                      : FlowNone;
    std::vector<std::uint8_t> out;
    // The baud rate goes as four bytes, highest first: 9600 is 0x2580 and is sent as 0 0 37 128.
    append(out, comPortRequest({SetBaudRate, static_cast<std::uint8_t>(baud >> 24),
                                static_cast<std::uint8_t>(baud >> 16), static_cast<std::uint8_t>(baud >> 8),
                                static_cast<std::uint8_t>(baud)}));
    append(out, comPortRequest({SetDataSize, static_cast<std::uint8_t>(settings.DataBits)}));
    append(out, comPortRequest({SetParity, parity}));
    append(out, comPortRequest({SetStopSize, stop}));
    append(out, comPortRequest({SetControl, control}));
    return out;
}

std::vector<std::uint8_t> ComPortLineLevel(bool dtr, bool on)
{
    using namespace ComPortCommand;
    return comPortRequest({SetControl, dtr ? (on ? DtrOn : DtrOff) : (on ? RtsOn : RtsOff)});
}

// The mask byte equals IAC and is doubled on the way out: 255 250 44 11 255 255 255 240.
std::vector<std::uint8_t> ComPortModemMask()
{
    return comPortRequest({ComPortCommand::SetModemStateMask, 0xFF});
}

// The payload starts with the command, without the option number, which the caller has to check.
// 101 0 0 37 128 sets Baud to 9600. Whenever the result is false, line is unchanged.
bool TakeComPortAnswer(std::span<const std::uint8_t> payload, ComServerLine &line)
{
    using namespace ComPortCommand;
    if (payload.size() < 2)
        return false;
    const std::uint8_t value = payload[1];
    switch (payload[0]) {
    case ServerOffset + SetBaudRate:
        if (payload.size() < 5)
            return false;
        line.Baud = std::uint32_t{payload[1]} << 24 | std::uint32_t{payload[2]} << 16
                    | std::uint32_t{payload[3]} << 8 | payload[4];
        return true;
    case ServerOffset + SetDataSize:
        line.DataSize = value;
        return true;
    case ServerOffset + SetParity:
        line.Parity = value;
        return true;
    case ServerOffset + SetStopSize:
        line.StopSize = value;
        return true;
    case ServerOffset + SetControl:
        line.Control = value;
        return true;
    case ServerOffset + NotifyModemState: {
        // Each notification replaces the whole sample. Only the upper four bits are read: 0x30
        // means CTS and DSR on, RI and RLSD off.
        ComLineSample sample;
        sample.CTS = value & 0x10;
        sample.DSR = value & 0x20;
        sample.RI = value & 0x40;
        sample.RLSD = value & 0x80;
        line.Modem = sample;
        return true;
    }
    default:
        return false;
    }
}
