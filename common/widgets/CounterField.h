// SPDX-License-Identifier: MIT
#pragma once

#include "common/widgets/RepaintPacer.h"

#include <cstdint>
#include <optional>

class QLineEdit;

// A 32-bit counter shown in a read-only field: its value in decimal, or an
// empty field for 0. Adding wraps around as 32-bit values do. The value is
// always current. The field shows each change at once, or, for a counter
// that the traffic changes with every block, paced: a change at once
// and the changes of a burst at most once a display frame (a reset to 0
// shows at once), since setting
// the field's text lays it out and paints it each time.
class CounterField {
public:
    enum class Display { EachChange, Paced };
    explicit CounterField(QLineEdit *field, Display display = Display::EachChange);
    CounterField(const CounterField &) = delete;
    CounterField &operator=(const CounterField &) = delete;

    std::int32_t Value() const { return value_; }
    void SetValue(std::int32_t value);
    void Add(std::int32_t count);

private:
    void show(std::int32_t value);

    QLineEdit *field_;
    std::int32_t value_ = 0;
    std::optional<RepaintPacer> pacer_; // only for a paced counter
};
