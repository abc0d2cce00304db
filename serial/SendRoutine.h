// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// What the input pages send through: writes only while the port is open.
class SendRoutine {
public:
    virtual ~SendRoutine() = default;
    virtual void SendBytes(const void *bytes, std::int32_t count) = 0;
    virtual void SendByte(std::uint8_t value) = 0;
};
