// SPDX-License-Identifier: MIT
#include "common/CounterText.h"

QString CounterText(std::int32_t value)
{
    return value == 0 ? QString() : QString::number(value);
}

std::int32_t CounterSum(std::int32_t value, std::int32_t added)
{
    // Unsigned addition wraps where signed overflow would be undefined: 2147483647 plus 1 gives
    // -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + static_cast<std::uint32_t>(added));
}
