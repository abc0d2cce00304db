// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>

// The text a counter field shows: decimal digits, with a minus sign when
// negative, and the empty text for 0.
QString CounterText(std::int32_t value);

// Counters wrap around as 32-bit values do, never overflow.
std::int32_t CounterSum(std::int32_t value, std::int32_t added);
