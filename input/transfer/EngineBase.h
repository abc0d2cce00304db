// SPDX-License-Identifier: MIT
#pragma once

#include "input/transfer/FileHandle.h"
#include "input/transfer/TransferEngine.h"

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

// Texts every engine may end with.
inline constexpr std::string_view kTransferCancelled = "Cancelled";
inline constexpr std::string_view kTransferCancelling = "Cancelling";
inline constexpr std::string_view kTransferNoAnswer = "No answer from the device after 10 tries";
inline constexpr std::string_view kTransferDeviceCancelled = "The device cancelled the transfer";
inline constexpr std::string_view kTransferCannotRead = "Cannot read file ";   // + PATH + ": " + REASON
inline constexpr std::string_view kTransferCannotWrite = "Cannot write file "; // + PATH + ": " + REASON
inline constexpr std::string_view kTransferSent = "Sent ";                     // + NAME + " (N bytes)"
inline constexpr std::string_view kTransferReceived = "Received ";             // + NAME + " (N bytes)"

// The control bytes of the XMODEM family; CAN also ends a transfer.
namespace TransferByte {
inline constexpr std::uint8_t Soh = 0x01;
inline constexpr std::uint8_t Stx = 0x02;
inline constexpr std::uint8_t Eot = 0x04;
inline constexpr std::uint8_t Ack = 0x06;
inline constexpr std::uint8_t Backspace = 0x08;
inline constexpr std::uint8_t Nak = 0x15;
inline constexpr std::uint8_t Can = 0x18;
inline constexpr std::uint8_t Sub = 0x1A;
inline constexpr std::uint8_t CrcStart = 'C';
} // namespace TransferByte

// "NAME (N bytes)", the tail of the end texts.
std::string TransferNameAndSize(std::string_view name, std::uint64_t bytes);
// The last part of a path.
std::string TransferFileName(std::string_view path);
// "Cannot ... file PATH: REASON" for the errno value.
std::string TransferFileError(std::string_view lead, std::string_view path, int errorNumber);

// What all engines share: the bytes waiting to be written, the state, the
// progress and the status text.
class TransferEngineBase : public TransferEngine {
public:
    std::span<const std::uint8_t> Output() const override;
    TransferTime Deadline() const override;
    // The protocol engines offer CAN CAN (and backspaces that erase them on a
    // device that was at a command line) where the device looks for them:
    // at once when it waits for a block or an answer, else once the block on
    // its way is through (CancelAtOnce). A raw send ends at once.
    void Cancel() override;
    TransferState State() const override { return state_; }
    const TransferProgress &Progress() const override { return progress_; }
    std::string StatusText() const override { return status_; }

protected:
    bool Running() const { return state_ == TransferState::Running; }
    void Offer(std::span<const std::uint8_t> bytes);
    void Offer(std::uint8_t byte);
    void ForgetOutput();
    // Drops the first count bytes of the output; true when it is now empty.
    bool Consume(std::size_t count);
    bool OutputEmpty() const { return outputStart_ == output_.size(); }
    void OfferCancel();
    // Cancel was asked for and waits for the place where the device looks.
    bool Cancelling() const { return cancelling_; }
    // Ends as Cancelled now, offering the cancel bytes in place of what was
    // still to be written.
    void EndCancelled();
    // Whether the device is reading answers or a block's start now, so the
    // cancel can go at once; when not, the engine calls EndCancelled itself
    // once the block on its way is through.
    virtual bool CancelAtOnce() const { return true; }
    // Two CANs in a row from the device end the transfer; true when byte was a CAN.
    bool TakeCan(std::uint8_t byte);
    // Opens the file to send and takes its size as bytesTotal; fails saying why.
    bool OpenToSend(FileHandle &file, const std::string &path, struct stat &info);
    void Succeed(std::string text);
    // Ends as Failed; with cancel, the device is told with CAN CAN.
    void Fail(std::string text, bool cancel);
    // Closes what the engine holds (files) once it ends, on every path.
    virtual void Release() {}
    // Whether Cancel offers CAN CAN; a raw send has nobody to tell.
    virtual bool CancelTellsDevice() const { return true; }

    TransferProgress progress_;
    std::string status_;
    TransferTime deadline_ = TransferTime::max();

private:
    std::vector<std::uint8_t> output_;
    std::size_t outputStart_ = 0;
    bool lastWasCan_ = false;
    bool cancelling_ = false;
    TransferState state_ = TransferState::Running;
};
