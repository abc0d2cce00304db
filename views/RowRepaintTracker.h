// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// Which rows the next repaint of a row view must draw, kept apart from the
// widget: the view marks what changed, then asks once a frame what to do.
// Rows are counted from the first row of the data. Rows that stay in sight
// when the view scrolls are moved, not drawn again; a row marked current
// (the caret's) is drawn where it was and where it is.
class RowRepaintTracker {
public:
    // Where the view stands when it is repainted.
    struct View {
        std::int64_t top = 0;         // first row shown now
        std::int64_t currentRow = -1; // the row drawn as current; -1 for none
        std::int64_t shownRows = 0;   // rows in sight, the last one perhaps in part
        int rowHeight = 1;
        int rowsAreaHeight = 0; // pixels the rows take
    };
    // What a repaint does: draw everything, or move the rows already drawn by
    // movedRows (positive: the rows go up) and then draw the listed rows
    // (first, last; counted from the data, inside the view).
    struct Plan {
        bool whole = false;
        std::int64_t movedRows = 0;
        std::vector<std::pair<std::int64_t, std::int64_t>> rows;
    };

    void MarkWhole() { whole_ = true; }
    // The rows first..last changed (new bytes or a changed line).
    void MarkRows(std::int64_t first, std::int64_t last);
    // The whole view was drawn at top by other means; nothing waits.
    void DrawnWhole(std::int64_t top);

    Plan Take(const View &view);

    // First row the pixels in the viewport stand for.
    std::int64_t ShownTop() const { return shownTop_; }

private:
    void addRows(Plan &plan, const View &view, std::int64_t first, std::int64_t last) const;

    std::int64_t shownTop_ = 0;
    std::int64_t shownCurrentRow_ = -1;
    std::int64_t firstMarked_ = -1; // no rows marked while negative
    std::int64_t lastMarked_ = -1;
    bool whole_ = false;
};
