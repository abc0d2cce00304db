#include "common/widgets/CounterField.h"

#include "common/CounterText.h"

#include <QLineEdit>

CounterField::CounterField(QLineEdit *field, Display display) : field_(field)
{
    if (display == Display::Paced)
        pacer_.emplace(nullptr, [this] { field_->setText(CounterText(value_)); });
    field_->setText(CounterText(value_));
}

void CounterField::SetValue(std::int32_t value)
{
    value_ = value;
    // A reset (Clear) shows at once; a paced show that is still due shows the value as it is then.
    if (pacer_ && value != 0)
        pacer_->Changed();
    else
        field_->setText(CounterText(value));
}

void CounterField::Add(std::int32_t count)
{
    SetValue(CounterSum(value_, count));
}
