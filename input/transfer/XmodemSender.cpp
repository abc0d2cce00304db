// SPDX-License-Identifier: MIT
#include "input/transfer/XmodemSender.h"

#include "input/transfer/XmodemCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {
// Sends one file by XMODEM, XMODEM-1K or YMODEM, as a state machine driven by the receiver's
// bytes. Start opens the file and waits; answer reads each byte by the current step_, and an ACK
// leads through acknowledged to the next packet. readNextBlock must build the data frame before
// sendPacket offers it, and frame_ keeps it so that resend can repeat it unchanged. Both put the
// deadline out of reach until Sent finds the output gone; from then on Tick counts silence as a
// try.
constexpr int kMaxTries = 10;
// The receiver has a minute to start: ten waits of six seconds.
constexpr auto kStartWait = std::chrono::seconds(6);
constexpr auto kAnswerWait = std::chrono::seconds(10);
constexpr std::size_t kShortBlock = 128;
constexpr std::size_t kLongBlock = 1024;

// The size in decimal, the time of the last change and the mode in octal, as
// the receiver gives them to the file it writes.
std::string headerFacts(std::uint64_t size, const struct stat &info)
{
    // The longest text is 20 decimal digits, 22 and 11 octal ones, two spaces and the final zero:
    // 56 bytes. A size of 1234, a time of 8 and mode 0100644 give "1234 10 100644".
    char text[64];
    std::snprintf(text, sizeof text, "%llu %llo %o", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(std::max<time_t>(info.st_mtime, 0)),
                  static_cast<unsigned>(info.st_mode));
    return text;
}

} // namespace

// name_ is taken from path_, since the parameter has been moved from; path_ must stay declared
// before name_.
XmodemSender::XmodemSender(TransferProtocol protocol, std::string path)
    : protocol_(protocol)
    , path_(std::move(path))
    , name_(TransferFileName(path_))
{
}

void XmodemSender::Start(TransferTime now)
{
    struct stat info {};
    if (!OpenToSend(file_, path_, info))
        return;
    headerFacts_ = headerFacts(progress_.bytesTotal, info);
    const std::uint64_t block = protocol_ == TransferProtocol::Xmodem ? kShortBlock : kLongBlock;
    const std::uint64_t full = progress_.bytesTotal / block;
    const std::uint64_t rest = progress_.bytesTotal % block;
    // A partial block counts as one: 300 bytes in XMODEM are 2 full blocks and a rest of 44, so 3.
    progress_.blocksTotal = static_cast<std::uint32_t>(full + (rest ? 1 : 0));
    status_ = kSenderWaiting;
    step_ = Step::WaitStart;
    deadline_ = now + kStartWait;
}

void XmodemSender::AskedBeforeStart(std::uint8_t byte, TransferTime now)
{
    if (Running() && step_ == Step::WaitStart)
        answer(byte, now);
}

void XmodemSender::Received(std::span<const std::uint8_t> bytes, TransferTime now)
{
    for (const std::uint8_t byte : bytes) {
        if (!Running())
            return;
        if (TakeCan(byte))
            continue;
        answer(byte, now);
    }
}

void XmodemSender::answer(std::uint8_t byte, TransferTime now)
{
    switch (step_) {
    case Step::WaitStart:
        if (byte != TransferByte::Nak && byte != TransferByte::CrcStart)
            return;
        // The start request fixes the check for the whole transfer, and before the first frame is
        // built, as frameBlock reads it.
        crc_ = byte == TransferByte::CrcStart;
        status_ = std::string(kSenderSending) + name_;
        tries_ = 0;
        if (protocol_ == TransferProtocol::Ymodem) {
            sendPacket(Packet::Header);
        } else if (readNextBlock()) {
            // No data at the first read means an empty file: the EOT goes out with no block before
            // it.
            sendPacket(dataInFrame_ == 0 ? Packet::Eot : Packet::Data);
        }
        return;
    case Step::WaitDataStart:
    case Step::WaitEndStart:
        if (byte != TransferByte::CrcStart && byte != TransferByte::Nak)
            return;
        tries_ = 0;
        if (step_ == Step::WaitEndStart) {
            sendPacket(Packet::EndHeader);
        } else if (readNextBlock()) {
            sendPacket(dataInFrame_ == 0 ? Packet::Eot : Packet::Data);
        }
        return;
    case Step::WaitAck:
        // An answer before the packet is all out is stale.
        if (!OutputEmpty())
            return;
        if (Cancelling()) {
            // The receiver reads again: the cancel comes in place of the next packet.
            if (byte == TransferByte::Ack || byte == TransferByte::Nak || byte == TransferByte::CrcStart)
                EndCancelled();
            return;
        }
        if (byte == TransferByte::Ack) {
            acknowledged();
            // acknowledged has no clock, so the wait for the next 'C' starts here. After a new
            // packet the deadline is left to Sent.
            if (Running() && step_ != Step::WaitAck)
                deadline_ = now + kAnswerWait;
        } else if (byte == TransferByte::Nak) {
            // The first NAK to an EOT costs no try; the next one does, as refused has set
            // eotRefused_ by then.
            refused(!(packet_ == Packet::Eot && !eotRefused_));
        } else if (byte == TransferByte::CrcStart && firstBlock()) {
            // Receivers (lrzsz among them) ask again for a bad first block
            // with 'C'; later, a 'C' is a stale start request.
            refused(true);
        }
        return;
    }
}

