// SPDX-License-Identifier: MIT
#include "views/PlotLineParser.h"

#include <charconv>
#include <cmath>

namespace {

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isWordStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// A name in a line of names: a letter or '_' first, then letters, digits, '_', '-', '.'.
bool isWord(std::string_view token)
{
    if (token.empty() || !isWordStart(token.front()))
        return false;
    for (char c : token) {
        if (!isWordStart(c) && !isDigit(c) && c != '-' && c != '.')
            return false;
    }
    return true;
}

template <typename Visit>
void forEachToken(std::string_view line, Visit visit)
{
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSeparator(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !isSeparator(line[i]))
            ++i;
        if (i > start)
            visit(line.substr(start, i - start));
    }
}

} // namespace

std::optional<double> ParsePlotNumber(std::string_view token)
{
    std::size_t start = 0;
    if (!token.empty() && (token[0] == '+' || token[0] == '-'))
        start = 1;
    // from_chars would also take "inf", "nan" and a lone exponent; a number
    // starts with a digit or a point followed by one.
    if (start >= token.size())
        return std::nullopt;
    const char first = token[start];
    if (!isDigit(first) && !(first == '.' && start + 1 < token.size() && isDigit(token[start + 1])))
        return std::nullopt;
    // from_chars takes '-' but not '+'.
    const char *begin = token.data() + (token[0] == '+' ? 1 : 0);
    const char *end = token.data() + token.size();
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void PlotLineParser::Parse(std::string_view line, std::vector<PlotValue> &out)
{
    out.clear();
    found_.clear();
    int positions = 0;
    bool onlyWords = true;
    int words = 0;
    std::string_view pendingLabel; // "label:" waiting for its number in the next token
    forEachToken(line, [&](std::string_view token) {
        if (!pendingLabel.empty()) {
            const std::string_view label = pendingLabel;
            pendingLabel = {};
            if (const std::optional<double> value = ParsePlotNumber(token)) {
                onlyWords = false;
                found_.push_back({label, 0, *value});
                return;
            }
        }
        if (const std::optional<double> value = ParsePlotNumber(token)) {
            onlyWords = false;
            found_.push_back({{}, ++positions, *value});
            return;
        }
        const std::size_t mark = token.find_first_of(":=");
        if (mark != std::string_view::npos) {
            onlyWords = false;
            if (mark == 0)
                return;
            const std::string_view label = token.substr(0, mark);
            if (mark + 1 == token.size())
                pendingLabel = label;
            else if (const std::optional<double> value = ParsePlotNumber(token.substr(mark + 1)))
                found_.push_back({label, 0, *value});
            return;
        }
        if (isWord(token))
            ++words;
        else
            onlyWords = false;
    });
    if (onlyWords && words > 0) {
        candidateNames_.clear();
        forEachToken(line, [this](std::string_view token) { candidateNames_.emplace_back(token); });
        return;
    }
    // A line of words names the positions only when the next line of plain
    // values has as many: a banner before them names nothing.
    if (positions > 0 && !candidateNames_.empty()) {
        if (static_cast<std::size_t>(positions) == candidateNames_.size()) {
            positionNames_ = std::move(candidateNames_);
            positionSeries_.clear();
        }
        candidateNames_.clear();
    }
    for (const Found &value : found_) {
        const int series = value.label.empty() ? seriesOfPosition(value.position) : seriesOf(value.label);
        if (series >= 0)
            out.push_back({series, value.value});
    }
}

int PlotLineParser::seriesOfPosition(int position)
{
    const auto index = static_cast<std::size_t>(position - 1);
    if (index < positionSeries_.size() && positionSeries_[index] >= 0)
        return positionSeries_[index];
    const int series =
        seriesOf(index < positionNames_.size() ? positionNames_[index] : std::to_string(position));
    if (series >= 0) {
        if (positionSeries_.size() <= index)
            positionSeries_.resize(index + 1, -1);
        positionSeries_[index] = series;
    }
    return series;
}

int PlotLineParser::seriesOf(std::string_view name)
{
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name)
            return static_cast<int>(i);
    }
    if (names_.size() >= MaxSeries) {
        if (dropped_.empty())
            dropped_ = name;
        return -1;
    }
    names_.emplace_back(name);
    return static_cast<int>(names_.size() - 1);
}

std::optional<std::string> PlotLineParser::TakeDroppedName()
{
    if (dropped_.empty() || droppedTold_)
        return std::nullopt;
    droppedTold_ = true;
    return dropped_;
}

void PlotLineParser::clear()
{
    names_.clear();
    positionNames_.clear();
    candidateNames_.clear();
    positionSeries_.clear();
    dropped_.clear();
    droppedTold_ = false;
}
