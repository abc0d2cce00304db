// SPDX-License-Identifier: MIT
#include "views/StringLineAssembler.h"
#include "views/StringLineStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct RecordedLines : LineSink {
    void AddLine(const char *text, std::size_t length) override { lines.emplace_back(text, length); }
    void PendingLineChanged(std::string_view pending) override { toldPending = pending; }
    std::vector<std::string> lines;
    std::string toldPending; // what the view shows under its lines
};

struct AssemblyCase {
    const char *name;
    std::vector<std::string> blocks;
    std::vector<std::string> lines;
    std::vector<std::string> endFlags; // after each block
    std::string pending;
};

class LineAssembly : public ::testing::TestWithParam<AssemblyCase> {};

TEST_P(LineAssembly, GivesTheLinesTheEndFlagAndThePendingLine)
{
    const AssemblyCase &c = GetParam();
    StringLineAssembler assembler;
    RecordedLines view;
    std::vector<std::string> flags;
    std::int64_t finished = 0;
    for (const std::string &block : c.blocks) {
        finished += assembler.Assemble(reinterpret_cast<const std::uint8_t *>(block.data()),
                                       static_cast<std::int64_t>(block.size()), &view);
        flags.push_back(StringLineAssembler::EndFlagText(assembler.LastLineEnd()));
    }
    EXPECT_EQ(view.lines, c.lines);
    EXPECT_EQ(finished, static_cast<std::int64_t>(c.lines.size()));
    EXPECT_EQ(flags, c.endFlags);
    EXPECT_EQ(assembler.PendingLine(), c.pending);
    EXPECT_EQ(view.toldPending, c.pending);
}

const std::string Del(1, '\x7f');

INSTANTIATE_TEST_SUITE_P(
    Cases, LineAssembly,
    ::testing::Values(
        AssemblyCase{"CrLfInOneBlock", {"AB\r\nCD"}, {"AB"}, {"0x0D0A"}, "CD"},
        AssemblyCase{"CrAtABlockEndThenLf", {"AB\r", "\nCD\r"}, {"AB", "", "CD"}, {"0x0D", "0x0D"}, ""},
        AssemblyCase{
            "FlagAfterEachLineOfTheSecondBlock", {"AB\r", "\nCD"}, {"AB", ""}, {"0x0D", "0x0A"}, "CD"},
        AssemblyCase{"ControlAndHighBytesShowAsDel",
                     {std::string("A\tB\xC8\x7F\x01\r")},
                     {"A" + Del + "B" + Del + Del + Del},
                     {"0x0D"},
                     ""},
        AssemblyCase{"SingleNul", {std::string(1, '\0')}, {""}, {"0x00"}, ""},
        AssemblyCase{
            "LongLinesWithControlAndHighBytes",
            {std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ\x01\xC8\r\n0123456789abcdefghij\nxyz~\x7F\x80\xFF")},
            {"ABCDEFGHIJKLMNOPQRSTUVWXYZ" + Del + Del, "0123456789abcdefghij"},
            {"0x0A"},
            "xyz~" + Del + Del + Del},
        AssemblyCase{"EndsAtTheFifteenthAndSixteenthBytes",
                     {"0123456789ABCD\r0123456789ABCDE\r\n0123456789ABCDEF" + std::string(1, '\0') + "Z"},
                     {"0123456789ABCD", "0123456789ABCDE", "0123456789ABCDEF"},
                     {"0x00"},
                     "Z"},
        AssemblyCase{"TwoCrs", {"AB\r\r"}, {"AB", ""}, {"0x0D"}, ""},
        AssemblyCase{"LfThenCr", {"\n\r"}, {"", ""}, {"0x0D"}, ""},
        AssemblyCase{"NoLineEnd", {"AB", "CD"}, {}, {"", ""}, "ABCD"},
        AssemblyCase{"FlagKeptWithoutALineEnd", {"X\n", "YZ"}, {"X"}, {"0x0A", "0x0A"}, "YZ"},
        AssemblyCase{"PendingJoinsTheNextLine", {"AB", std::string("C\0D", 3)}, {"ABC"}, {"", "0x00"}, "D"},
        AssemblyCase{"EmptyBlock", {""}, {}, {""}, ""}),
    [](const auto &test) { return std::string(test.param.name); });

TEST(LineAssembler, WithoutASinkLinesFinishButGoNowhere)
{
    StringLineAssembler assembler;
    const std::string block = "AB\r\nCD";
    EXPECT_EQ(assembler.Assemble(reinterpret_cast<const std::uint8_t *>(block.data()), 6, nullptr), 1);
    EXPECT_EQ(assembler.PendingLine(), "CD");
    EXPECT_EQ(assembler.Assemble(nullptr, 5, nullptr), 0);
    EXPECT_EQ(assembler.Assemble(reinterpret_cast<const std::uint8_t *>(block.data()), -1, nullptr), 0);
    EXPECT_EQ(assembler.PendingLine(), "CD");
}

TEST(LineStore, KeepsEveryLineAndJoinsASelection)
{
    StringLineStore store;
    EXPECT_EQ(store.Text(0, 5, "\n"), "");
    const std::vector<std::string> lines{"first", "", "third line", std::string(300000, 'x'), "last"};
    for (const std::string &line : lines)
        store.AppendLine(line.data(), line.size());
    ASSERT_EQ(store.LineCount(), 5);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(store.LineLength(static_cast<std::int64_t>(i)), static_cast<std::int64_t>(lines[i].size()));
        EXPECT_EQ(store.Line(static_cast<std::int64_t>(i)), lines[i]); // the long one spans two store pages
    }
    EXPECT_EQ(store.Text(0, 2, "\n"), "first\n\nthird line");
    EXPECT_EQ(store.Text(4, 4, "\r\n"), "last");
    EXPECT_EQ(store.Text(3, 99, "|"), std::string(300000, 'x') + "|last");
    store.clear();
    EXPECT_EQ(store.LineCount(), 0);
    EXPECT_EQ(store.ByteCount(), 0);
}

} // namespace
