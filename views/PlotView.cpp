// SPDX-License-Identifier: MIT
#include "views/PlotView.h"

#include "views/AccessibleText.h"
#include "views/PlotSampleStore.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Paints a window of span_ samples from the store as coloured lines over a labelled grid, and lets
// the mouse zoom and drag that window. Either the window follows the newest samples, its start
// worked out from shown_, or it stays at first_. The input handlers change this state, let
// settleView correct it and request a repaint. Painting then takes the window start and the y
// range once and passes both to the drawing of each series, so grid and lines agree.
constexpr double InitialSpan = 1000;
constexpr double MinimumSpan = 4;
constexpr double ZoomStep = 1.25; // per wheel notch
constexpr int MaxGridLines = 100;
constexpr int LeftMargin = 64, RightMargin = 10, TopMargin = 8, BottomMargin = 22;

// Bright colours that stay apart on the black background.
constexpr std::array<QRgb, 16> Palette = {
    0xffff5050, 0xff40c0ff, 0xff60e060, 0xffffd020, 0xffd070ff, 0xffff9030, 0xff40f0d0, 0xffff70c0,
    0xffb0b0b0, 0xff8080ff, 0xffc0ff60, 0xffff3090, 0xff30a0a0, 0xffe0c090, 0xff9070c0, 0xffffffff};

// A round step giving about `count` steps over `extent`.
double niceStep(double extent, int count)
{
    // Written as a negation so that NaN is refused along with zero and negative extents, before
    // the logarithm.
    if (!(extent > 0) || count < 1)
        return 1;
    // An extent of 1000 in 8 steps gives raw 125 and power 100; 1 * 100 is too small, so the step
    // is 200. A raw of 700 passes 5 * 100 and ends at 1000.
    const double raw = extent / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0}) {
        if (raw <= factor * power)
            return factor * power;
    }
    return 10 * power;
}

} // namespace

// The store cannot be copied, so store_ refers to the caller's object, which must outlive the
// view.
PlotView::PlotView(const PlotSampleStore &store, QWidget *parent)
    : QWidget(parent)
    , store_(store)
    , span_(InitialSpan)
{
    InstallViewAccessibility();
    // Qt does not clear the background with this attribute, so paintEvent has to fill the whole
    // widget itself, even when it draws nothing else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 120);
    // Without tracking, move events come only while a button is held.
    setMouseTracking(false);
    setCursor(Qt::OpenHandCursor);
}

QColor PlotView::SeriesColor(int series)
{
    return QColor::fromRgba(Palette[static_cast<std::size_t>(series) % Palette.size()]);
}

void PlotView::SetShownCount(std::int64_t count)
{
    // The count must not exceed the store's size, because drawSeries reads values below it without
    // a range check. An empty plot goes back to following, so the next samples come into view.
    shown_ = count;
    if (count == 0)
        Follow();
    update();
}

void PlotView::SetHint(const QString &hint)
{
    hint_ = hint;
    update();
}

void PlotView::SetTimeAxis(bool time)
{
    timeAxis_ = time;
    update();
}

void PlotView::SetFixedYRange(std::optional<std::pair<double, double>> range)
{
    fixedY_ = range;
    update();
}

double PlotView::VisibleFirst() const
{
    // While following, first_ may be out of date, so other code asks this method for the start.
    // With 1500 samples shown and a span of 1000 it is 500; with 300 shown it is 0.
    if (!following_)
        return first_;
    return std::max(0.0, static_cast<double>(shown_) - span_);
}

void PlotView::Follow()
{
    following_ = true;
    update();
}

void PlotView::settleView()
{
    // A window that reaches the newest sample starts following again. Callers clear following_
    // first, since this only ever sets it.
    if (first_ + span_ >= static_cast<double>(shown_))
        following_ = true;
    first_ = std::max(first_, 0.0);
}

QRect PlotView::plotArea() const
{
    return rect().adjusted(LeftMargin, TopMargin, -RightMargin, -BottomMargin);
}

