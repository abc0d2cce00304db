// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// What follows the received traffic: every block read from the port, in the
// order it came. Each follower decides for itself whether it shows a block.
class TrafficFollower {
public:
    virtual ~TrafficFollower() = default;
    virtual void ReceivedBlock(const std::uint8_t *bytes, std::int32_t count) = 0;
};
