// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

// The least and greatest value of a stretch of samples; empty (min > max)
// when the stretch holds no value.
struct PlotRange {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();

    bool empty() const { return !(min <= max); }
    void include(double value)
    {
        // NaN (no value) compares false and is left out.
        if (value < min)
            min = value;
        if (value > max)
            max = value;
    }
    void include(const PlotRange &other)
    {
        if (other.min < min)
            min = other.min;
        if (other.max > max)
            max = other.max;
    }
};

// Every sample the Plot View keeps: one value per series (NaN where a line
// had none), the time each sample came, and a min/max pyramid per series so
// that the range of any stretch costs a few dozen steps however long it is.
// Values are doubles in chunks that never move, so memory grows by 8 bytes a
// value and never doubles at once; the pyramid adds 1/3 byte a value.
class PlotSampleStore {
public:
    // Samples a level-0 summary covers; each level above joins four of the one below.
    static constexpr std::int64_t BucketSamples = 64;

    PlotSampleStore();
    ~PlotSampleStore();
    PlotSampleStore(const PlotSampleStore &) = delete;
    PlotSampleStore &operator=(const PlotSampleStore &) = delete;

    // A new series, without values for the samples so far.
    void AddSeries();
    int SeriesCount() const { return static_cast<int>(series_.size()); }
    // One sample: a value for each series (NaN for none), received at timeMs.
    void Append(const double *values, std::int64_t timeMs);

    std::int64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    double Value(int series, std::int64_t sample) const;
    // When the sample came; times never go back.
    std::int64_t TimeMs(std::int64_t sample) const;
    // The range of one series over the samples [first, last).
    PlotRange Range(int series, std::int64_t first, std::int64_t last) const;
    // The whole buckets of one summary level: bucket i covers the samples
    // [i * LevelSamples(level), (i + 1) * LevelSamples(level)).
    std::span<const PlotRange> Summary(int series, int level) const;
    static constexpr std::int64_t LevelSamples(int level) { return BucketSamples << (2 * level); }
    // Forgets every sample and series.
    void clear();

private:
    struct Series;

    std::vector<std::unique_ptr<Series>> series_;
    std::int64_t size_ = 0;
    // (first sample, time): a new entry only when the time changes, so the
    // samples of one received block share one.
    std::vector<std::pair<std::int64_t, std::int64_t>> times_;
};
