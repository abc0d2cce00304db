// SPDX-License-Identifier: MIT
#include "views/StringLineAssembler.h"
#include "views/StringLineStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds blocks of bytes to a line assembler and checks the finished lines, the end flag and the
// pending line, then checks how a line store gives lines back. Most assembler tests pass this sink
// along with each block, so that what reaches a view can be compared with what the assembler
// itself reports. The assembler keeps its unfinished line from block to block, which is why each
// case gets a new one. The store tests append lines directly and read them back whole, in part and
// as a joined range.
struct RecordedLines : LineSink {
    // Copies exactly length bytes, so the text needs no NUL at its end.
    void AddLine(const char *text, std::size_t length) override { lines.emplace_back(text, length); }
    // The text is copied because a string_view does not own its bytes and is compared only after
    // the call is over.
    void PendingLineChanged(std::string_view pending) override { toldPending = pending; }
    std::vector<std::string> lines;
    std::string toldPending; // what the view shows under its lines
};

struct AssemblyCase {
    const char *name;
    std::vector<std::string> blocks;
    std::vector<std::string> lines;
    // Holds one entry per block and not per line: a block that ends several lines shows only its
    // last line end.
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
    // The returned counts, summed over the blocks, must match the lines the sink got.
    EXPECT_EQ(finished, static_cast<std::int64_t>(c.lines.size()));
    EXPECT_EQ(flags, c.endFlags);
    EXPECT_EQ(assembler.PendingLine(), c.pending);
    // The sink must have been told the same pending text as the assembler holds, or the view would
    // show a stale last line.
    EXPECT_EQ(view.toldPending, c.pending);
}

// The single byte 0x7F, which takes the place of each control byte, and of each high byte outside
// UTF-8.
const std::string Del(1, '\x7f');

// CR LF within one block is one line end with the flag 0x0D0A. Cut between blocks it is two:
// "AB\r" finishes "AB", then the LF of "\nCD\r" finishes an empty line before "CD". A lone LF and
// a NUL end lines too. A block without a line end leaves the flag as it was, so "YZ" after "X\n"
// still gives 0x0A.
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
    // Null data and a negative length both count as nothing received: no line finishes and the
    // pending "CD" stays.
    EXPECT_EQ(assembler.Assemble(nullptr, 5, nullptr), 0);
    EXPECT_EQ(assembler.Assemble(reinterpret_cast<const std::uint8_t *>(block.data()), -1, nullptr), 0);
    EXPECT_EQ(assembler.PendingLine(), "CD");
}

// What a line keeps in UTF-8 and with escapes kept, fed in one block and in
// two split at every byte: a character or sequence cut by a block boundary
// comes out whole. Long enough for the sixteen-byte path; LF ends lines, as
// a CR LF cut in two is two line ends.
struct KeptBytesCase {
    const char *name;
    TextEncoding encoding;
    bool escapes;
    std::string bytes;
    std::vector<std::string> lines;
    std::string pending;
};

class KeptBytes : public ::testing::TestWithParam<KeptBytesCase> {};

TEST_P(KeptBytes, AreTheSameHoweverTheBlocksAreCut)
{
    const KeptBytesCase &c = GetParam();
    // The split runs from 0 up to the full size, so the first or the last block is empty at the
    // two ends.
    for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
        StringLineAssembler assembler;
        // Both settings are made before the first block, so that every byte of the case is read
        // under them.
        assembler.SetTextEncoding(c.encoding);
        assembler.SetKeepEscapes(c.escapes);
        RecordedLines view;
        // The braces build a list of two strings that lives until the loop ends, so the pointers
        // into each block stay good during Assemble.
        for (const std::string &block : {c.bytes.substr(0, split), c.bytes.substr(split)})
            assembler.Assemble(reinterpret_cast<const std::uint8_t *>(block.data()),
                               static_cast<std::int64_t>(block.size()), &view);
        EXPECT_EQ(view.lines, c.lines) << "split at " << split;
        EXPECT_EQ(view.toldPending, c.pending) << "split at " << split;
    }
}

// Sequences of two, three and four bytes, nine bytes in all, so the splits cut each length at
// every inner place.
const std::string Smiles = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // é€😀
const std::string Prompt = "\x1B[?2004h\x1B[01;32muser@dev\x1B[00m:\x1B[01;34m~\x1B[00m$ ";

// In UTF-8 the high bytes stay as they are, even the ill-formed 0xFF, while 0x01 becomes 0x7F. In
// Latin-1 each high byte is marked on its own, so the two bytes C3 A9 give two marks. With escapes
// kept, ESC and BEL stay, but tab and form feed are still marked.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeptBytes,
    ::testing::Values(KeptBytesCase{"Utf8KeepsHighBytes",
                                    TextEncoding::Utf8,
                                    false,
                                    "0123456789abcdef" + Smiles + "\x01\xFF\n" + Smiles + "\x1B[0m",
                                    {"0123456789abcdef" + Smiles + Del + "\xFF"},
                                    Smiles + Del + "[0m"},
                      KeptBytesCase{"Latin1MarksHighBytes",
                                    TextEncoding::Latin1,
                                    false,
                                    "0123456789abcdef\xC3\xA9\n\xE2\x82",
                                    {"0123456789abcdef" + Del + Del},
                                    Del + Del},
                      KeptBytesCase{"EscapesKeepEscAndBelOnly",
                                    TextEncoding::Latin1,
                                    true,
                                    "\x1B]0;title\x07\x1B[31m0123456789\t\xC3\n" + Prompt,
                                    {"\x1B]0;title\x07\x1B[31m0123456789" + Del + Del},
                                    Prompt},
                      KeptBytesCase{"EscapesInUtf8",
                                    TextEncoding::Utf8,
                                    true,
                                    "\x1B[1m" + Smiles + "\x1B[0m0123456789abcdef\x0C\n",
                                    {"\x1B[1m" + Smiles + "\x1B[0m0123456789abcdef" + Del},
                                    ""}),
    [](const auto &test) { return std::string(test.param.name); });

// Escapes kept in a line read as any other control byte wherever the plain
// text is taken (copies, saves); only the drawing reads them as they are.
TEST(LineStore, GivesKeptControlsAsTheMarkExceptToTheDrawing)
{
    StringLineStore store;
    const std::string line = "\x1B[31mred\x07";
    store.NoteKeptControls();
    store.AppendLine(line.data(), line.size());
    const std::string plain = Del + "[31mred" + Del;
    EXPECT_EQ(store.Line(0), plain);
    EXPECT_EQ(store.Text(0, 0, "\n"), plain);
    std::string part;
    store.ReadLinePart(0, 0, 4, part);
    EXPECT_EQ(part, Del + "[31");
    // Both calls read four bytes from column 0. The mark takes one byte just as ESC does, so plain
    // and raw parts cover the same columns.
    store.ReadRawLinePart(0, 0, 4, part);
    EXPECT_EQ(part, "\x1B[31");
}

TEST(LineStore, KeepsEveryLineAndJoinsASelection)
{
    StringLineStore store;
    // A range asked of an empty store gives empty text, not an error.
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
    // A last line beyond the end is cut back to the last one held, here from 99 to 4.
    EXPECT_EQ(store.Text(3, 99, "|"), std::string(300000, 'x') + "|last");
    store.clear();
    EXPECT_EQ(store.LineCount(), 0);
    EXPECT_EQ(store.ByteCount(), 0);
}

} // namespace
