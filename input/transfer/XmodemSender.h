// SPDX-License-Identifier: MIT
#pragma once

#include "input/transfer/EngineBase.h"
#include "input/transfer/FileHandle.h"

#include <string_view>

inline constexpr std::string_view kSenderWaiting = "Waiting for the receiver";
inline constexpr std::string_view kSenderSending = "Sending "; // + NAME

// XMODEM (128-byte blocks, checksum or CRC-16 as the receiver asks with NAK
// or 'C'), XMODEM-1K (1024-byte blocks) and YMODEM (a header block 0 with
// name and size, 1K blocks, a batch of one file ended by an empty header).
// The file is read a block at a time.
class XmodemSender final : public TransferEngineBase {
public:
    XmodemSender(TransferProtocol protocol, std::string path);

    void Start(TransferTime now) override;
    void Received(std::span<const std::uint8_t> bytes, TransferTime now) override;
    void Tick(TransferTime now) override;
    void Sent(std::size_t count, TransferTime now) override;
    void AskedBeforeStart(std::uint8_t byte, TransferTime now) override;

protected:
    void Release() override { file_.Close(); }
    // While a packet is on its way the receiver reads it to its end; the
    // cancel answers the receiver's next ACK or NAK instead.
    bool CancelAtOnce() const override { return step_ != Step::WaitAck || Output().size() == frame_.size(); }

private:
    enum class Step {
        WaitStart,     // for the receiver's first NAK or 'C'
        WaitAck,       // the packet is on its way or sent: ACK or NAK
        WaitDataStart, // YMODEM: the header was taken; 'C' starts the data
        WaitEndStart,  // YMODEM: the file was taken; 'C' asks for the next header
    };
    enum class Packet { Header, Data, Eot, EndHeader };

    void answer(std::uint8_t byte, TransferTime now);
    void acknowledged();
    void refused(bool counts);
    void sendPacket(Packet packet);
    void resend();
    void frameBlock(std::uint8_t number, std::span<const std::uint8_t> data);
    bool readNextBlock();
    bool giveUpAfterTry();
    bool firstBlock() const
    {
        return packet_ == Packet::Header || (packet_ == Packet::Data && blockNumber_ == 1);
    }

    TransferProtocol protocol_;
    std::string path_;
    std::string name_;
    std::string headerFacts_; // of the YMODEM header, after the name
    FileHandle file_;
    bool crc_ = true;
    Step step_ = Step::WaitStart;
    Packet packet_ = Packet::Header;
    std::vector<std::uint8_t> frame_; // the packet as sent, kept for a resend
    std::uint64_t fileOffset_ = 0;    // of the next block to read
    std::size_t dataInFrame_ = 0;     // file bytes in the data block on its way
    std::uint8_t blockNumber_ = 0;
    int tries_ = 0;
    bool eotRefused_ = false;
};
