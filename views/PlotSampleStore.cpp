// SPDX-License-Identifier: MIT
#include "views/PlotSampleStore.h"

#include <algorithm>
#include <cmath>

namespace {
// Stores samples per series in chunks of doubles and builds a pyramid of min/max buckets over them
// as they arrive. The store hands its sample count to each series as the index to write and raises
// it afterwards, so all series stay equally long. A range query reads single values at the ragged
// ends and buckets in between; times sit in a sorted list searched by bisection.
constexpr int ChunkShift = 16;
constexpr std::int64_t ChunkSize = std::int64_t{1} << ChunkShift;
constexpr std::int64_t LevelFanIn = 4;
} // namespace

struct PlotSampleStore::Series {
    std::vector<std::unique_ptr<double[]>> chunks;
    // levels[0][i] is the range of samples [64 i, 64 i + 64); levels[k + 1][i]
    // joins levels[k][4 i .. 4 i + 3]. Only whole buckets are kept.
    std::vector<std::vector<PlotRange>> levels;
    PlotRange filling; // the bucket being filled

    // Sample 70000 lies in chunk 1 (70000 >> 16) at offset 4464 (70000 - 65536).
    double at(std::int64_t sample) const { return chunks[sample >> ChunkShift][sample & (ChunkSize - 1)]; }

    // Samples must come in order from 0 without gaps, since a chunk is added only at its first
    // sample and left uninitialised until written.
    void append(std::int64_t sample, double value)
    {
        if ((sample & (ChunkSize - 1)) == 0)
            chunks.push_back(std::make_unique_for_overwrite<double[]>(ChunkSize));
        chunks[sample >> ChunkShift][sample & (ChunkSize - 1)] = value;
        filling.include(value);
        if ((sample + 1) % BucketSamples != 0)
            return;
        if (levels.empty())
            levels.emplace_back();
        levels[0].push_back(filling);
        filling = PlotRange();
        // Every fourth bucket of a level closes one above: the 16th of level 0 completes the 4th
        // of level 1, which completes the first of level 2. A level just created holds one bucket,
        // which ends the loop.
        for (std::size_t level = 0; levels[level].size() % LevelFanIn == 0; ++level) {
            if (level + 1 == levels.size())
                levels.emplace_back();
            PlotRange joined;
            for (auto it = levels[level].end() - LevelFanIn; it != levels[level].end(); ++it)
                joined.include(*it);
            levels[level + 1].push_back(joined);
        }
    }
};

PlotSampleStore::PlotSampleStore() = default;
PlotSampleStore::~PlotSampleStore() = default;

void PlotSampleStore::AddSeries()
{
    auto series = std::make_unique<Series>();
    // Filling the past with NaN keeps sample numbers and bucket indices equal across series; it
    // costs a pass over all samples so far.
    for (std::int64_t sample = 0; sample < size_; ++sample)
        series->append(sample, std::nan(""));
    series_.push_back(std::move(series));
}

void PlotSampleStore::Append(const double *values, std::int64_t timeMs)
{
    for (std::size_t i = 0; i < series_.size(); ++i)
        series_[i]->append(size_, values[i]);
    // A time that repeats or goes back adds no entry, so the list stays sorted for the search in
    // TimeMs.
    if (times_.empty() || timeMs > times_.back().second)
        times_.emplace_back(size_, timeMs);
    ++size_;
}

double PlotSampleStore::Value(int series, std::int64_t sample) const
{
    return series_[static_cast<std::size_t>(series)]->at(sample);
}

std::int64_t PlotSampleStore::TimeMs(std::int64_t sample) const
{
    // With entries (0, 100) and (5, 200), sample 4 stops at the second entry and takes 100 from
    // the one before.
    const auto after = std::upper_bound(times_.begin(), times_.end(), sample,
                                        [](std::int64_t s, const auto &entry) { return s < entry.first; });
    return after == times_.begin() ? 0 : std::prev(after)->second;
}

PlotRange PlotSampleStore::Range(int seriesIndex, std::int64_t first, std::int64_t last) const
{
    PlotRange range;
    const Series &series = *series_[static_cast<std::size_t>(seriesIndex)];
    first = std::max<std::int64_t>(first, 0);
    last = std::min(last, size_);
    // Single values up to whole buckets at both ends, the whole buckets
    // (only those already summed) from the highest level that fits.
    const std::int64_t wholeEnd = std::min(last, size_ / BucketSamples * BucketSamples);
    // For 200 samples, wholeEnd is 192: a range from 10 reads 10 to 63 singly, and one starting at
    // 192 is read singly throughout.
    while (first < last && (first % BucketSamples != 0 || first >= wholeEnd))
        range.include(series.at(first++));
    while (last > first && last % BucketSamples != 0)
        range.include(series.at(--last));
    std::int64_t low = first / BucketSamples, high = last / BucketSamples;
    for (std::size_t level = 0; low < high && level < series.levels.size(); ++level) {
        const std::vector<PlotRange> &buckets = series.levels[level];
        if (level + 1 == series.levels.size()) {
            for (std::int64_t i = low; i < high; ++i)
                range.include(buckets[static_cast<std::size_t>(i)]);
            break;
        }
        // Buckets 1 to 19 take 1, 2 and 3 here, then continue as buckets 1 to 4 one level up.
        while (low < high && low % LevelFanIn != 0)
            range.include(buckets[static_cast<std::size_t>(low++)]);
        while (high > low && high % LevelFanIn != 0)
            range.include(buckets[static_cast<std::size_t>(--high)]);
        low /= LevelFanIn;
        high /= LevelFanIn;
    }
    return range;
}

std::span<const PlotRange> PlotSampleStore::Summary(int seriesIndex, int level) const
{
    const Series &series = *series_[static_cast<std::size_t>(seriesIndex)];
    if (level < 0 || static_cast<std::size_t>(level) >= series.levels.size())
        return {};
    // The span points into the level's vector, so a later append or clear may invalidate it.
    return series.levels[static_cast<std::size_t>(level)];
}

void PlotSampleStore::clear()
{
    series_.clear();
    times_.clear();
    size_ = 0;
}
