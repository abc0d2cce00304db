// SPDX-License-Identifier: MIT
#include "views/PlotView.h"
#include "views/PlotViewPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The page on its own, fed as the window's traffic feeds it.
class PlotPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        page.resize(900, 400);
        page.chkSyncPlotView->setChecked(true);
        view = page.pltPlotView;
    }

    void receive(const std::string &bytes)
    {
        page.ReceivedBlock(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                           static_cast<std::int32_t>(bytes.size()));
    }

    // n lines "up:i,down:-i" from the given start.
    void receiveRamp(int n, int from = 0)
    {
        std::string block;
        for (int i = from; i < from + n; ++i)
            block += "up:" + std::to_string(i) + ",down:" + std::to_string(-i) + "\r\n";
        receive(block);
    }

    // Waits for the paced display to show every sample received.
    bool shownAll() const
    {
        return QTest::qWaitFor([this] { return view->ShownCount() == page.Samples().size(); });
    }

    void wheel(double x, int notches)
    {
        const QPointF at(x, view->height() / 2.0);
        QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    }

    PlotViewPage page;
    PlotView *view = nullptr;
};

TEST_F(PlotPageTest, UncheckedSyncTakesNothing)
{
    page.chkSyncPlotView->setChecked(false);
    receiveRamp(10);
    EXPECT_EQ(page.Samples().size(), 0);
    EXPECT_TRUE(page.SeriesNames().empty());
    EXPECT_FALSE(view->Hint().isEmpty());
    page.chkSyncPlotView->setChecked(true);
    EXPECT_TRUE(view->Hint().isEmpty());
}

TEST_F(PlotPageTest, LinesBecomeSeriesWithLegendValues)
{
    receive("booting...\r\nup:1,down:2\r\nup:3\r\n");
    receive("up:5,do");
    EXPECT_EQ(page.Samples().size(), 2);
    receive("wn:6\n");
    ASSERT_EQ(page.Samples().size(), 3);
    ASSERT_TRUE(shownAll());
    ASSERT_EQ(page.Legend.size(), 2u);
    EXPECT_EQ(page.Legend[0]->accessibleName(), QStringLiteral("up: 5"));
    EXPECT_EQ(page.Legend[1]->accessibleName(), QStringLiteral("down: 6"));
    EXPECT_TRUE(std::isnan(page.Samples().Value(1, 1))); // "up:3" had no "down"
}

TEST_F(PlotPageTest, WheelZoomsAroundTheCursorAndADoubleClickFollowsAgain)
{
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    receiveRamp(5000);
    ASSERT_TRUE(shownAll());
    EXPECT_TRUE(view->Following());
    EXPECT_DOUBLE_EQ(view->VisibleFirst() + view->VisibleSpan(), 5000);

    // Zoom in at the middle: the sample under the cursor stays under it.
    const double middle = (64 + view->width() - 10) / 2.0;
    const double spanBefore = view->VisibleSpan();
    const double underCursor = view->VisibleFirst() + spanBefore / 2;
    wheel(middle, 2);
    EXPECT_LT(view->VisibleSpan(), spanBefore);
    EXPECT_NEAR(view->VisibleFirst() + view->VisibleSpan() / 2, underCursor, 1e-6);
    EXPECT_FALSE(view->Following());

    // New samples do not move a view zoomed back.
    const double first = view->VisibleFirst();
    receiveRamp(1000, 5000);
    ASSERT_TRUE(shownAll());
    EXPECT_DOUBLE_EQ(view->VisibleFirst(), first);

    // Dragging right shows older samples.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 100));
    QTest::mouseMove(view, QPoint(500, 100));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(500, 100));
    EXPECT_LT(view->VisibleFirst(), first);

    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 100));
    EXPECT_TRUE(view->Following());
    EXPECT_DOUBLE_EQ(view->VisibleFirst() + view->VisibleSpan(), 6000);
}

