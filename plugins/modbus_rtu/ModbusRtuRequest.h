// SPDX-License-Identifier: MIT
#pragma once

// Modbus RTU requests: the checks that turn parameter bytes into a frame.

#include "ModbusRtuCommands.h"

#include <optional>
#include <string>

namespace modbus_rtu {

struct EncodeResult {
    Bytes frame;                  // empty when the request was refused
    std::optional<Message> error; // why it was refused
};

// The parameter bytes are the slave address, then the request's fields that
// follow the function code (big-endian); the function code comes from the
// command.
EncodeResult EncodeRequest(int32_t functionCode, const uint8_t *params, size_t count);

// What the parameters of a command are, one line for the user.
std::string ParameterLayout(const Command &command);

// "300 (0x012C)": users type the parameters in hex, the dialogs in either.
std::string NumberText(unsigned value);

} // namespace modbus_rtu
