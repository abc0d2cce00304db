// SPDX-License-Identifier: MIT
#include "views/PlotSampleStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Checks a store of plotted samples: the smallest and largest value over any window, the values
// kept and their times. The ranges the store returns must match those this helper finds by
// visiting each sample of the half-open window [first, last). The random series contain NaN gaps,
// and one series joins only after samples have been stored.
PlotRange naiveRange(const std::vector<double> &values, std::int64_t first, std::int64_t last)
{
    PlotRange range;
    for (std::int64_t i = first; i < last; ++i)
        range.include(values[static_cast<std::size_t>(i)]);
    return range;
}

void expectSameRange(const PlotRange &got, const PlotRange &want, std::int64_t first, std::int64_t last)
{
    // An empty range has no bounds worth comparing, so emptiness is settled first.
    ASSERT_EQ(got.empty(), want.empty()) << "[" << first << ", " << last << ")";
    if (!want.empty()) {
        // NaN never equals NaN, so a gap that got into a bound would fail here even if both sides
        // had it.
        EXPECT_EQ(got.min, want.min) << "[" << first << ", " << last << ")";
        EXPECT_EQ(got.max, want.max) << "[" << first << ", " << last << ")";
    }
}

// Sizes around the bucket edges and deep enough for several levels.
class PlotSummary : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(PlotSummary, AgreesWithANaiveMinMaxOverRandomWindows)
{
    const std::int64_t samples = GetParam();
    std::mt19937_64 random(static_cast<std::uint64_t>(samples) * 7919u + 1);
    std::normal_distribution<double> step(0, 1);
    std::uniform_real_distribution<double> chance(0, 1);

    // Two series: a random walk with gaps, and one that starts late and has long gaps.
    PlotSampleStore store;
    store.AddSeries();
    std::vector<double> walk, late;
    double level = 0;
    // For 0 and 1 samples this is 0. With no samples the loop never runs and only one series
    // exists; with one, the second series is added before the first sample.
    const std::int64_t lateStart = samples / 3;
    for (std::int64_t i = 0; i < samples; ++i) {
        if (i == lateStart)
            store.AddSeries();
        level += step(random);
        walk.push_back(chance(random) < 0.05 ? std::nan("") : level);
        // After its start the late series has gaps 500 samples long in every 1500: 500 to 999,
        // 2000 to 2499 and so on.
        late.push_back(i < lateStart || (i / 500) % 3 == 1 ? std::nan("") : step(random) * 100);
        // Holds both values even while the store has a single series; Append is given no count.
        const double row[2] = {walk.back(), late.back()};
        store.Append(row, 1000 + i);
    }
    ASSERT_EQ(store.size(), samples);
    ASSERT_EQ(store.SeriesCount(), samples > lateStart ? 2 : 1);

    // samples itself can be drawn, as last is exclusive; two equal draws test the empty window.
    std::uniform_int_distribution<std::int64_t> position(0, samples);
    for (int window = 0; window < 2000; ++window) {
        std::int64_t first = position(random), last = position(random);
        if (first > last)
            std::swap(first, last);
        expectSameRange(store.Range(0, first, last), naiveRange(walk, first, last), first, last);
        if (store.SeriesCount() == 2)
            expectSameRange(store.Range(1, first, last), naiveRange(late, first, last), first, last);
    }
    expectSameRange(store.Range(0, 0, samples), naiveRange(walk, 0, samples), 0, samples);
    for (std::int64_t i = 0; i < samples; i += 97) {
        // Gaps must come back as NaN, which == can't confirm.
        const double kept = store.Value(0, i), sent = walk[static_cast<std::size_t>(i)];
        EXPECT_TRUE(kept == sent || (std::isnan(kept) && std::isnan(sent))) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlotSummary,
                         ::testing::Values(0, 1, 63, 64, 65, 255, 256, 257, 1024, 4097, 70'001));

TEST(PlotSampleStoreTest, SamplesOfOneTimeShareItAndClearForgetsAll)
{
    PlotSampleStore store;
    store.AddSeries();
    const double value = 1;
    // With one series, the address of a single double serves as the row.
    for (std::int64_t time : {10, 10, 10, 25, 25, 40})
        store.Append(&value, time);
    store.Append(&value, 30); // a clock set back: times never go back
    // The time 30 arrives after 40 and is stored as 40.
    const std::vector<std::int64_t> want = {10, 10, 10, 25, 25, 40, 40};
    for (std::int64_t i = 0; i < store.size(); ++i)
        EXPECT_EQ(store.TimeMs(i), want[static_cast<std::size_t>(i)]) << i;

    store.clear();
    EXPECT_TRUE(store.empty());
    EXPECT_EQ(store.SeriesCount(), 0);
}

} // namespace
