// SPDX-License-Identifier: MIT
#include "input/TimedSending.h"

#include "common/AppError.h"

#include <QString>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Checks two rules of timed sending: how interval text becomes a number, and how a running send
// keeps another from starting inside it. ApplyIntervalRule returns the value and may also rewrite
// the text it is given, so each row holds both results. TickHoldBack is tested without a timer, by
// calling Run from within the function it is running.
struct IntervalCase {
    const char *name;
    const char *text;
    std::optional<std::int32_t> interval;
    const char *textAfter;
};

class IntervalRule : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(IntervalRule, AcceptsA32BitIntegerAndTurnsZeroOrLessIntoOne)
{
    QString text = QString::fromLatin1(GetParam().text);
    EXPECT_EQ(ApplyIntervalRule(text), GetParam().interval);
    EXPECT_EQ(text, QString::fromLatin1(GetParam().textAfter));
}

// 2147483647 is the largest 32-bit value and passes; one more gives no value and leaves the text
// alone, as letters do. "0" and "-5" give 1 and the text becomes "1".
INSTANTIATE_TEST_SUITE_P(Texts, IntervalRule,
                         ::testing::Values(IntervalCase{"plain", "250", 250, "250"},
                                           IntervalCase{"zero", "0", 1, "1"},
                                           IntervalCase{"negative", "-5", 1, "1"},
                                           IntervalCase{"empty", "", std::nullopt, ""},
                                           IntervalCase{"letters", "abc", std::nullopt, "abc"},
                                           IntervalCase{"tooLarge", "2147483648", std::nullopt, "2147483648"},
                                           IntervalCase{"largest", "2147483647", 2147483647, "2147483647"},
                                           IntervalCase{"trailingLetter", "100x", std::nullopt, "100x"}),
                         [](const auto &test) { return std::string(test.param.name); });

TEST(TickHoldBack, ASendStillRunningHoldsBackTheTicksThatArriveMeanwhile)
{
    TickHoldBack holdBack;
    int sends = 0;
    // Starts as true so that the false expected below can only come from the nested Run.
    bool nestedRan = true;
    EXPECT_TRUE(holdBack.Run([&] {
        ++sends;
        // A tick arriving while this send's message box is open.
        nestedRan = holdBack.Run([&] { ++sends; });
        EXPECT_TRUE(holdBack.Holding());
    }));
    EXPECT_FALSE(nestedRan);
    // The nested send was dropped, not queued: the count stays 1 until the new Run below makes it
    // 2.
    EXPECT_EQ(sends, 1);
    EXPECT_FALSE(holdBack.Holding());
    EXPECT_TRUE(holdBack.Run([&] { ++sends; }));
    EXPECT_EQ(sends, 2);
}

TEST(TickHoldBack, ASendThatFailsReleasesTheHold)
{
    TickHoldBack holdBack;
    // The error must reach the caller and still end the hold, or later ticks would be refused.
    EXPECT_THROW(holdBack.Run([] { throw AppError("WriteFile function failed"); }), AppError);
    EXPECT_FALSE(holdBack.Holding());
}

} // namespace
