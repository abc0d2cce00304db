// SPDX-License-Identifier: MIT
#include "ModbusRtuCrc.h"

#include <array>

namespace modbus_rtu {

namespace {

// CrcTables[0][b]: the CRC step for byte b. CrcTables[k][b]: the same byte
// followed by k zero bytes, so that eight bytes cost eight independent
// look-ups instead of a chain of eight.
using CrcTable = std::array<uint16_t, 256>;
constexpr std::array<CrcTable, 8> CrcTables = [] {
    std::array<CrcTable, 8> tables{};
    for (unsigned value = 0; value < 256; ++value) {
        auto crc = uint16_t(value);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
        tables[0][value] = crc;
    }
    for (size_t k = 1; k < tables.size(); ++k)
        for (unsigned value = 0; value < 256; ++value) {
            const uint16_t before = tables[k - 1][value];
            tables[k][value] = uint16_t((before >> 8) ^ tables[0][before & 0xFF]);
        }
    return tables;
}();

} // namespace

uint16_t Crc16(const uint8_t *data, size_t count)
{
    const auto &t = CrcTables;
    uint16_t crc = 0xFFFF;
    for (; count >= 8; data += 8, count -= 8)
        crc = uint16_t(t[7][(crc ^ data[0]) & 0xFF] ^ t[6][(crc >> 8) ^ data[1]] ^ t[5][data[2]]
                       ^ t[4][data[3]] ^ t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]]);
    for (; count > 0; ++data, --count)
        crc = uint16_t((crc >> 8) ^ t[0][(crc ^ *data) & 0xFF]);
    return crc;
}

bool CrcMatches(const uint8_t *frame, size_t length)
{
    const uint16_t crc = Crc16(frame, length - 2);
    return frame[length - 2] == (crc & 0xFF) && frame[length - 1] == (crc >> 8);
}

} // namespace modbus_rtu
