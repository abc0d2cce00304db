// SPDX-License-Identifier: MIT
#pragma once

// Modbus RTU, master side: the command table and the rules every part of the
// library shares (limits, the bytes a quantity takes, the errors reported).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace modbus_rtu {

using Bytes = std::vector<uint8_t>;

enum class RequestKind {
    ReadBits,
    ReadRegisters,
    WriteSingleCoil,
    WriteSingleRegister,
    WriteMultipleCoils,
    WriteMultipleRegisters
};

struct Command {
    uint8_t functionCode;
    const char *name;
    RequestKind kind;
};

// In the order of the command list the program shows.
constexpr Command Commands[] = {
    {0x01, "Read Coils", RequestKind::ReadBits},
    {0x02, "Read Discrete Inputs", RequestKind::ReadBits},
    {0x03, "Read Holding Registers", RequestKind::ReadRegisters},
    {0x04, "Read Input Registers", RequestKind::ReadRegisters},
    {0x05, "Write Single Coil", RequestKind::WriteSingleCoil},
    {0x06, "Write Single Register", RequestKind::WriteSingleRegister},
    {0x0F, "Write Multiple Coils", RequestKind::WriteMultipleCoils},
    {0x10, "Write Multiple Registers", RequestKind::WriteMultipleRegisters},
};

const Command *FindCommand(int32_t functionCode);

// Limits of one request, as the Modbus application protocol sets them.
constexpr int MaxReadBits = 2000;
constexpr int MaxReadRegisters = 125;
constexpr int MaxWriteBits = 1968;
constexpr int MaxWriteRegisters = 123;
constexpr int MaxUnitAddress = 247;
constexpr uint16_t CoilOn = 0xFF00;
constexpr uint16_t CoilOff = 0x0000;

bool IsRead(RequestKind kind);
bool IsMultipleWrite(RequestKind kind);

// The quantity's unit and upper limit for the commands that carry one.
struct QuantityRule {
    const char *unit;
    int maximum;
};
QuantityRule QuantityRuleOf(const Command &command);

// The data bytes that carry quantity coils or registers of a command that
// has a quantity: eight coils to a byte, first in bit 0; two bytes a register.
size_t DataByteCount(RequestKind kind, size_t quantity);

// Error numbers reported to the user, one per kind of fault.
enum ErrorCode : int32_t {
    UnknownCommand = 1,
    WrongLength = 2,
    BadSlaveAddress = 3,
    BadQuantity = 4,
    AddressOverflow = 5,
    BadCoilValue = 6,
    BadByteCount = 7,
    CrcError = 12,
    NoModbusAnswer = 13,
};

struct Message {
    int32_t code;
    std::string text;
};

} // namespace modbus_rtu