std::pair<double, double> PlotView::YRange() const
{
    if (fixedY_)
        return *fixedY_;
    const double first = VisibleFirst();
    const auto begin = static_cast<std::int64_t>(std::floor(first));
    // One past the window's last sample, so that the value the final line runs to counts towards
    // the range as well.
    const auto end = static_cast<std::int64_t>(std::ceil(first + span_)) + 1;
    PlotRange all;
    for (int series = 0; series < store_.SeriesCount(); ++series)
        all.include(store_.Range(series, begin, std::min(end, shown_)));
    // No values at all, or only NaN, still need a range of some height, as the drawing divides by
    // it.
    if (all.empty())
        return {0, 1};
    // A flat line gets room around it, wide enough not to vanish in rounding far from zero.
    if (all.max - all.min < 1e-12 * std::max(1.0, std::abs(all.max))) {
        // A constant 5 is shown from 4 to 6; a constant 1e12 gets room of 1000 on each side.
        const double room = std::max(1.0, std::abs(all.max) * 1e-9);
        return {all.min - room, all.max + room};
    }
    // Values from 0 to 100 give an axis from -5 to 105.
    const double pad = (all.max - all.min) * 0.05;
    return {all.min - pad, all.max + pad};
}

void PlotView::paintEvent(QPaintEvent *)
{
    ++paints_;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QRect area = plotArea();
    // Comes after the fill, which must happen regardless, and before the divisions by the area's
    // width.
    if (area.width() < 2 || area.height() < 2)
        return;
    const double first = VisibleFirst();
    const auto [yLow, yHigh] = YRange();
    const QColor grid(60, 60, 60), text(200, 200, 200);
    painter.setFont(font());
    const int textHeight = painter.fontMetrics().height();

    // y grid and labels
    const double yStep = niceStep(yHigh - yLow, std::max(2, area.height() / 40));
    // Counted, not summed: far from zero a small step could vanish in rounding.
    const double yFirst = std::ceil(yLow / yStep) * yStep;
    for (int step = 0; step < MaxGridLines && yFirst + step * yStep <= yHigh; ++step) {
        const double y = yFirst + step * yStep;
        // Pixels count downwards and values upwards, hence the subtraction from the bottom edge.
        const double at = area.bottom() - (y - yLow) / (yHigh - yLow) * area.height();
        painter.setPen(grid);
        painter.drawLine(QPointF(area.left(), at), QPointF(area.right(), at));
        painter.setPen(text);
        // A value within half a step of zero can only be rounding residue of the zero line, so it
        // is printed as 0.
        painter.drawText(QRectF(0, at - textHeight / 2.0, LeftMargin - 4, textHeight),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(std::abs(y) < yStep / 2 ? 0 : y, 'g', 6));
    }
    // x grid and labels: sample numbers, or the time of the sample there
    const double xStep = std::max(1.0, niceStep(span_, std::max(2, area.width() / (timeAxis_ ? 110 : 80))));
    // The step is at least 1, so lines fall on whole samples: a start of 430 with a step of 200
    // puts the first at 600.
    const double xFirst = std::ceil(first / xStep) * xStep;
    for (int step = 0; step < MaxGridLines && xFirst + step * xStep <= first + span_; ++step) {
        const double x = xFirst + step * xStep;
        const double at = area.left() + (x - first) / span_ * area.width();
        painter.setPen(grid);
        painter.drawLine(QPointF(at, area.top()), QPointF(at, area.bottom()));
        const auto sample = static_cast<std::int64_t>(x);
        // Samples not yet received have no time, so their grid line stays unlabelled.
        if (timeAxis_ && sample >= shown_)
            continue;
        const QString label =
            timeAxis_
                ? QDateTime::fromMSecsSinceEpoch(store_.TimeMs(sample)).toString(QStringLiteral("HH:mm:ss"))
                : QString::number(sample);
        painter.setPen(text);
        // Centred under its line, but kept inside the widget.
        const double labelLeft = std::clamp(at - 60, 0.0, static_cast<double>(width()) - 120);
        // The alignment follows the shift: in a widget 800 pixels wide, a line at 790 wants its
        // box at 730 but gets 680, so its text moves to the right edge.
        painter.drawText(QRectF(labelLeft, area.bottom() + 3, 120, textHeight),
                         (at - 60 == labelLeft  ? Qt::AlignHCenter
                          : at - 60 < labelLeft ? Qt::AlignLeft
                                                : Qt::AlignRight)
                             | Qt::AlignTop,
                         label);
    }
    painter.setPen(grid);
    painter.drawRect(area.adjusted(0, 0, -1, -1));

    if (shown_ == 0 && !hint_.isEmpty()) {
        painter.setPen(QColor(128, 128, 128));
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, hint_);
    }
    // Set only after the labels, which lie outside the area. Lines to samples beyond the window,
    // or values beyond a fixed y range, are cut off here.
    painter.setClipRect(area);
    for (int series = 0; series < store_.SeriesCount(); ++series)
        drawSeries(painter, series, area, first, yLow, yHigh);
}

