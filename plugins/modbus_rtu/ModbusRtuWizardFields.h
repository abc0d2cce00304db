// SPDX-License-Identifier: MIT
#pragma once

// The wizard's fields as the user typed them, turned into parameter bytes;
// no window here, so the dialog only shows what this says.

#include "ModbusRtuCommands.h"

#include <optional>
#include <string>

namespace modbus_rtu {

// Numbers in decimal, or in hex as 0x1F or 1Fh; lists separated by blanks,
// commas or semicolons.
struct WizardFields {
    std::string slave;
    std::string address;
    std::string quantity; // reads
    std::string value;    // Write Single Register
    bool coilOn = true;   // Write Single Coil
    std::string values;   // multiple writes: register values, or coil states as 0 and 1
};

struct ParametersResult {
    Bytes params; // empty when a field is wrong
    std::optional<std::string> error;
};

// The parameter bytes for the command, checked as EncodeRequest checks them.
ParametersResult ParametersFromFields(const Command &command, const WizardFields &fields);
std::optional<unsigned> ParseNumber(const std::string &text);

} // namespace modbus_rtu
