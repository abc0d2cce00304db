/*
 * Moves bytes between the port and the program: a received block goes to the log, the sink and
 * then the counter, a sent one to the port and then the counter.
 */
#include "serial/SerialTraffic.h"

#include "serial/ComPort.h"

SerialTraffic::SerialTraffic(TComPort &port, ByteCounters &counters, ReceivedBlockSink &sink)
    : port_(port), counters_(counters), sink_(sink)
{
}

void SerialTraffic::ComPort1RxChar(int Count)
{
    if (Count > 0)
        ReadWaitingBytes(Count);
}

void SerialTraffic::ReadWaitingBytes(std::int32_t count)
{
    if (count <= 0)
        return;
    // The buffer only grows, so it may be longer than the block; read gives the valid length.
    if (block_.size() < static_cast<std::size_t>(count))
        block_.resize(static_cast<std::size_t>(count));
    // The port holds all count bytes; should it hand over fewer, only those
    // are shown and counted.
    const int read = port_.Read(block_.data(), count);
    if (read <= 0)
        return;
    log_.Append(block_.data(), static_cast<std::size_t>(read));
    sink_.ShowReceived(block_.data(), read);
    counters_.SetReceivedBytes(CounterSum(counters_.ReceivedBytes(), read));
}

void SerialTraffic::SendBytes(const void *bytes, std::int32_t count)
{
    // A closed port or an empty block is skipped silently, without an exception.
    if (!port_.Connected() || count <= 0)
        return;
    const int written = port_.Write(bytes, count);
    counters_.SetSentBytes(CounterSum(counters_.SentBytes(), written));
    // With 60 of 100 bytes written, the counter rises by 60 before this throws.
    if (written < count)
        throw EComPort(ComErrorText::Write, WriteTimedOutCode);
}

void SerialTraffic::SendByte(std::uint8_t value)
{
    SendBytes(&value, 1);
}