void PlotView::drawSeries(QPainter &painter, int series, const QRect &area, double first, double yLow,
                          double yHigh) const
{
    const double yScale = area.height() / (yHigh - yLow);
    const auto yAt = [&](double value) { return area.bottom() - (value - yLow) * yScale; };
    const double perPixel = span_ / area.width();
    std::vector<QLineF> lines;
    if (perPixel <= 1) {
        // Fewer samples than pixels: a line through each sample.
        const auto begin = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(first)));
        const auto end = std::min(shown_, static_cast<std::int64_t>(std::ceil(first + span_)) + 1);
        lines.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, end - begin)));
        // Each line needs the sample before it, so the loop starts at the second one; a NaN at
        // either end leaves a gap.
        for (std::int64_t i = begin + 1; i < end; ++i) {
            const double from = store_.Value(series, i - 1), to = store_.Value(series, i);
            if (std::isnan(from) || std::isnan(to))
                continue;
            lines.emplace_back(area.left() + (static_cast<double>(i - 1) - first) / perPixel, yAt(from),
                               area.left() + (static_cast<double>(i) - first) / perPixel, yAt(to));
        }
    } else {
        // A column per pixel, from its least to its greatest value, joined to
        // the column before where the two do not overlap. Over many samples
        // a column's edges snap to the buckets of the coarsest summary level
        // whose buckets are at most a quarter pixel wide, and the column is
        // the sum of the few (4 to 16) buckets it covers, read in order.
        int level = -1;
        // At 1000 samples per pixel, level 0 passes (64 * 4 = 256) and level 1 does not (256 * 4 =
        // 1024), so the snap is 64. Below 256 samples per pixel the level stays -1 and nothing
        // snaps.
        while (PlotSampleStore::LevelSamples(level + 1) * 4 <= perPixel)
            ++level;
        const std::int64_t snap = level < 0 ? 1 : PlotSampleStore::LevelSamples(level);
        // Empty for level -1 and for a level the series has not reached yet; rangeOf then turns to
        // Range.
        const std::span<const PlotRange> buckets = store_.Summary(series, level);
        // Edges snap to multiples counted from sample 0, not from the window's start. At 1000
        // samples per pixel from 0, column 1 starts at 960 and column 2 at 1984, which makes 16
        // buckets.
        const auto edge = [&](int column) {
            const auto at = static_cast<std::int64_t>(std::floor(first + column * perPixel));
            return std::min(shown_, at / snap * snap);
        };
        const auto rangeOf = [&](std::int64_t begin, std::int64_t end) {
            // Range also handles an end cut to shown_ inside a bucket, which is not a multiple of
            // snap. The beginning needs no such test: an unaligned one equals shown_, and that
            // column is empty.
            if (level < 0 || end / snap > static_cast<std::int64_t>(buckets.size()) || end % snap != 0)
                return store_.Range(series, begin, end);
            PlotRange range;
            for (std::int64_t i = begin / snap; i < end / snap; ++i)
                range.include(buckets[static_cast<std::size_t>(i)]);
            return range;
        };
        lines.reserve(2 * static_cast<std::size_t>(area.width()));
        PlotRange previous;
        std::int64_t begin = edge(0);
        for (int column = 0; column < area.width(); ++column) {
            // Snapping would hold back the newest samples: with 100000 shown and a snap of 64, the
            // last edge would be 99968. While following, the last column therefore runs to the
            // end.
            const std::int64_t end = column + 1 == area.width() && following_ ? shown_ : edge(column + 1);
            const PlotRange range = begin < end ? rangeOf(begin, end) : PlotRange();
            // Done before the empty check, so that columns stay adjoining and no sample is skipped
            // or counted twice.
            begin = end;
            if (range.empty()) {
                // Storing the empty range keeps the next column from being joined across the gap.
                previous = range;
                continue;
            }
            const double x = area.left() + column + 0.5;
            // A column of 1 to 3 followed by one of 5 to 8 is joined from 3 to 5. Where they
            // overlap, the greater minimum lies in both, so the joint is level.
            if (!previous.empty()) {
                // To the nearest end of this column, or level where the two meet.
                if (range.min > previous.max)
                    lines.emplace_back(x - 1, yAt(previous.max), x, yAt(range.min));
                else if (range.max < previous.min)
                    lines.emplace_back(x - 1, yAt(previous.min), x, yAt(range.max));
                else
                    lines.emplace_back(x - 1, yAt(std::max(range.min, previous.min)), x,
                                       yAt(std::max(range.min, previous.min)));
            }
            lines.emplace_back(x, yAt(range.min), x, yAt(range.max));
            previous = range;
        }
    }
    painter.setPen(QPen(SeriesColor(series), 1));
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
}

