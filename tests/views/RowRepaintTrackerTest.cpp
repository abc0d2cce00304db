// SPDX-License-Identifier: MIT
#include "views/RowRepaintTracker.h"

#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Ten rows of 10 pixels in sight.
RowRepaintTracker::View viewAt(std::int64_t top, std::int64_t currentRow = -1)
{
    // With top t the rows t to t + 9 are in sight; a current row of -1 means that no row is
    // current.
    return {top, currentRow, 10, 10, 100};
}

TEST(RowRepaintTracker, MarkedRowsAreDrawnOnceAndOnlyWhereTheyAreInSight)
{
    RowRepaintTracker tracker;
    // The first Take only sets what counts as shown, so its plan is not looked at.
    tracker.Take(viewAt(0));
    tracker.MarkRows(8, 9);
    tracker.MarkRows(9, 14); // a later append, partly below the view
    RowRepaintTracker::Plan plan = tracker.Take(viewAt(0));
    EXPECT_FALSE(plan.whole);
    EXPECT_EQ(plan.movedRows, 0);
    // The marks 8 to 9 and 9 to 14 overlap in row 9 and end below row 9, the last in sight, so
    // they come out as the single range 8 to 9.
    EXPECT_EQ(plan.rows, (Rows{{8, 9}}));
    EXPECT_TRUE(tracker.Take(viewAt(0)).rows.empty());
}

TEST(RowRepaintTracker, TheCurrentRowIsDrawnWhereItWasAndWhereItIs)
{
    RowRepaintTracker tracker;
    tracker.Take(viewAt(0, 2));
    EXPECT_EQ(tracker.Take(viewAt(0, 5)).rows, (Rows{{2, 2}, {5, 5}}));
    EXPECT_TRUE(tracker.Take(viewAt(0, 5)).rows.empty());
}

struct ScrollCase {
    std::int64_t top;
    bool whole;
    std::int64_t moved;
};

class RowRepaintTrackerScroll : public testing::TestWithParam<ScrollCase> {};

// Rows still in sight are moved; a move of a whole view or more draws everything.
TEST_P(RowRepaintTrackerScroll, MovesWhatStaysInSight)
{
    RowRepaintTracker tracker;
    tracker.Take(viewAt(20));
    const RowRepaintTracker::Plan plan = tracker.Take(viewAt(GetParam().top));
    EXPECT_EQ(plan.whole, GetParam().whole);
    EXPECT_EQ(plan.movedRows, GetParam().moved);
    EXPECT_EQ(tracker.ShownTop(), GetParam().top);
}

// From top 20, tops 23 and 11 are 3 and -9 rows away and leave rows to move; 30 and 5 are 10 and
// 15 away and leave none.
INSTANTIATE_TEST_SUITE_P(Tops, RowRepaintTrackerScroll,
                         testing::Values(ScrollCase{23, false, 3}, ScrollCase{11, false, -9},
                                         ScrollCase{30, true, 0}, ScrollCase{5, true, 0}));

TEST(RowRepaintTracker, AWholeMarkOrAViewDrawnElsewhereClearsTheRows)
{
    RowRepaintTracker tracker;
    tracker.Take(viewAt(0));
    tracker.MarkRows(3, 3);
    tracker.MarkWhole();
    // The top moved by 4 rows as well, but the whole mark wins.
    EXPECT_TRUE(tracker.Take(viewAt(4)).whole);
    tracker.MarkRows(6, 6);
    // This drops the mark on row 6 and makes 9 the shown top, so the next Take finds nothing to
    // move.
    tracker.DrawnWhole(9);
    const RowRepaintTracker::Plan plan = tracker.Take(viewAt(9));
    EXPECT_FALSE(plan.whole);
    EXPECT_EQ(plan.movedRows, 0);
    EXPECT_TRUE(plan.rows.empty());
}

} // namespace
