#pragma once

#include <cstdint>

class QLineEdit;
class RepaintPacer;

// A 32-bit counter shown in a read-only field: its value in decimal, or an
// empty field for 0. Adding wraps around as 32-bit values do. Under a flood
// the field shows the first change at once and later ones once a display
// frame; the value itself is always current.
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
    RepaintPacer *pacer_; // owned by the field
    std::int32_t value_ = 0;
};
