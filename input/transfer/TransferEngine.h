// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// A file transfer as a state machine with no window and no descriptor: it is
// fed what the device sent and the time, and says what to write next and when
// it wants to be asked again. The one who drives it (the page on the port, a
// test on a pseudo-terminal) owns the descriptor and the clock.
//
// Driving: Start once; then, until State() is not Running and Output() is
// empty: write what Output() offers (as much as the line takes) and report it
// with Sent; pass every received byte to Received; call Tick when Deadline()
// has come. After a transfer ends, Output() may still hold a last answer or
// the cancel bytes: write it before letting go of the line.

using TransferClock = std::chrono::steady_clock;
using TransferTime = TransferClock::time_point;

enum class TransferProtocol { Raw, Xmodem, Xmodem1K, Ymodem };

enum class TransferState { Running, Succeeded, Failed, Cancelled };

struct TransferProgress {
    std::uint64_t bytesDone = 0;  // file bytes the other end has acknowledged (raw: written)
    std::uint64_t bytesTotal = 0; // 0 while not known (receiving before a size came)
    std::uint32_t blocksDone = 0;
    std::uint32_t blocksTotal = 0; // 0 while not known
    std::uint32_t retries = 0;     // blocks sent or asked for again
    std::uint32_t filesDone = 0;
};

class TransferEngine {
public:
    virtual ~TransferEngine() = default;

    virtual void Start(TransferTime now) = 0;
    virtual void Received(std::span<const std::uint8_t> bytes, TransferTime now) = 0;
    virtual void Tick(TransferTime now) = 0;
    // The last byte the device sent, when it came shortly before Start: a
    // receiver that asked for the file before the user pressed Send is
    // answered now rather than at its next request, seconds later.
    virtual void AskedBeforeStart(std::uint8_t byte, TransferTime now)
    {
        (void)byte;
        (void)now;
    }

    // What to write now; stays valid until the next call on the engine.
    virtual std::span<const std::uint8_t> Output() const = 0;
    // count of Output()'s first bytes were written.
    virtual void Sent(std::size_t count, TransferTime now) = 0;
    // When Tick is due if nothing comes; TransferTime::max() when nothing is awaited.
    virtual TransferTime Deadline() const = 0;

    // The user stops: no new block is handed out, and the bytes that tell the
    // device so are offered where the device looks for them. When it is
    // reading a block, the block already on its way is written to its end and
    // the cancel answers the device's next ACK or NAK (or comes at the
    // time-out); meanwhile State() stays Running with the status
    // "Cancelling", and the driver goes on writing, feeding and ticking as
    // before. Then the engine ends as Cancelled with the cancel bytes in
    // Output(). With nothing on its way it ends at once.
    virtual void Cancel() = 0;

    virtual TransferState State() const = 0;
    virtual const TransferProgress &Progress() const = 0;
    // The status line's text once the transfer has ended ("Sent NAME (N bytes)",
    // "Cancelled", the reason it failed); what it is doing while it runs.
    virtual std::string StatusText() const = 0;
};
