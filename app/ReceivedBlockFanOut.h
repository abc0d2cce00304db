#pragma once

#include "serial/SerialTraffic.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// Hands each received block to every view that follows the traffic, in the
// order they were added: the Normal View first, then the String View, then
// the protocol decoder. Each receiver decides for itself whether it follows.
class ReceivedBlockFanOut : public ReceivedBlockSink {
public:
    using Receiver = std::function<void(const std::uint8_t *bytes, std::int32_t count)>;

    void Add(Receiver receiver) { receivers_.push_back(std::move(receiver)); }

    void ShowReceived(const std::uint8_t *bytes, std::int32_t count) override
    {
        for (const Receiver &receiver : receivers_)
            receiver(bytes, count);
    }

private:
    std::vector<Receiver> receivers_;
};
