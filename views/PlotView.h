// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <optional>

class PlotSampleStore;

// The chart of the Plot View, drawn with QPainter from the store's min/max
// summary: each pixel column costs a few dozen steps however many samples it
// covers, so a frame costs about the same with ten thousand samples as with
// ten million. (A chart series of QPointF would keep 16 bytes a point on top
// of the samples.) It shows the first ShownCount samples: the page moves
// that on, or holds it while paused.
class PlotView : public QWidget {
    Q_OBJECT
public:
    explicit PlotView(const PlotSampleStore &store, QWidget *parent = nullptr);

    static QColor SeriesColor(int series);

    void SetShownCount(std::int64_t count);
    std::int64_t ShownCount() const { return shown_; }
    // Sample numbers on the x axis, or the time each sample came.
    void SetTimeAxis(bool time);
    bool TimeAxis() const { return timeAxis_; }
    // A fixed y range, or none to fit what is in sight.
    void SetFixedYRange(std::optional<std::pair<double, double>> range);

    // The samples in sight, [first, first + span); while following, the
    // newest ones.
    double VisibleFirst() const;
    double VisibleSpan() const { return span_; }
    bool Following() const { return following_; }
    // Back to the newest samples, as a double click does.
    void Follow();
    // The y range drawn.
    std::pair<double, double> YRange() const;
    std::int64_t PaintCount() const { return paints_; }
    // Grey text over an empty chart (none when empty).
    void SetHint(const QString &hint);
    QString Hint() const { return hint_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QRect plotArea() const;
    // Starts following again once the right end reaches the newest sample.
    void settleView();
    void drawSeries(class QPainter &painter, int series, const QRect &area, double first, double yLow,
                    double yHigh) const;

    const PlotSampleStore &store_;
    std::int64_t shown_ = 0;
    bool timeAxis_ = false;
    std::optional<std::pair<double, double>> fixedY_;
    bool following_ = true;
    double first_ = 0; // while not following
    double span_;
    std::optional<QPoint> dragFrom_;
    double dragFirst_ = 0;
    std::int64_t paints_ = 0;
    QString hint_;
};
