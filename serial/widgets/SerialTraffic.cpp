// SPDX-License-Identifier: MIT
#include "serial/widgets/SerialTraffic.h"

#include "common/widgets/CounterField.h"
#include "serial/ComPort.h"

// Carries bytes between the port and the rest of the program and counts them both ways. A receive
// event takes the whole held block, logs it, notes its last byte and time, and hands it to the
// diverting receiver if one is set, or else to the followers in the order they joined. Followers
// are kept as plain pointers, so they must outlive their use here.
SerialTraffic::SerialTraffic(TComPort &port, CounterField &receivedBytes, CounterField &sentBytes)
    : port_(port)
    , receivedBytes_(receivedBytes)
    , sentBytes_(sentBytes)
{
    port_.OnRxChar = [this](int count) { ComPort1RxChar(count); };
}

SerialTraffic::~SerialTraffic()
{
    port_.OnRxChar = nullptr;
}

void SerialTraffic::Follow(TrafficFollower &follower)
{
    followers_.push_back(&follower);
}

void SerialTraffic::ComPort1RxChar(int)
{
    const std::span<const std::uint8_t> block = port_.Held();
    if (block.empty())
        return;
    // Taken before it is handed on: a follower that fails does not see it again.
    port_.Consume(block.size());
    const auto count = static_cast<std::int32_t>(block.size());
    log_.Append(block.data(), block.size());
    lastByte_ = block.back();
    lastByteAt_ = std::chrono::steady_clock::now();
    if (diverted_) {
        diverted_->ReceivedBlock(block.data(), count);
    } else {
        for (TrafficFollower *follower : followers_)
            follower->ReceivedBlock(block.data(), count);
    }
    receivedBytes_.Add(count);
}

std::optional<std::uint8_t> SerialTraffic::LastByteWithin(std::chrono::steady_clock::duration age) const
{
    // The empty case is tested first, as no byte may have come yet. A byte exactly as old as the
    // limit still counts.
    if (!lastByteAt_ || std::chrono::steady_clock::now() - *lastByteAt_ > age)
        return std::nullopt;
    return lastByte_;
}

void SerialTraffic::SendBytes(const void *bytes, std::int32_t count)
{
    if (!port_.Connected() || count <= 0)
        return;
    const int written = port_.Write(bytes, count);
    // Counted before the check, so a partial write shows: of 10 bytes with 6 written, 6 are added
    // and then the error is thrown.
    counted(written);
    if (written < count)
        throw EComPort(ComErrorText::Write, WriteTimedOutCode);
}

int SerialTraffic::SendSome(const void *bytes, std::int32_t count)
{
    if (!port_.Connected() || count <= 0)
        return 0;
    // A short write is no error here; the caller learns from the result how much is left.
    const int written = port_.WriteSome(bytes, count);
    counted(written);
    return written;
}

void SerialTraffic::counted(int written)
{
    if (written <= 0)
        return;
    sentBytes_.Add(written);
    if (OnSent)
        OnSent();
}

void SerialTraffic::SendByte(std::uint8_t value)
{
    SendBytes(&value, 1);
}
