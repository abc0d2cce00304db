#pragma once

#include "common/CounterText.h"
#include "serial/CaptureLog.h"

#include <QString>

#include <cstdint>
#include <vector>

class TComPort;

// The received-byte and sent-byte counters of the window. A counter's field
// shows its value in decimal, or nothing for 0.
class ByteCounters {
public:
    virtual ~ByteCounters() = default;
    virtual std::int32_t ReceivedBytes() const = 0;
    virtual void SetReceivedBytes(std::int32_t value) = 0;
    virtual std::int32_t SentBytes() const = 0;
    virtual void SetSentBytes(std::int32_t value) = 0;
};

// What the input pages send through: writes only while the port is open.
class SendRoutine {
public:
    virtual ~SendRoutine() = default;
    virtual void SendBytes(const void *bytes, std::int32_t count) = 0;
    virtual void SendByte(std::uint8_t value) = 0;
};

// Where a received block goes after it is read, before it is counted: the
// Normal View, then the String View and the decoder when they follow the traffic.
class ReceivedBlockSink {
public:
    virtual ~ReceivedBlockSink() = default;
    virtual void ShowReceived(const std::uint8_t *bytes, std::int32_t count) = 0;
};

// The error code reported when the write time-out cut a block short.
inline constexpr int WriteTimedOutCode = 110; // ETIMEDOUT

// The receive path and the send routine of the port, with the byte counters.
class SerialTraffic : public SendRoutine {
public:
    SerialTraffic(TComPort &port, ByteCounters &counters, ReceivedBlockSink &sink);

    // The port's data-received handler: Count bytes wait.
    void ComPort1RxChar(int Count);
    // Reads the count waiting bytes at once, hands them on, then counts them.
    void ReadWaitingBytes(std::int32_t count);

    // Writes the block while the port is open and counts the bytes written.
    // A block that the write time-out cut short raises "WriteFile function
    // failed (win error code: 110)" after the written part is counted.
    void SendBytes(const void *bytes, std::int32_t count) override;
    void SendByte(std::uint8_t value) override;

    // Every byte read is appended to it, before the views see it, while it runs.
    CaptureLog &Log() { return log_; }

private:
    TComPort &port_;
    ByteCounters &counters_;
    ReceivedBlockSink &sink_;
    std::vector<std::uint8_t> block_; // kept between events so a flood allocates once
    CaptureLog log_;
};
