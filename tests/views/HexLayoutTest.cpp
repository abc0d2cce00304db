// SPDX-License-Identifier: MIT
#include "views/HexLayout.h"

#include <gtest/gtest.h>

namespace {

HexLayout::Metrics sixteenPerRow()
{
    HexLayout::Metrics m;
    m.charWidth = 8;
    m.lineHeight = 16;
    m.gutterWidth = 80;
    return m;
}

} // namespace

TEST(HexLayout, CellsFollowTheGutterInOrder)
{
    HexLayout layout(sixteenPerRow());
    EXPECT_EQ(layout.HexX(0), 88);
    EXPECT_EQ(layout.HexX(1), 88 + 3 * 8);
    EXPECT_EQ(layout.HexFieldEnd(), 88 + 47 * 8);
    EXPECT_EQ(layout.CharX(0), layout.HexFieldEnd() + 16);
    EXPECT_EQ(layout.CharX(15), layout.CharX(0) + 15 * 8);

    HexLayout::Metrics grouped = sixteenPerRow();
    grouped.bytesPerColumn = 2;
    grouped.bytesPerBlock = 8;
    HexLayout blocks(grouped);
    // Pairs of bytes share a column; a block of eight gets one more space.
    EXPECT_EQ(blocks.HexX(1) - blocks.HexX(0), 16);
    EXPECT_EQ(blocks.HexX(2) - blocks.HexX(1), 24);
    EXPECT_EQ(blocks.HexX(8) - blocks.HexX(7), 32);
}

TEST(HexLayout, RowsLeaveRoomForTheAppendPosition)
{
    HexLayout layout(sixteenPerRow());
    EXPECT_EQ(layout.RowCount(0), 1);
    EXPECT_EQ(layout.RowCount(15), 1);
    EXPECT_EQ(layout.RowCount(16), 2);
    // Hundreds of megabytes and beyond 32 bits stay exact.
    EXPECT_EQ(layout.RowOf(std::int64_t(5) << 32), std::int64_t(5) << 28);
    EXPECT_EQ(layout.RowY(0), 18);
    EXPECT_EQ(layout.VisibleRows(18 + 16 * 3 + 1), 4);
    EXPECT_EQ(layout.FullyVisibleRows(18 + 16 * 3 + 1), 3);
}

struct HitCase {
    int x;
    int y;
    HexField field;
    std::int64_t position;
    bool lowNibble;
};

class HexLayoutHit : public ::testing::TestWithParam<HitCase> {};

TEST_P(HexLayoutHit, FindsTheCellUnderThePoint)
{
    HexLayout layout(sixteenPerRow());
    const HitCase &c = GetParam();
    // Top row 2, 100 bytes of data.
    const HexLayout::Hit hit = layout.HitTest(c.x, c.y, 2, 100);
    EXPECT_EQ(hit.field, c.field);
    EXPECT_EQ(hit.position, c.position);
    EXPECT_EQ(hit.lowNibble, c.lowNibble);
}

INSTANTIATE_TEST_SUITE_P(
    Points, HexLayoutHit,
    ::testing::Values(HitCase{89, 20, HexField::Hex, 32, false}, // first digit of the first byte
                      HitCase{97, 20, HexField::Hex, 32, true},  // its second digit
                      HitCase{88 + 24 + 3, 37, HexField::Hex, 49, false},
                      HitCase{10, 20, HexField::Hex, 32, false}, // the gutter counts as the row's start
                      HitCase{88 + 47 * 8 + 16 + 8 * 5 + 2, 20, HexField::Char, 37, false},
                      HitCase{2000, 20, HexField::Char, 47, false}, // beyond the char field: last column
                      HitCase{89, 20 + 16 * 5, HexField::Hex, 100, false})); // past the data: append position
