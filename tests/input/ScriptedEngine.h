// SPDX-License-Identifier: MIT
#pragma once

#include "input/transfer/TransferEngine.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A transfer engine that follows a script instead of a protocol: it offers
// `toSend` at its start, keeps what it receives, and succeeds once `endMark`
// has come. A cancel offers CAN CAN. With `tickAtStart` it asks for a tick
// at once and answers it with "T".
class ScriptedEngine : public TransferEngine {
public:
    // Start reads this once, so it must be filled before the run starts; a later change sends
    // nothing.
    std::vector<std::uint8_t> toSend;
    // While this is empty no input ends the transfer; it then runs until it is cancelled or its
    // run ends it.
    std::string endMark;
    bool tickAtStart = false;

    std::vector<std::uint8_t> received;
    int ticks = 0;

    void Start(TransferTime now) override
    {
        offer(toSend);
        // The maximum time means that no tick is wanted.
        deadline_ = tickAtStart ? now : TransferTime::max();
        progress_.bytesTotal = toSend.size();
    }
    void Received(std::span<const std::uint8_t> bytes, TransferTime) override
    {
        received.insert(received.end(), bytes.begin(), bytes.end());
        // The mark is looked for in everything received so far, so one split over two calls is
        // found: "ackE" and then "ND" ends with "END".
        const std::string text(received.begin(), received.end());
        if (!endMark.empty() && text.ends_with(endMark))
            state_ = TransferState::Succeeded;
    }
    void Tick(TransferTime) override
    {
        ++ticks;
        // Without this the old deadline would stay due and the engine would be ticked again and
        // again.
        deadline_ = TransferTime::max();
        offer({'T'});
    }
    // The span points into pending_, so the next offer or Cancel makes it invalid.
    std::span<const std::uint8_t> Output() const override { return std::span(pending_).subspan(offset_); }
    void Sent(std::size_t count, TransferTime) override
    {
        offset_ += count;
        // Cancel bytes leave when the state is already Cancelled and so do not count as progress.
        if (state_ == TransferState::Running)
            progress_.bytesDone += count;
    }
    TransferTime Deadline() const override { return deadline_; }
    void Cancel() override
    {
        if (state_ != TransferState::Running)
            return;
        state_ = TransferState::Cancelled;
        // Unsent data is dropped so that the cancel goes out next. The offset must return to 0
        // with it, or Output would start beyond these two bytes.
        pending_.assign({0x18, 0x18});
        offset_ = 0;
    }
    TransferState State() const override { return state_; }
    const TransferProgress &Progress() const override { return progress_; }
    std::string StatusText() const override
    {
        switch (state_) {
        case TransferState::Running:
            return "Running";
        case TransferState::Succeeded:
            return "Done";
        case TransferState::Failed:
            return "Failed";
        case TransferState::Cancelled:
            return "Cancelled";
        }
        return {};
    }

private:
    void offer(const std::vector<std::uint8_t> &bytes)
    {
        // Drops what has been sent and keeps the rest ahead of the new bytes: with 5 pending and
        // an offset of 3, the last 2 stay and the new ones follow them.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(offset_));
        offset_ = 0;
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    }

    std::vector<std::uint8_t> pending_;
    // Count of bytes at the front of pending_ already sent. It must not exceed the size of
    // pending_, since Output cuts its span there.
    std::size_t offset_ = 0;
    TransferTime deadline_ = TransferTime::max();
    TransferState state_ = TransferState::Running;
    TransferProgress progress_;
};
