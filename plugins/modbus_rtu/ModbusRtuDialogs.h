// SPDX-License-Identifier: MIT
#pragma once

// The library's two dialogs. They are plain Qt Widgets: the program has a
// QApplication running whenever it calls into the library.

#include "ModbusRtuWizardFields.h"

#include <optional>

class QWidget;

namespace modbus_rtu {

// Asks for the command's fields, starting from what the user typed last time
// (kept in remembered); the parameter bytes, or nothing when cancelled.
std::optional<Bytes> RunWizard(QWidget *parent, const Command &command, WizardFields &remembered);

// Asks for the slave address the wizard proposes; false when cancelled.
bool RunConfig(QWidget *parent, int &defaultSlave);

} // namespace modbus_rtu