// Rows of the chart where a pixel has the colour of the first series.
std::vector<int> rowsDrawn(const QImage &image, int fromColumn, int toColumn)
{
    const QRgb colour = PlotView::SeriesColor(0).rgb();
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = fromColumn; x < toColumn; ++x) {
            if (image.pixel(x, y) == colour) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

TEST_F(PlotPageTest, OneSpikeAmongManySamplesStillReachesTheTopWhenAllIsInSight)
{
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // 300,000 zeros with one 100 in the middle: 100 lands at the top, 0 at the bottom.
    std::string block;
    for (int i = 0; i < 300'000; ++i) {
        block += i == 150'201 ? "100\n" : "0\n";
        if (block.size() > 60'000 || i == 299'999) {
            receive(block);
            block.clear();
        }
    }
    ASSERT_TRUE(shownAll());
    wheel(view->width() / 2.0, -100); // as far out as it goes
    ASSERT_EQ(view->VisibleFirst(), 0);
    ASSERT_GE(view->VisibleSpan(), 300'000);
    const auto [low, high] = view->YRange();
    const int plotTop = 8, plotBottom = view->height() - 22;
    const double spikeAt = plotBottom - (100 - low) / (high - low) * (plotBottom - plotTop);

    const QImage image = view->grab().toImage();
    const std::vector<int> rows = rowsDrawn(image, 64, view->width() - 10);
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(rows.front(), spikeAt, 2);
    // Only the middle column climbs: the rest of the line lies at zero.
    const std::vector<int> left = rowsDrawn(image, 64, view->width() / 2 - 20);
    ASSERT_FALSE(left.empty());
    EXPECT_GT(left.front(), spikeAt + 50);
}

TEST_F(PlotPageTest, ValuesFarFromZeroAndCloseTogetherStillDraw)
{
    // A few units apart at 1e17 is a flat line: its room must not vanish in rounding.
    receive("100000000000000000\n100000000000000032\n100000000000000016\n");
    ASSERT_TRUE(shownAll());
    const auto [low, high] = view->YRange();
    EXPECT_LT(low, 1e17);
    EXPECT_GT(high, 1.00000000000000032e17);
    EXPECT_FALSE(rowsDrawn(view->grab().toImage(), 64, view->width() - 10).empty());
}

TEST_F(PlotPageTest, YFitsWhatIsInSightUnlessFixed)
{
    receiveRamp(3000); // up 0..2999, down -2999..0
    ASSERT_TRUE(shownAll());
    // The newest 1000 samples: 2000..2999 and -2999..-2000, with a margin.
    auto [low, high] = view->YRange();
    EXPECT_LT(low, -2999);
    EXPECT_GT(low, -2999 - 0.1 * 6000);
    EXPECT_GT(high, 2999);
    EXPECT_LT(high, 2999 + 0.1 * 6000);

    page.edtYMin->setValue(-5);
    page.edtYMax->setValue(5);
    EXPECT_FALSE(page.edtYMin->isEnabled());
    page.chkFixedYRange->setChecked(true);
    EXPECT_TRUE(page.edtYMin->isEnabled());
    EXPECT_EQ(view->YRange(), std::make_pair(-5.0, 5.0));
    page.chkFixedYRange->setChecked(false);
    EXPECT_NE(view->YRange(), std::make_pair(-5.0, 5.0));
}

TEST_F(PlotPageTest, ASeventeenthNameIsLeftOutWithOneNote)
{
    std::string line;
    for (int i = 1; i <= 17; ++i)
        line += "s" + std::to_string(i) + "=" + std::to_string(i) + ",";
    receive(line + "\n" + line + "\n");
    ASSERT_TRUE(shownAll());
    EXPECT_EQ(page.Legend.size(), 16u);
    EXPECT_TRUE(page.lblPlotNote->isVisibleTo(&page));
    EXPECT_TRUE(page.lblPlotNote->text().contains(QStringLiteral("“s17”")));
    page.btnClearPlotViewClick();
    EXPECT_FALSE(page.lblPlotNote->isVisibleTo(&page));
    EXPECT_TRUE(page.Legend.empty());
}

} // namespace
