#include "common/CounterField.h"

#include "common/CounterText.h"
#include "common/RepaintPacer.h"

#include <QLineEdit>

CounterField::CounterField(QLineEdit *field) : field_(field), pacer_(new RepaintPacer(field))
{
    field_->setText(CounterText(value_));
}

void CounterField::SetValue(std::int32_t value)
{
    value_ = value;
    pacer_->hold();
    field_->setText(CounterText(value));
}

void CounterField::Add(std::int32_t count)
{
    SetValue(CounterSum(value_, count));
}
