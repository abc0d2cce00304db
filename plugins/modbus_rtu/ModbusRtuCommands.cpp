// SPDX-License-Identifier: MIT
#include "ModbusRtuCommands.h"

namespace modbus_rtu {

// Looks commands up in the constant Commands table and derives quantity limits and data sizes from
// a command's kind. A found command points into that table, so nobody frees it.
const Command *FindCommand(int32_t functionCode)
{
    for (const Command &command : Commands)
        if (command.functionCode == functionCode)
            return &command;
    return nullptr;
}

bool IsRead(RequestKind kind)
{
    return kind == RequestKind::ReadBits || kind == RequestKind::ReadRegisters;
}

bool IsMultipleWrite(RequestKind kind)
{
    return kind == RequestKind::WriteMultipleCoils || kind == RequestKind::WriteMultipleRegisters;
}

QuantityRule QuantityRuleOf(const Command &command)
{
    switch (command.kind) {
    case RequestKind::ReadBits:
        return {command.functionCode == 0x02 ? "inputs" : "coils", MaxReadBits};
    case RequestKind::ReadRegisters:
        return {"registers", MaxReadRegisters};
    case RequestKind::WriteMultipleCoils:
        return {"coils", MaxWriteBits};
    // Single writes would land here too, although they carry no quantity.
    default:
        return {"registers", MaxWriteRegisters};
    }
}

size_t DataByteCount(RequestKind kind, size_t quantity)
{
    const bool bits = kind == RequestKind::ReadBits || kind == RequestKind::WriteMultipleCoils;
    // Rounds bits up to whole bytes: 10 coils take (10 + 7) / 8 = 2 bytes, 10 registers take 20.
    return bits ? (quantity + 7) / 8 : quantity * 2;
}

} // namespace modbus_rtu
