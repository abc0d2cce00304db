// SPDX-License-Identifier: MIT
#include "serial/ComLineWatch.h"
#include "serial/ComPortList.h"
#include "serial/ComTypes.h"

#include <gtest/gtest.h>

namespace {

// The rates are pinned as a whole list, order included, and then each text goes to its enumerator
// and back, so an entry known to only one of the two conversions fails here.
TEST(ComTypes, ItemTextsAndValuesRoundTrip)
{
    const QStringList rates = BaudRateItems();
    EXPECT_EQ(rates, (QStringList{"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400",
                                  "19200", "38400", "56000", "57600", "115200", "128000", "256000"}));
    for (const QString &text : rates) {
        const auto rate = StrToBaudRate(text);
        ASSERT_TRUE(rate) << text.toStdString();
        EXPECT_EQ(BaudRateToStr(*rate), text);
        // Custom has no number in its text, so toUInt would give 0; its value comes from the
        // second argument instead, as the 9600 check after the loop shows.
        if (text != "Custom") {
            // The 1 passed here is a custom rate that no listed text equals, so a listed rate that
            // wrongly fell back to it would show: "110" must give 110, not 1.
            EXPECT_EQ(BaudRateValue(*rate, 1), text.toUInt());
        }
    }
    EXPECT_EQ(BaudRateValue(TBaudRate::brCustom, 9600), 9600u);
    // For this list and the three after it only the round trip is checked; their contents are not
    // pinned as the rates are.
    for (const QString &text : DataBitsItems())
        EXPECT_EQ(DataBitsToStr(*StrToDataBits(text)), text);
    for (const QString &text : StopBitsItems())
        EXPECT_EQ(StopBitsToStr(*StrToStopBits(text)), text);
    for (const QString &text : ParityItems())
        EXPECT_EQ(ParityToStr(*StrToParity(text)), text);
    for (const QString &text : FlowControlItems())
        EXPECT_EQ(FlowControlToStr(*StrToFlowControl(text)), text);
}

TEST(ComTypes, TextsAreReadIgnoringCaseAndOthersAreRefused)
{
    EXPECT_EQ(StrToParity("none"), TParityBits::prNone);
    EXPECT_EQ(StrToParity("SPACE"), TParityBits::prSpace);
    EXPECT_EQ(StrToBaudRate("custom"), TBaudRate::brCustom);
    EXPECT_EQ(StrToStopBits("1.5"), TStopBits::sbOne5StopBits);
    // The start of "none" is not enough: a text has to match an item whole.
    EXPECT_FALSE(StrToParity("no"));
    // A number outside the list is refused rather than taken as a custom rate.
    EXPECT_FALSE(StrToBaudRate("9601"));
    EXPECT_FALSE(StrToDataBits(""));
    EXPECT_FALSE(StrToStopBits("1,5"));
}

TEST(ComTypes, FlowChoicesSetTheirFlagsAndCustomKeepsThem)
{
    // Hardware flow control sets the first pair of flags and software the second; the tests below
    // rely on that order.
    const ComFlowFlags hardware = FlowFlagsFor(TFlowControl::fcHardware, {});
    EXPECT_EQ(hardware, (ComFlowFlags{true, true, false, false}));
    // Starting from the hardware flags shows that a choice replaces what was set and does not add
    // to it.
    EXPECT_EQ(FlowFlagsFor(TFlowControl::fcSoftware, hardware), (ComFlowFlags{false, false, true, true}));
    EXPECT_EQ(FlowFlagsFor(TFlowControl::fcNone, hardware), ComFlowFlags{});
    EXPECT_EQ(FlowFlagsFor(TFlowControl::fcCustom, hardware), hardware);

    EXPECT_EQ(FlowControlOf(hardware), TFlowControl::fcHardware);
    EXPECT_EQ(FlowControlOf({}), TFlowControl::fcNone);
    EXPECT_EQ(FlowControlOf({false, false, true, true}), TFlowControl::fcSoftware);
    // Half a pair, or both pairs together, matches no named choice and so reads back as custom.
    EXPECT_EQ(FlowControlOf({false, true, false, false}), TFlowControl::fcCustom);
    EXPECT_EQ(FlowControlOf({true, true, true, true}), TFlowControl::fcCustom);
}

TEST(PortList, SortsAsTextIgnoringCaseWithoutRepeats)
{
    // Plain text order puts ttyS10 before ttyS2, since '1' sorts before '2'. Were case respected,
    // ttyacm1 would come last, after ttyUSB0. The second ttyS2 has to vanish.
    const QStringList sorted = SortPortNames(
        {"/dev/ttyUSB0", "/dev/ttyS2", "/dev/ttyS10", "/dev/ttyacm1", "/dev/ttyACM0", "/dev/ttyS2"});
    EXPECT_EQ(sorted,
              (QStringList{"/dev/ttyACM0", "/dev/ttyacm1", "/dev/ttyS10", "/dev/ttyS2", "/dev/ttyUSB0"}));
}

TEST(PortList, SystemListIsSorted)
{
    // The names depend on the machine, so the list is held against its own sorted form; an empty
    // list passes too.
    const QStringList names = ComPortNames();
    EXPECT_EQ(names, SortPortNames(names));
}

TEST(PortList, OnlyCharacterDevicesCountAsTypedPorts)
{
    // A device that exists is not enough to ask for: a directory, a missing path and an empty name
    // must each give false.
    EXPECT_TRUE(IsCharacterDevice("/dev/null"));
    EXPECT_FALSE(IsCharacterDevice("/dev"));
    EXPECT_FALSE(IsCharacterDevice("/dev/no-such-device"));
    EXPECT_FALSE(IsCharacterDevice(""));
}

// The name also becomes the end of the test's name, where GoogleTest takes only letters, digits
// and underscores.
struct WatchCase {
    const char *name;
    ComLineSample before, after;
    ComLineChanges expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const WatchCase &c, std::ostream *out)
{
    *out << c.name;
}

// HasCounts is left at its default; the table uses such samples as readings without counters.
ComLineSample Lines(bool cts, bool dsr, bool rlsd, bool ri)
{
    ComLineSample sample;
    sample.CTS = cts;
    sample.DSR = dsr;
    sample.RLSD = rlsd;
    sample.RI = ri;
    return sample;
}

ComLineSample Counts(std::uint32_t rings, std::uint32_t breaks, std::uint32_t frame, std::uint32_t overrun,
                     bool ri = false)
{
    ComLineSample sample = Lines(false, false, false, ri);
    sample.HasCounts = true;
    sample.Rings = rings;
    sample.Breaks = breaks;
    sample.Frame = frame;
    sample.Overrun = overrun;
    return sample;
}

// The braces fill the fields by position, so the parameters must keep the order of ComLineChanges.
ComLineChanges Changes(bool cts, bool dsr, bool rlsd, bool ring, bool brk, bool error)
{
    return {cts, dsr, rlsd, ring, brk, error};
}

class LineWatch : public testing::TestWithParam<WatchCase> {};

TEST_P(LineWatch, ReportsWhatChangedBetweenReadings)
{
    const WatchCase &c = GetParam();
    const ComLineChanges got = CompareLineSamples(c.before, c.after);
    // Each flag is compared alone, so that a failure names the one that differs.
    EXPECT_EQ(got.CTS, c.expected.CTS);
    EXPECT_EQ(got.DSR, c.expected.DSR);
    EXPECT_EQ(got.RLSD, c.expected.RLSD);
    EXPECT_EQ(got.Ring, c.expected.Ring);
    EXPECT_EQ(got.Break, c.expected.Break);
    EXPECT_EQ(got.LineError, c.expected.LineError);
}

// Without counters a ring is the line going high, and its fall is no event. With counters the
// count decides: 3 to 4 is a ring even if the line stays low, while the line rising at an
// unchanged 1 is none. Counters seen for the first time are only a starting point, so 7 earlier
// rings are not reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineWatch,
    testing::Values(
        WatchCase{"Quiet", Lines(true, true, false, false), Lines(true, true, false, false),
                  Changes(0, 0, 0, 0, 0, 0)},
        WatchCase{"EachLineChange", Lines(false, true, false, false), Lines(true, false, true, false),
                  Changes(1, 1, 1, 0, 0, 0)},
        WatchCase{"RingRisesWithoutCounters", Lines(0, 0, 0, false), Lines(0, 0, 0, true),
                  Changes(0, 0, 0, 1, 0, 0)},
        WatchCase{"RingFallsWithoutCounters", Lines(0, 0, 0, true), Lines(0, 0, 0, false),
                  Changes(0, 0, 0, 0, 0, 0)},
        WatchCase{"RingCounted", Counts(3, 0, 0, 0), Counts(4, 0, 0, 0), Changes(0, 0, 0, 1, 0, 0)},
        // A ring that came and went between two readings still counts.
        WatchCase{"RingCountedWhileLineStaysLow", Counts(0, 0, 0, 0), Counts(1, 0, 0, 0),
                  Changes(0, 0, 0, 1, 0, 0)},
        WatchCase{"RingLineWithCountersUnchanged", Counts(1, 0, 0, 0, false), Counts(1, 0, 0, 0, true),
                  Changes(0, 0, 0, 0, 0, 0)},
        WatchCase{"Break", Counts(0, 5, 0, 0), Counts(0, 6, 0, 0), Changes(0, 0, 0, 0, 1, 0)},
        WatchCase{"FramingError", Counts(0, 0, 1, 0), Counts(0, 0, 2, 0), Changes(0, 0, 0, 0, 0, 1)},
        WatchCase{"Overrun", Counts(0, 0, 0, 9), Counts(0, 0, 0, 10), Changes(0, 0, 0, 0, 0, 1)},
        WatchCase{"CountersFirstSeen", Lines(0, 0, 0, 0), Counts(7, 2, 1, 1), Changes(0, 0, 0, 0, 0, 0)}),
    [](const testing::TestParamInfo<WatchCase> &test) { return std::string(test.param.name); });

} // namespace
