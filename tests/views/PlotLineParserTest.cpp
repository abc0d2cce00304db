// SPDX-License-Identifier: MIT
#include "views/PlotLineParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <charconv>
#include <random>
#include <string>
#include <vector>

namespace {

// Each line's values as "name=value name=value", in the line's order.
std::vector<std::string> readLines(PlotLineParser &parser, const std::vector<std::string> &lines)
{
    std::vector<std::string> read;
    // One vector serves all the lines, so Parse has to replace its contents; values left from the
    // line before would show up in the next result.
    std::vector<PlotValue> values;
    for (const std::string &line : lines) {
        parser.Parse(line, values);
        std::string shown;
        for (const PlotValue &value : values) {
            // The shortest text that reads back as the same double takes at most 24 characters, so
            // 32 are enough.
            char number[32];
            const auto end = std::to_chars(number, number + sizeof number, value.value).ptr;
            // A value carries the index of its series in Names(), not the name itself; at() throws
            // if the index has no name.
            shown += (shown.empty() ? "" : " ") + parser.Names().at(static_cast<std::size_t>(value.series))
                     + "=" + std::string(number, end);
        }
        read.push_back(shown);
    }
    return read;
}

// One case feeds its lines to a single parser. The name becomes part of the test's name, so it may
// hold only letters, digits and underscores.
struct ParseCase {
    const char *name;
    std::vector<std::string> lines;
    std::vector<std::string> values; // per line
    // Covers the whole case rather than a line, as names collect over all of them.
    std::vector<std::string> series; // names in the order they came
};

class PlotLineParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(PlotLineParsing, NamesEachValue)
{
    const ParseCase &c = GetParam();
    // The same parser reads every line of the case, so names found on one line apply to those
    // after it.
    PlotLineParser parser;
    EXPECT_EQ(readLines(parser, c.lines), c.values);
    EXPECT_EQ(parser.Names(), c.series);
}

// A line of labels gives no values but names the positions of later lines: after "a b", "3 4"
// reads as a=3 b=4. A name joins the list with its first value, which is why e comes before c and
// d although "c d" was read earlier. Old names stay in the list after a rename. Values with their
// own label don't use up a position, so in "7 load:3 8" the 8 is number 2. An empty field between
// commas doesn't either.
INSTANTIATE_TEST_SUITE_P(
    Lines, PlotLineParsing,
    ::testing::Values(
        ParseCase{"Spaces", {"512 498 1023"}, {"1=512 2=498 3=1023"}, {"1", "2", "3"}},
        ParseCase{"TabsAndRepeats", {"\t1\t\t-2 \t3"}, {"1=1 2=-2 3=3"}, {"1", "2", "3"}},
        ParseCase{"Commas", {"1.5,2.25,,3"}, {"1=1.5 2=2.25 3=3"}, {"1", "2", "3"}},
        ParseCase{"Labels", {"temp:21.7,hum:40"}, {"temp=21.7 hum=40"}, {"temp", "hum"}},
        ParseCase{"Equals", {"a=1 b=-0.5"}, {"a=1 b=-0.5"}, {"a", "b"}},
        ParseCase{"LabelThenSpace", {"temp: 21.7 hum: 40"}, {"temp=21.7 hum=40"}, {"temp", "hum"}},
        ParseCase{
            "Exponents", {"1e3 -2.5E-2 +4e+1 .5"}, {"1=1000 2=-0.025 3=40 4=0.5"}, {"1", "2", "3", "4"}},
        ParseCase{
            "SubsetsOfLabels", {"x:1,y:2", "y:3", "z:4,x:5"}, {"x=1 y=2", "y=3", "z=4 x=5"}, {"x", "y", "z"}},
        ParseCase{"Junk",
                  {"Booting v1.2 ...", "temp:abc hum:40 inf nan 0x1F 12abc -", "OK 7"},
                  {"", "hum=40", "1=7"},
                  {"hum", "1"}},
        ParseCase{"JunkKeepsPositions", {"value 5 and 6"}, {"1=5 2=6"}, {"1", "2"}},
        ParseCase{"LabelsLine",
                  {"time temp hum", "1 21.5 40", "2 21.6"},
                  {"", "time=1 temp=21.5 hum=40", "time=2 temp=21.6"},
                  {"time", "temp", "hum"}},
        ParseCase{"LaterLabelsLineRenames",
                  {"1 2", "a b", "3 4", "c d", "e:0", "5 6"},
                  {"1=1 2=2", "", "a=3 b=4", "", "e=0", "c=5 d=6"},
                  {"1", "2", "a", "b", "e", "c", "d"}},
        ParseCase{"BannerNamesNothing",
                  {"sensor board v2 ready", "512 498", "time temp", "1 2"},
                  {"", "1=512 2=498", "", "time=1 temp=2"},
                  {"1", "2", "time", "temp"}},
        ParseCase{"MixedLabelledAndPositional", {"7 load:3 8"}, {"1=7 load=3 2=8"}, {"1", "load", "2"}}),
    [](const ::testing::TestParamInfo<ParseCase> &param) { return std::string(param.param.name); });

TEST(PlotLineParserTest, KeepsSixteenSeriesAndTellsTheFirstLeftOutOnce)
{
    PlotLineParser parser;
    std::string line;
    // Eighteen names, two more than the parser keeps.
    for (int i = 1; i <= 18; ++i)
        line += "s" + std::to_string(i) + ":" + std::to_string(i) + " ";
    std::vector<PlotValue> values;
    parser.Parse(line, values);
    // Must hold before back() is called on the vector.
    ASSERT_EQ(values.size(), 16u);
    // Series are numbered from 0, so the sixteenth, s16, has index 15.
    EXPECT_EQ(values.back().series, 15);
    EXPECT_EQ(values.back().value, 16);
    ASSERT_EQ(parser.Names().size(), 16u);
    EXPECT_EQ(parser.Names().back(), "s16");
    // Taking the name also clears it, so the second call finds nothing. Only s17 is told, though
    // s18 was left out too.
    EXPECT_EQ(parser.TakeDroppedName(), std::optional<std::string>("s17"));
    EXPECT_EQ(parser.TakeDroppedName(), std::nullopt);

    // Known names still plug in; the unknown stay out, untold again.
    parser.Parse("s3:30 s19:1", values);
    // s3 keeps its index 2 even as the first value on the line, and s19 yields no value.
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].series, 2);
    EXPECT_EQ(parser.TakeDroppedName(), std::nullopt);

    // Clearing frees the places, so a new name is accepted again.
    parser.clear();
    EXPECT_TRUE(parser.Names().empty());
    parser.Parse("only:1", values);
    EXPECT_EQ(parser.Names(), std::vector<std::string>{"only"});
}

