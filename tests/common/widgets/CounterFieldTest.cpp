// SPDX-License-Identifier: MIT
#include "common/widgets/CounterField.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

// One row: the counter is set to start, added is applied, and then both the number and the text in
// the field are compared. The name becomes the last part of the test's name.
struct CounterCase {
    const char *name;
    std::int32_t start;
    std::int32_t added;
    std::int32_t value;
    const char *shown;
};

class CounterFieldShows : public ::testing::TestWithParam<CounterCase> {};

TEST_P(CounterFieldShows, ItsValueInDecimalOrNothingForZero)
{
    const CounterCase &row = GetParam();
    QLineEdit field;
    CounterField counter(&field);
    counter.SetValue(row.start);
    counter.Add(row.added);
    EXPECT_EQ(counter.Value(), row.value);
    EXPECT_EQ(field.text(), QString::fromLatin1(row.shown));
}

// Used by the wrapsAround row: adding 1 to the largest value must give the smallest one.
constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();

// The function at the end names each case after its row. Google Test wants such names unique and
// made of letters and digits, hence backToZero without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, CounterFieldShows,
                         ::testing::Values(CounterCase{"zero", 0, 0, 0, ""},
                                           CounterCase{"count", 0, 5, 5, "5"},
                                           CounterCase{"backToZero", 3, -3, 0, ""},
                                           CounterCase{"negative", -10, -2, -12, "-12"},
                                           CounterCase{"noGrouping", 1233, 1, 1234, "1234"},
                                           CounterCase{"wrapsAround", Max, 1, Min, "-2147483648"}),
                         [](const auto &test) { return std::string(test.param.name); });

// A change after a quiet moment shows at once; a burst shows its first
// change at once and its last one at the end of the frame, with none between.
TEST(CounterField, PacedShowsAChangeAtOnceAndABurstAtItsEnd)
{
    QLineEdit field;
    CounterField counter(&field, CounterField::Display::Paced);
    std::vector<QString> shown;
    // textChanged comes only when the text really changes, so shown lists each text the field has
    // had.
    QObject::connect(&field, &QLineEdit::textChanged,
                     [&shown](const QString &text) { shown.push_back(text); });
    counter.Add(1);
    EXPECT_EQ(field.text(), QStringLiteral("1"));
    // The loop never returns to the event loop, so no timer can end the frame meanwhile. Value()
    // still counts at once: 1 + 1000 = 1001.
    for (int i = 0; i < 1000; ++i)
        counter.Add(1);
    EXPECT_EQ(counter.Value(), 1001);
    // Runs events while it waits, which lets the pending display happen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.text() == QStringLiteral("1001"); }, 1000));
    EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("1"), QStringLiteral("1001")}));
}

TEST(CounterField, StartsAtZeroWithAnEmptyField)
{
    // Text already in the field must be cleared by the constructor, as zero is shown as nothing.
    QLineEdit field(QStringLiteral("left over"));
    CounterField counter(&field);
    EXPECT_EQ(counter.Value(), 0);
    EXPECT_EQ(field.text(), QString());
}

// The field keeps the width it was laid out with until a count needs more;
// then it widens rather than showing only the last digits.
TEST(CounterField, AWideCountWidensTheFieldInsteadOfHidingDigits)
{
    QLineEdit field;
    // Sets the minimum and the maximum width to 69, so widening the field has to move the maximum
    // too.
    field.setFixedWidth(69);
    CounterField counter(&field);
    counter.SetValue(12345);
    EXPECT_EQ(field.width(), 69);
    // The longest text a 32-bit count can have: ten digits and the minus sign.
    counter.SetValue(std::numeric_limits<std::int32_t>::min());
    const int textWidth = field.fontMetrics().horizontalAdvance(field.text());
    EXPECT_GT(textWidth, 69) << "the case needs a count wider than the field";
    EXPECT_GE(field.width(), textWidth + 4);
    counter.SetValue(1);
    // Back at a short count, the field must still be held at its maximum width; which width that
    // is stays open here.
    EXPECT_EQ(field.width(), field.maximumWidth());
}

} // namespace
