// SPDX-License-Identifier: MIT
#pragma once

#include "input/transfer/EngineBase.h"
#include "input/transfer/FileHandle.h"

#include <optional>
#include <string_view>

inline constexpr std::string_view kReceiverWaiting = "Waiting for the sender";
inline constexpr std::string_view kReceiverReceiving = "Receiving "; // + NAME
inline constexpr std::string_view kReceiverSavedAs = " as ";         // "Receiving NAME as NAME.1"
// After "Received NAME (N bytes) as NAME.1"
inline constexpr std::string_view kReceiverKeptExisting = ": a file of that name was there and is kept";
inline constexpr std::string_view kReceiverFiles = " files ("; // "Received K files (N bytes)"
// After "Received K files (N bytes)"
inline constexpr std::string_view kReceiverRenamed = "; some under a new name beside a file that was there";
// + the name, its control characters shown as \xNN
inline constexpr std::string_view kReceiverRefusedName = "Refused the file name the sender gave: ";
// After "Received .NAME (N bytes) as _NAME"
inline constexpr std::string_view kReceiverHiddenName = "a leading dot would hide the file";
// After "Received K files (N bytes)"
inline constexpr std::string_view kReceiverHiddenNames = "; names that began with a dot begin with _";

// Receives XMODEM/XMODEM-1K into the file it is given (the padding of the last
// block is cut: XMODEM carries no size), or a YMODEM batch into the folder it
// is given, with the names and sizes of the sender's headers. A file that is
// already in the folder is never overwritten: NAME.1, NAME.2, ... are used.
// Of a sender's name only the last part is used; a name with control
// characters is refused, and one that would make a hidden file (.NAME) is
// saved as _NAME. A size too large for any file is taken as none.
class XmodemReceiver final : public TransferEngineBase {
public:
    XmodemReceiver(TransferProtocol protocol, std::string path);

    void Start(TransferTime now) override;
    void Received(std::span<const std::uint8_t> bytes, TransferTime now) override;
    void Tick(TransferTime now) override;
    void Sent(std::size_t count, TransferTime now) override;

protected:
    void Release() override { file_.Close(); }
    // The sender looks for CAN where an answer is due: at once while it waits
    // for the start or for an answer not yet written; after the block on its
    // way otherwise.
    bool CancelAtOnce() const override { return !inBlock_ && (!started_ || !OutputEmpty()); }

private:
    void frameDone(TransferTime now);
    void eot(TransferTime now);
    void header(std::span<const std::uint8_t> data, TransferTime now);
    void accept(std::span<const std::uint8_t> data);
    void reject(TransferTime now);
    void answer(std::uint8_t byte, TransferTime now);
    bool write(std::span<const std::uint8_t> data);
    bool openNewFile(const std::string &folder, const std::string &name);
    void finishBatch();

    TransferProtocol protocol_;
    std::string path_; // the file (XMODEM) or the folder (YMODEM)
    bool ymodem_;
    bool crc_ = true;
    bool started_ = false; // a block came
    int startTries_ = 0;
    int tries_ = 0;
    bool inBlock_ = false;
    std::size_t frameLength_ = 0;
    std::vector<std::uint8_t> frame_;
    std::uint8_t expected_ = 1;
    bool expectHeader_ = false;
    bool eotSeen_ = false;

    FileHandle file_;
    std::string filePath_;
    std::string fileName_;    // as the sender named it
    std::string writtenName_; // as it was saved
    bool sizeKnown_ = false;
    std::uint64_t fileSize_ = 0;
    std::optional<std::int64_t> fileTime_; // seconds since 1970, when the header gave it
    std::uint64_t fileWritten_ = 0;
    std::uint64_t earlierFiles_ = 0; // bytes of the batch's finished files
    bool renamed_ = false;           // a file was there: a number was added
    bool undotted_ = false;          // a leading dot became _
    std::vector<std::uint8_t> held_; // XMODEM: the newest block, written once it is not the last
};
