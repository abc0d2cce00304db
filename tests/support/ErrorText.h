// SPDX-License-Identifier: MIT
#pragma once

#include "common/AppError.h"

#include <functional>
#include <string>

// The text of the error an action raises, or "(no error)", so a test compares
// what the user would read.
inline std::string errorText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const AppError &e) {
        return e.what();
    }
    return "(no error)";
}
