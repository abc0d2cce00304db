// SPDX-License-Identifier: MIT
#include "ModbusRtuRequest.h"

#include "ModbusRtuCrc.h"

#include <cstdio>

namespace modbus_rtu {

// Builds Modbus RTU request frames from parameter bytes, or says why it will not. EncodeRequest
// looks up the command, then checks length, slave address, field values, address range and byte
// count in that order, because each later check reads bytes that an earlier one has shown to be
// there. The first failure returns through Refuse with an empty frame and a message worded with
// the help of ParameterLayout and NumberText. Frame bytes are assembled after the last check has
// passed, and nothing is kept between calls.
std::string NumberText(unsigned value)
{
    char text[32];
    std::snprintf(text, sizeof text, value > 0xFF ? "%u (0x%04X)" : "%u (0x%02X)", value, value);
    return text;
}

namespace {

EncodeResult Refuse(ErrorCode code, std::string text)
{
    return {{}, Message{code, std::move(text)}};
}

} // namespace

std::string ParameterLayout(const Command &command)
{
    switch (command.kind) {
    case RequestKind::ReadBits:
    case RequestKind::ReadRegisters:
        return "slave, start address (2), quantity (2)";
    case RequestKind::WriteSingleCoil:
        return "slave, coil address (2), value (2): FF 00 on, 00 00 off";
    case RequestKind::WriteSingleRegister:
        return "slave, register address (2), value (2)";
    case RequestKind::WriteMultipleCoils:
        return "slave, start address (2), quantity (2), byte count, coil bytes (first coil in bit 0)";
    case RequestKind::WriteMultipleRegisters:
        return "slave, start address (2), quantity (2), byte count, values (2 each)";
    }
    return {};
}

EncodeResult EncodeRequest(int32_t functionCode, const uint8_t *params, size_t count)
{
    const Command *command = FindCommand(functionCode);
    if (!command)
        return Refuse(UnknownCommand, "Unknown command code " + std::to_string(functionCode));
    const std::string name = command->name;
    // Reads two bytes big-endian, so 01 2C gives 300. It checks no bounds itself and must not be
    // called before the length check below.
    const auto word = [params](size_t at) { return unsigned(params[at]) << 8 | params[at + 1]; };

    // Slave, address and a second word make 5 bytes; a multiple write adds its byte count as the
    // sixth. For those writes this is just a minimum, and the exact length is settled once the
    // byte count has been verified.
    const size_t headerLength = IsMultipleWrite(command->kind) ? 6 : 5;
    if (count < headerLength || (!IsMultipleWrite(command->kind) && count != headerLength))
        return Refuse(WrongLength, name + " takes " + std::to_string(headerLength) + " parameter bytes ("
                                       + ParameterLayout(*command) + "), not " + std::to_string(count));

    const unsigned slave = params[0];
    if (slave > MaxUnitAddress)
        return Refuse(BadSlaveAddress,
                      "Slave address " + std::to_string(slave) + " is reserved: use 1 to 247");
    // Writes to slave 0 pass, since a broadcast write needs no answer.
    if (slave == 0 && IsRead(command->kind))
        return Refuse(BadSlaveAddress,
                      "Slave address 0 is the broadcast, which no slave answers: use 1 to 247 for " + name);

    const unsigned address = word(1);
    const unsigned second = word(3); // the quantity, or the value of a single write
    if (command->kind == RequestKind::WriteSingleCoil && second != CoilOn && second != CoilOff)
        return Refuse(BadCoilValue,
                      "Coil value " + NumberText(second) + " must be FF 00 (on) or 00 00 (off)");

    if (IsRead(command->kind) || IsMultipleWrite(command->kind)) {
        const QuantityRule rule = QuantityRuleOf(*command);
        if (second < 1 || second > unsigned(rule.maximum))
            return Refuse(BadQuantity, "Quantity " + NumberText(second) + " is outside 1 to "
                                           + std::to_string(rule.maximum) + " " + rule.unit + " for " + name);
        // The sum is one past the last address used: 0xFFFF with quantity 1 gives 0x10000 and
        // passes, with quantity 2 it is refused.
        if (address + second > 0x10000)
            return Refuse(AddressOverflow, "Start address " + NumberText(address) + " with quantity "
                                               + std::to_string(second)
                                               + " runs past the last address 65535 (0xFFFF)");
    }

    if (IsMultipleWrite(command->kind)) {
        const size_t byteCount = params[5];
        const size_t needed = DataByteCount(command->kind, second);
        if (byteCount != needed)
            return Refuse(BadByteCount, "Byte count " + std::to_string(byteCount)
                                            + " does not match quantity " + std::to_string(second)
                                            + ", which needs " + std::to_string(needed));
        // Checked after the byte count agrees with the quantity: two registers need 4 data bytes,
        // so exactly 10 parameter bytes are accepted.
        if (count != headerLength + byteCount)
            return Refuse(WrongLength, name + " with byte count " + std::to_string(byteCount) + " takes "
                                           + std::to_string(headerLength + byteCount)
                                           + " parameter bytes, not " + std::to_string(count));
    }

    Bytes frame;
    // The three extra bytes are the function code and the two CRC bytes; the slave address is
    // already in count.
    frame.reserve(count + 3);
    frame.push_back(params[0]);
    frame.push_back(command->functionCode);
    frame.insert(frame.end(), params + 1, params + count);
    // The CRC covers everything from the slave address to the last data byte, so it is taken
    // before its own bytes are appended. Modbus RTU sends it low byte first, unlike the big-endian
    // fields.
    const uint16_t crc = Crc16(frame.data(), frame.size());
    frame.push_back(uint8_t(crc & 0xFF));
    frame.push_back(uint8_t(crc >> 8));
    return {std::move(frame), std::nullopt};
}

} // namespace modbus_rtu
