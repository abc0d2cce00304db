// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One number of a line and the series it belongs to.
struct PlotValue {
    int series;
    double value;
};

// Reads the numbers of a text line for the Plot View. Values are separated by
// spaces, tabs or commas; a value is a number (sign, decimals, exponent) or
// "label:value" / "label=value" ("label: value" too). Unlabelled values are
// named by their position among the line's numbers ("1", "2", ...), unless a
// line of words alone ("time temp hum") named the positions: it does when the
// next line of plain values has as many of them. Anything else is skipped. Series are numbered in the order
// their names first came, up to MaxSeries; values of later names are dropped.
class PlotLineParser {
public:
    static constexpr int MaxSeries = 16;

    // The values of one line, in the line's order (out is emptied first).
    void Parse(std::string_view line, std::vector<PlotValue> &out);

    const std::vector<std::string> &Names() const { return names_; }
    // The first name that found no room, told once.
    std::optional<std::string> TakeDroppedName();
    // Forgets the series and the position names.
    void clear();

private:
    int seriesOf(std::string_view name);
    int seriesOfPosition(int position);

    // A value of the line being read: labelled, or the nth plain one.
    struct Found {
        std::string_view label;
        int position;
        double value;
    };

    std::vector<std::string> names_;
    std::vector<std::string> positionNames_;
    std::vector<std::string> candidateNames_; // a line of words, until the next values
    std::vector<Found> found_;
    std::vector<int> positionSeries_; // cache: the series of each position, -1 unknown
    std::vector<int> labelGuess_;     // cache: the series of each labelled value's place last time
    std::string dropped_;
    bool droppedTold_ = false;
};

// A number as a whole token: optional sign, digits with an optional point,
// optional exponent; nothing else (no "inf", "nan", hex or trailing text).
std::optional<double> ParsePlotNumber(std::string_view token);