void PlotView::wheelEvent(QWheelEvent *event)
{
    // Qt reports 120 units for a wheel notch, so 240 counts as two.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0 || plotArea().width() < 2)
        return;
    const QRect area = plotArea();
    const double fraction = std::clamp((event->position().x() - area.left()) / area.width(), 0.0, 1.0);
    // Taken before span_ changes, so the sample under the pointer stays in place. From 0 with a
    // span of 1000 and the pointer halfway, the anchor is 500; one notch in makes the span 800 and
    // the start 100.
    const double anchor = VisibleFirst() + fraction * span_;
    // Zooming out ends when everything fits, but a short plot can still reach the initial span,
    // which also keeps the limit above MinimumSpan for the clamp.
    const double limit = std::max(InitialSpan, static_cast<double>(shown_));
    span_ = std::clamp(span_ * std::pow(ZoomStep, -notches), MinimumSpan, limit);
    first_ = anchor - fraction * span_;
    following_ = false;
    settleView();
    update();
    event->accept();
}

void PlotView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragFrom_ = event->position().toPoint();
    // Each move is measured from this start and not from the previous move, so rounding does not
    // add up during a drag.
    dragFirst_ = VisibleFirst();
    setCursor(Qt::ClosedHandCursor);
}

void PlotView::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragFrom_ || plotArea().width() < 2)
        return;
    const double moved = event->position().x() - dragFrom_->x();
    // A click without real movement must not stop the view from following.
    if (std::abs(moved) < 1)
        return;
    // Dragging right by 100 pixels, with a span of 1000 over 500 pixels, moves the start back by
    // 200 samples.
    first_ = dragFirst_ - moved * span_ / plotArea().width();
    following_ = false;
    settleView();
    update();
}

void PlotView::mouseReleaseEvent(QMouseEvent *)
{
    dragFrom_.reset();
    setCursor(Qt::OpenHandCursor);
}

void PlotView::mouseDoubleClickEvent(QMouseEvent *)
{
    // Qt sends the second press of a double click here instead of to mousePressEvent, so no new
    // drag begins.
    Follow();
}
