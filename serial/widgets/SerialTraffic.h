// SPDX-License-Identifier: MIT
#pragma once

#include "serial/CaptureLog.h"
#include "serial/SendRoutine.h"
#include "serial/TrafficFollower.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CounterField;
class TComPort;

// The error code reported when the write time-out cut a block short.
inline constexpr int WriteTimedOutCode = ETIMEDOUT;

// The receive path and the send routine of the port. It takes the port's
// receive event: each block the port holds goes to the capture log, then to
// the followers in the order they were added, then into the received-byte
// counter; while diverted, to the one taker instead of the followers. The
// bytes sent go into the sent-byte counter.
class SerialTraffic : public SendRoutine {
public:
    SerialTraffic(TComPort &port, CounterField &receivedBytes, CounterField &sentBytes);
    ~SerialTraffic() override; // leaves the port's receive event

    void Follow(TrafficFollower &follower);
    // Until Undivert, received blocks go to `taker` instead of the followers
    // (still into the capture log and the counter): a file transfer's
    // protocol bytes are not data to show.
    void Divert(TrafficFollower &taker) { diverted_ = &taker; }
    void Undivert() { diverted_ = nullptr; }
    bool Diverted() const { return diverted_ != nullptr; }

    // The last byte received, when it came within the given time; a transfer
    // started just after a request answers it.
    std::optional<std::uint8_t> LastByteWithin(std::chrono::steady_clock::duration age) const;

    // The port's data-received handler: the bytes it holds are taken at once,
    // where they are, and handed on.
    void ComPort1RxChar(int Count);

    // Writes the block while the port is open and counts the bytes written.
    // A block that the write time-out cut short raises "WriteFile function
    // failed (win error code: 110)" after the written part is counted.
    void SendBytes(const void *bytes, std::int32_t count) override;
    void SendByte(std::uint8_t value) override;
    // Writes what the line takes now without waiting, counts it and returns
    // its number; 0 while the port is closed.
    int SendSome(const void *bytes, std::int32_t count);

    // Every byte read is appended to it, before the views see it, while it runs.
    CaptureLog &Log() { return log_; }

    // Called after each write that put bytes on the line, once they are
    // counted: the sent-byte field is paced, so it shows no single write.
    std::function<void()> OnSent;

private:
    void counted(int written);

    TComPort &port_;
    CounterField &receivedBytes_;
    CounterField &sentBytes_;
    std::vector<TrafficFollower *> followers_;
    TrafficFollower *diverted_ = nullptr;
    std::uint8_t lastByte_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastByteAt_; // none before the first byte
    CaptureLog log_;
};
