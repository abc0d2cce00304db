#pragma once

#include <cstdint>

class QLineEdit;

// A 32-bit counter shown in a read-only field: its value in decimal, or an
// empty field for 0. Adding wraps around as 32-bit values do. The field's
// text is always current; Qt folds the repaints of one event-loop turn into
// one, and the receive path changes a counter once a turn.
class CounterField {
public:
    explicit CounterField(QLineEdit *field);
    CounterField(const CounterField &) = delete;
    CounterField &operator=(const CounterField &) = delete;

    std::int32_t Value() const { return value_; }
    void SetValue(std::int32_t value);
    void Add(std::int32_t count);

private:
    QLineEdit *field_;
    std::int32_t value_ = 0;
};
