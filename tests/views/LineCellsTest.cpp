// SPDX-License-Identifier: MIT
#include "views/LineCells.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks which characters of a line end up as cells when only a window of columns is wanted. Bytes
// go in through Take, Finish says whether the line has ended, and this helper joins the resulting
// cells into one string to compare.
std::u32string characters(const LineCells &cells)
{
    std::u32string text;
    for (const LineCell &cell : cells.Cells())
        text += cell.character;
    return text;
}

const std::string Smiles = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // é€😀

struct WindowCase {
    const char *name;
    TextEncoding encoding;
    bool escapes;
    std::int64_t firstColumn;
    std::int64_t columns;
    std::u32string cells;
};

class CellsInSight : public ::testing::TestWithParam<WindowCase> {};

// Columns count characters as drawn: a sequence is one, an escape none.
TEST_P(CellsInSight, AreCountedInDrawnCharacters)
{
    const WindowCase &c = GetParam();
    LineCells cells(c.encoding, c.escapes, c.firstColumn, c.columns);
    // The red colour escape is five bytes. With escapes on it takes no column, so column 2 is the
    // euro sign; with escapes off its bytes are drawn, giving a, ESC, [ and 3 as the first four.
    cells.Take("a\x1B[31m" + Smiles + "z");
    cells.Finish(true);
    EXPECT_EQ(characters(cells), c.cells);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CellsInSight,
    ::testing::Values(
        WindowCase{"Utf8WithEscapes", TextEncoding::Utf8, true, 0, 99, U"a\u00E9\u20AC\U0001F600z"},
        WindowCase{"Utf8WithEscapesFromTheThird", TextEncoding::Utf8, true, 2, 2, U"\u20AC\U0001F600"},
        WindowCase{"Utf8Only", TextEncoding::Utf8, false, 0, 4, U"a\x1B[3"},
        WindowCase{"Latin1WithEscapes", TextEncoding::Latin1, true, 1, 3, U"\u00C3\u00A9\u00E2"}),
    [](const auto &test) { return std::string(test.param.name); });

TEST(LineCells, ThePendingLineWaitsForACharacterCutShortAndAnEndedLineMarksIt)
{
    for (const bool ended : {false, true}) {
        LineCells cells(TextEncoding::Utf8, false, 0, 99);
        // These are the first three bytes of a four-byte sequence.
        cells.Take("ok\xF0\x9F\x98");
        cells.Finish(ended);
        EXPECT_EQ(characters(cells), ended ? U"ok\uFFFD" : U"ok");
    }
}

TEST(LineCells, StopsReadingOnceTheCellsInSightAreThere)
{
    LineCells cells(TextEncoding::Latin1, false, 1, 2);
    EXPECT_TRUE(cells.Take("a"));
    // Column 0 is out of sight, so b and c fill the two cells and d is not needed.
    EXPECT_FALSE(cells.Take("bcd"));
    EXPECT_EQ(characters(cells), U"bc");
}

} // namespace