void XmodemSender::acknowledged()
{
    tries_ = 0;
    switch (packet_) {
    case Packet::Header:
        step_ = Step::WaitDataStart;
        deadline_ = TransferTime::max();
        return;
    case Packet::Data:
        // Counted at the ACK and without the padding, so a resent block counts once and the total
        // is in file bytes.
        progress_.bytesDone += dataInFrame_;
        ++progress_.blocksDone;
        if (readNextBlock())
            sendPacket(dataInFrame_ == 0 ? Packet::Eot : Packet::Data);
        return;
    case Packet::Eot:
        progress_.filesDone = 1;
        if (protocol_ == TransferProtocol::Ymodem) {
            step_ = Step::WaitEndStart;
            deadline_ = TransferTime::max();
            return;
        }
        Succeed(std::string(kTransferSent) + TransferNameAndSize(name_, progress_.bytesDone));
        return;
    case Packet::EndHeader:
        Succeed(std::string(kTransferSent) + TransferNameAndSize(name_, progress_.bytesDone));
        return;
    }
}

void XmodemSender::refused(bool counts)
{
    // YMODEM receivers refuse the first EOT on purpose, to be sure of it.
    if (packet_ == Packet::Eot)
        eotRefused_ = true;
    if (counts && giveUpAfterTry())
        return;
    if (counts)
        ++progress_.retries;
    resend();
}

bool XmodemSender::giveUpAfterTry()
{
    // The tenth try fails. Each ACK or accepted start request sets tries_ back to 0, so the limit
    // holds for one packet or wait, not for the file.
    if (++tries_ < kMaxTries)
        return false;
    Fail(std::string(kTransferNoAnswer), true);
    return true;
}

void XmodemSender::Tick(TransferTime now)
{
    if (!Running() || now < deadline_)
        return;
    if (Cancelling()) { // no answer came: the receiver waits for a packet by now
        EndCancelled();
        return;
    }
    if (giveUpAfterTry())
        return;
    if (step_ == Step::WaitAck) {
        ++progress_.retries;
        resend();
        return;
    }
    // Nothing is sent again here: the receiver has to ask first, so just another wait begins.
    deadline_ = now + (step_ == Step::WaitStart ? kStartWait : kAnswerWait);
}

void XmodemSender::Sent(std::size_t count, TransferTime now)
{
    // The answer time starts once the packet is out. At 300 baud and ten bits a byte, a 1029-byte
    // packet takes 34 seconds, so a wait begun at the offer would end too early.
    if (Consume(count) && Running() && step_ == Step::WaitAck)
        deadline_ = now + kAnswerWait;
}

bool XmodemSender::readNextBlock()
{
    const std::uint64_t left = progress_.bytesTotal > fileOffset_ ? progress_.bytesTotal - fileOffset_ : 0;
    std::size_t size = protocol_ == TransferProtocol::Xmodem ? kShortBlock : kLongBlock;
    // A small tail goes in a short block, as lrzsz does, rather than in 1K of padding.
    if (size == kLongBlock && left <= kShortBlock)
        size = kShortBlock;
    // Filled with SUB first, so whatever the file does not cover is padding. In 1K blocks 2100
    // bytes go as 1024, 1024 and a 128-byte block of 52 with 76 of padding.
    std::vector<std::uint8_t> data(size, TransferByte::Sub);
    std::size_t got = 0;
    while (got < size && fileOffset_ + got < progress_.bytesTotal) {
        const ssize_t n =
            ::pread(file_.Get(), data.data() + got, size - got, static_cast<off_t>(fileOffset_ + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            Fail(TransferFileError(kTransferCannotRead, path_, errno), true);
            return false;
        }
        // The file has become shorter since Start: what was read still goes out, and a later call
        // that reads nothing brings the EOT.
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    dataInFrame_ = got;
    // True with dataInFrame_ at 0 tells the caller to send EOT; false means that Fail was already
    // called.
    if (got == 0)
        return true;
    // Moves on at the read, not at the ACK, because a refused block is repeated from frame_.
    fileOffset_ += got;
    // Raised before use, so the data starts at 1; after 255 the number wraps to 0.
    ++blockNumber_;
    frameBlock(blockNumber_, data);
    return true;
}

void XmodemSender::frameBlock(std::uint8_t number, std::span<const std::uint8_t> data)
{
    frame_.clear();
    frame_.push_back(data.size() == kLongBlock ? TransferByte::Stx : TransferByte::Soh);
    frame_.push_back(number);
    frame_.push_back(static_cast<std::uint8_t>(0xFF - number));
    frame_.insert(frame_.end(), data.begin(), data.end());
    if (crc_) {
        const std::uint16_t crc = XmodemCrc16(data);
        frame_.push_back(static_cast<std::uint8_t>(crc >> 8));
        frame_.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    } else {
        frame_.push_back(XmodemChecksum(data));
    }
}

void XmodemSender::sendPacket(Packet packet)
{
    packet_ = packet;
    step_ = Step::WaitAck;
    if (packet == Packet::Eot) {
        frame_.assign(1, TransferByte::Eot);
        eotRefused_ = false;
    } else if (packet == Packet::Header || packet == Packet::EndHeader) {
        // "name\0size mtime mode", the name without its folder; an empty name
        // ends the batch.
        std::vector<std::uint8_t> data;
        if (packet == Packet::Header) {
            const std::string text = name_ + '\0' + headerFacts_;
            data.assign(text.begin(), text.end());
            data.push_back(0);
        }
        // The end header has no data and becomes 128 zeros. A name and facts of more than 128
        // bytes, both zeros counted, take a 1K block.
        data.resize(data.size() <= kShortBlock ? kShortBlock : kLongBlock, 0);
        frameBlock(0, data);
    }
    // Leaves just this frame in the output: CancelAtOnce compares the two sizes to see whether a
    // byte has gone.
    ForgetOutput();
    Offer(frame_);
    deadline_ = TransferTime::max();
}

void XmodemSender::resend()
{
    ForgetOutput();
    Offer(frame_);
    deadline_ = TransferTime::max();
}
