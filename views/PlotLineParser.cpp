// SPDX-License-Identifier: MIT
#include "views/PlotLineParser.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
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

// Most values are short decimals: up to 15 digits make an exact integer,
// and dividing it by an exact power of ten is then correctly rounded, the
// same double from_chars gives at a fraction of its cost. False for anything
// else (exponents, long mantissas, junk), which the slow path decides.
bool readShortDecimal(const char *at, const char *end, double &value)
{
    static constexpr double Powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = *at == '-';
    if (*at == '-' || *at == '+')
        ++at;
    std::uint64_t digits = 0; // wraps only past 19 digits, which are refused below
    int count = 0;
    const char *point = nullptr;
    for (; at < end; ++at) {
        const auto digit = static_cast<unsigned>(*at - '0');
        if (digit < 10) {
            digits = digits * 10 + digit;
            ++count;
        } else if (*at == '.' && !point) {
            point = at;
        } else {
            return false;
        }
    }
    if (count == 0 || count > 15)
        return false;
    value = static_cast<double>(digits) / Powers[point ? end - point - 1 : 0];
    if (negative)
        value = -value;
    return true;
}

} // namespace

std::optional<double> ParsePlotNumber(std::string_view token)
{
    if (token.empty())
        return std::nullopt;
    double value = 0;
    if (readShortDecimal(token.data(), token.data() + token.size(), value))
        return value;
    std::size_t start = 0;
    if (token[0] == '+' || token[0] == '-')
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
    const char *at = line.data();
    const char *const end = at + line.size();
    while (at < end) {
        while (at < end && isSeparator(*at))
            ++at;
        if (at == end)
            break;
        // One pass over the token finds its end and its label mark.
        const char *const start = at;
        const char *mark = nullptr;
        for (; at < end && !isSeparator(*at); ++at) {
            if (!mark && (*at == ':' || *at == '='))
                mark = at;
        }
        const std::string_view token(start, static_cast<std::size_t>(at - start));
        if (!pendingLabel.empty()) {
            const std::string_view label = pendingLabel;
            pendingLabel = {};
            if (!mark) {
                if (const std::optional<double> value = ParsePlotNumber(token)) {
                    onlyWords = false;
                    found_.push_back({label, 0, *value});
                    continue;
                }
            }
        }
        if (mark) {
            onlyWords = false;
            if (mark == start)
                continue;
            const std::string_view label(start, static_cast<std::size_t>(mark - start));
            if (mark + 1 == at)
                pendingLabel = label;
            else if (const std::optional<double> value =
                         ParsePlotNumber(std::string_view(mark + 1, static_cast<std::size_t>(at - mark - 1))))
                found_.push_back({label, 0, *value});
            continue;
        }
        if (const std::optional<double> value = ParsePlotNumber(token)) {
            onlyWords = false;
            found_.push_back({{}, ++positions, *value});
        } else if (isWord(token)) {
            ++words;
        } else {
            onlyWords = false;
        }
    }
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
    for (std::size_t i = 0; i < found_.size(); ++i) {
        const Found &value = found_[i];
        int series;
        if (value.label.empty()) {
            series = seriesOfPosition(value.position);
        } else {
            // Lines mostly repeat their labels in the same order: try the
            // series the same place had last time first.
            if (labelGuess_.size() <= i)
                labelGuess_.resize(i + 1, -1);
            const int guess = labelGuess_[i];
            series = guess >= 0 && names_[static_cast<std::size_t>(guess)] == value.label
                         ? guess
                         : seriesOf(value.label);
            labelGuess_[i] = series;
        }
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
    labelGuess_.clear();
    dropped_.clear();
    droppedTold_ = false;
}
