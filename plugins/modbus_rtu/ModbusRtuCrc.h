// SPDX-License-Identifier: MIT
#pragma once

// The CRC that ends every Modbus RTU frame.

#include <cstddef>
#include <cstdint>

namespace modbus_rtu {

// Polynomial 0xA001 (reflected 0x8005), start value 0xFFFF. On the line the
// low byte goes first.
uint16_t Crc16(const uint8_t *data, size_t count);

// Whether the frame's last two bytes are the CRC of the bytes before them.
bool CrcMatches(const uint8_t *frame, size_t length);

} // namespace modbus_rtu
