// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

// The two block checks of XMODEM: CRC-16 (polynomial 0x1021, start 0, sent
// high byte first) and the 8-bit sum of the data bytes.
std::uint16_t XmodemCrc16(std::span<const std::uint8_t> bytes);
std::uint8_t XmodemChecksum(std::span<const std::uint8_t> bytes);
