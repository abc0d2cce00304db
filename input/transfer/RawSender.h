// SPDX-License-Identifier: MIT
#pragma once

#include "input/transfer/EngineBase.h"
#include "input/transfer/FileHandle.h"

#include <string_view>

inline constexpr std::string_view kRawSending = "Sending "; // + NAME

// How a raw send is paced: pause 0 sends as fast as the line takes; a pause
// with block size 1 is a pause between characters.
struct RawPacing {
    int blockSize = 1024;
    int pauseMs = 0;
};

// The file's bytes as they are, read from disk a buffer at a time so that any
// size is sent in constant memory. Nobody answers, so nothing is received.
class RawSender final : public TransferEngineBase {
public:
    RawSender(std::string path, RawPacing pacing);

    void Start(TransferTime now) override;
    void Received(std::span<const std::uint8_t> bytes, TransferTime now) override;
    void Tick(TransferTime now) override;
    void Sent(std::size_t count, TransferTime now) override;

protected:
    void Release() override { file_.Close(); }
    // A device that takes a raw file has no cancel sequence: any byte would be data.
    bool CancelTellsDevice() const override { return false; }

private:
    void offerNext();
    void updateBlocks();

    std::string path_;
    std::string name_;
    RawPacing pacing_;
    FileHandle file_;
    std::vector<std::uint8_t> buffer_;
};
