// SPDX-License-Identifier: MIT
#include "common/widgets/RepaintPacer.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

namespace {

// A widget showing one number, recording the number at each paint.
class NumberWidget : public QWidget {
public:
    explicit NumberWidget(bool paced)
        : pacer_(paced ? std::make_unique<RepaintPacer>(this, [this] { update(); }) : nullptr)
    {
        resize(40, 20);
    }

    void show(int value)
    {
        value_ = value;
        if (pacer_)
            pacer_->Changed();
        else
            update();
    }
    int value() const { return value_; }

    std::vector<int> painted;

protected:
    void paintEvent(QPaintEvent *) override { painted.push_back(value_); }

private:
    std::unique_ptr<RepaintPacer> pacer_;
    int value_ = 0;
};

// Shows 1..count in a burst. Between changes only posted events are
// delivered: each change could be painted, but no timer runs.
void Burst(NumberWidget &widget, int count)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !widget.painted.empty(); }, 5000));
    widget.painted.clear();
    for (int value = 1; value <= count; ++value) {
        widget.show(value);
        QCoreApplication::sendPostedEvents();
    }
}

TEST(RepaintPacer, ABurstPaintsItsFirstChangeAtOnceAndThenOnlyItsLatestState)
{
    NumberWidget unpaced(false);
    unpaced.QWidget::show();
    Burst(unpaced, 50);
    std::vector<int> every(50);
    std::iota(every.begin(), every.end(), 1);
    ASSERT_EQ(unpaced.painted, every) << "without pacing every change is painted";

    NumberWidget paced(true);
    paced.QWidget::show();
    Burst(paced, 50);
    EXPECT_EQ(paced.value(), 50) << "the state is current at once";
    EXPECT_EQ(paced.painted, std::vector<int>{1}) << "the first change paints at once, the rest wait";
    ASSERT_TRUE(QTest::qWaitFor([&] { return paced.painted.back() == 50; }, 5000));
    EXPECT_EQ(paced.painted, (std::vector<int>{1, 50})) << "the rest of the burst costs one paint";
}

TEST(RepaintPacer, APacedWidgetIsStillDrawnWhenItsWindowRepaintsMidBurst)
{
    NumberWidget paced(true);
    paced.QWidget::show();
    Burst(paced, 50);
    ASSERT_EQ(paced.painted, std::vector<int>{1});
    paced.repaint(); // an expose, or a repaint of the window around it, inside the frame
    EXPECT_EQ(paced.painted, (std::vector<int>{1, 50})) << "painting is never switched off";
}

// Displays share one frame: one that changes while another's frame runs
// waits for its end and shows together with it, so a flood that touches the
// view, the lamp and the counter repaints the window once a frame, not once
// per display.
TEST(RepaintPacer, DisplaysChangingWithinOneFrameShowTogetherAtItsEnd)
{
    NumberWidget first(true);
    NumberWidget second(true);
    first.QWidget::show();
    second.QWidget::show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    QTest::qWait(50); // a quiet frame
    first.painted.clear();
    second.painted.clear();

    first.show(1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(first.painted, std::vector<int>{1}) << "the first change after a quiet frame shows at once";
    second.show(1);
    first.show(2);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(second.painted.empty()) << "the other display waits for the frame already running";
    EXPECT_EQ(first.painted, std::vector<int>{1});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second.painted.empty(); }, 5000));
    EXPECT_EQ(second.painted, std::vector<int>{1});
    EXPECT_EQ(first.painted, (std::vector<int>{1, 2})) << "both showed at the end of the same frame";
}

} // namespace
