// SPDX-License-Identifier: MIT
#include "views/RowRepaintTracker.h"

#include <algorithm>
#include <cstdlib>

// Gathers the rows changed between frames and turns them, with the distance scrolled, into one
// repaint plan. Marks merge into a single span: rows 3 and 9 marked apart are drawn as 3..9. Take
// clips that span to the rows in sight and forgets it, so each plan must be carried out.
void RowRepaintTracker::MarkRows(std::int64_t first, std::int64_t last)
{
    if (firstMarked_ < 0) {
        firstMarked_ = first;
        lastMarked_ = last;
        return;
    }
    firstMarked_ = std::min(firstMarked_, first);
    lastMarked_ = std::max(lastMarked_, last);
}

void RowRepaintTracker::DrawnWhole(std::int64_t top)
{
    shownTop_ = top;
    firstMarked_ = lastMarked_ = -1;
    whole_ = false;
}

void RowRepaintTracker::addRows(Plan &plan, const View &view, std::int64_t first, std::int64_t last) const
{
    first = std::max(first, view.top);
    last = std::min(last, view.top + view.shownRows - 1);
    if (first <= last)
        plan.rows.emplace_back(first, last);
}

RowRepaintTracker::Plan RowRepaintTracker::Take(const View &view)
{
    Plan plan;
    const std::int64_t distance = view.top - shownTop_;
    // With rows 20 high in an area of 400, scrolling 20 rows leaves no drawn row in sight, so
    // nothing is worth moving.
    if (whole_ || std::abs(distance) * view.rowHeight >= view.rowsAreaHeight) {
        plan.whole = true;
    } else {
        plan.movedRows = distance;
        if (firstMarked_ >= 0)
            addRows(plan, view, firstMarked_, lastMarked_);
        if (view.currentRow != shownCurrentRow_) {
            addRows(plan, view, shownCurrentRow_, shownCurrentRow_);
            addRows(plan, view, view.currentRow, view.currentRow);
        }
    }
    shownTop_ = view.top;
    shownCurrentRow_ = view.currentRow;
    firstMarked_ = lastMarked_ = -1;
    whole_ = false;
    return plan;
}
