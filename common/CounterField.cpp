/*
 * Keeps a number and its line edit in step: adding goes through SetValue, which stores and shows
 * the sum.
 */
#include "common/CounterField.h"

#include "common/CounterText.h"

#include <QLineEdit>

CounterField::CounterField(QLineEdit *field) : field_(field)
{
    field_->setText(CounterText(value_));
}

void CounterField::SetValue(std::int32_t value)
{
    value_ = value;
    field_->setText(CounterText(value));
}

void CounterField::Add(std::int32_t count)
{
    SetValue(CounterSum(value_, count));
}