struct NumberCase {
    const char *text;
    // Empty when the text as a whole is not a finite number.
    std::optional<double> value;
};

class PlotNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(PlotNumbers, ReadsWholeTokensOnly)
{
    EXPECT_EQ(ParsePlotNumber(GetParam().text), GetParam().value) << GetParam().text;
}

// A point may lead or trail as long as there is a digit, so "2." and "-.25" are read while "." is
// not. 1e999 is too large for a double and is refused rather than read as infinity, and trailing
// text as in 21.7C spoils the whole token.
INSTANTIATE_TEST_SUITE_P(Tokens, PlotNumbers,
                         ::testing::Values(NumberCase{"0", 0.0}, NumberCase{"-17", -17.0},
                                           NumberCase{"+3.5", 3.5}, NumberCase{"2.", 2.0},
                                           NumberCase{"-.25", -0.25}, NumberCase{"6.02e23", 6.02e23},
                                           NumberCase{"1E-3", 1e-3}, NumberCase{"", std::nullopt},
                                           NumberCase{"+", std::nullopt}, NumberCase{"-", std::nullopt},
                                           NumberCase{".", std::nullopt}, NumberCase{"e5", std::nullopt},
                                           NumberCase{"1e", std::nullopt}, NumberCase{"inf", std::nullopt},
                                           NumberCase{"-nan", std::nullopt},
                                           NumberCase{"1e999", std::nullopt}, NumberCase{"+-1", std::nullopt},
                                           NumberCase{"21.7C", std::nullopt}));

TEST(PlotLineParserTest, ReadsEveryDecimalAsTheNearestDouble)
{
    // Random decimals of 1 to 17 digits with the point anywhere: the same
    // double as the standard library's correctly rounded reading.
    std::mt19937_64 random(2024);
    // Decimals of 17 digits can exceed the 53 bits a double holds, so many of these readings
    // depend on correct rounding.
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + static_cast<int>(random() % 17);
        std::string text = random() % 2 ? "-" : "";
        // Ranges from 0 to digits. With 3 digits, a point of 1 gives a text like 4.56, while 0 and
        // 3 give a plain integer, because the loop writes no point before the first digit or after
        // the last.
        const int point = static_cast<int>(random() % static_cast<std::uint64_t>(digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0)
                text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        double expected = 0;
        // from_chars takes a leading minus but no plus, so the text is built with a minus or no
        // sign.
        std::from_chars(text.data(), text.data() + text.size(), expected);
        const std::optional<double> read = ParsePlotNumber(text);
        ASSERT_TRUE(read.has_value()) << text;
        // Compared on its own because -0.0 equals 0.0, so a lost sign on zero would pass the value
        // check.
        ASSERT_EQ(std::signbit(*read), std::signbit(expected)) << text;
        ASSERT_EQ(*read, expected) << text;
    }
}

} // namespace
