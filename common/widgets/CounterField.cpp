// SPDX-License-Identifier: MIT
#include "common/widgets/CounterField.h"

#include "common/CounterText.h"

#include <QLineEdit>
#include <QStyle>

CounterField::CounterField(QLineEdit *field, Display display) : field_(field)
{
    if (display == Display::Paced)
        pacer_.emplace(nullptr, [this] { show(value_); });
    show(value_);
}

void CounterField::SetValue(std::int32_t value)
{
    value_ = value;
    // A reset (Clear) shows at once; a paced show that is still due shows the value as it is then.
    if (pacer_ && value != 0)
        pacer_->Changed();
    else
        show(value);
}

void CounterField::Add(std::int32_t count)
{
    SetValue(CounterSum(value_, count));
}

// A count wider than the field was laid out for widens it, rather than
// showing only its last digits; it never narrows again.
void CounterField::show(std::int32_t value)
{
    const QString text = CounterText(value);
    field_->setText(text);
    const QMargins margins = field_->textMargins() + field_->contentsMargins();
    const int frame = field_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field_);
    constexpr int LineEditPadding = 2; // QLineEdit's own space either side of its text
    const int needed = field_->fontMetrics().horizontalAdvance(text) + margins.left() + margins.right()
                       + 2 * (frame + LineEditPadding) + 1; // + the cursor's width
    if (needed > field_->maximumWidth())
        field_->setFixedWidth(needed);
}
