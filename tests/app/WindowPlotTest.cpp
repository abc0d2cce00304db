// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include "serial/ComPort.h"
#include "serial/widgets/ComComboBox.h"
#include "serial/widgets/ComPage.h"
#include "support/FileBytes.h"
#include "support/OneNameChooser.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "views/PlotView.h"
#include "views/PlotViewPage.h"
#include "views/ViewPages.h"

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The window on one end of a pty pair, the Plot View on top and synced; the
// test writes the device's lines into the other end.
class WindowPlotTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // A fatal failure here skips the test body but not TearDown, which must therefore cope
        // with a half-finished SetUp.
        ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
        page = window->tabPlotView;
        window->pgcView->setCurrentWidget(page);
        window->resize(1100, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The port name has to be set before the action runs, because opening uses the chosen
        // settings.
        window->tabCOMsetting->cmbPort->SetText(pair.first());
        window->actActive->trigger();
        ASSERT_TRUE(window->ComPort1->Connected()) << (sink.errors.empty() ? "" : sink.errors.back());
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process.
        device = ::open(pair.second().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(device, 0);
        page->chkSyncPlotView->setChecked(true);
    }
    void TearDown() override
    {
        // device is still -1 when SetUp stopped before opening it.
        if (device >= 0)
            ::close(device);
        WindowTest::TearDown();
    }

    // Writes the lines and waits until the page kept samples in all and shows them.
    bool send(const std::string &lines, std::int64_t samples)
    {
        // A partial write counts as failure too, since the expected number of samples could then
        // never be reached.
        if (::write(device, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size()))
            return false;
        // samples is the total kept so far and not the number added by this call: after 3 samples,
        // sending 3 more needs 6. While paused the plot does not catch up, so only the kept count
        // is waited for.
        return WaitFor([&] { return page->Samples().size() == samples; })
               && (page->chkPause->isChecked()
                   || WaitFor([&] { return page->pltPlotView->ShownCount() == samples; }));
    }

    QImage picture() const { return page->pltPlotView->grab().toImage(); }

    QStringList legend() const
    {
        QStringList shown;
        // Entries read like "temp: 22", the series name and its latest value, in the order in
        // which the page lists them.
        for (QLabel *label : page->Legend)
            shown << label->accessibleName();
        return shown;
    }

    PtyPair pair;
    PlotViewPage *page = nullptr;
    int device = -1;
    TempDir dir;
};

TEST_F(WindowPlotTest, LinesFromTheDeviceBecomeNamedSeriesAndExportAsSent)
{
    // Values whose shortest spelling is the one sent, so the file can show them as they came.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"21.7", "40"},       {"21.75", "41"},         {"-3.5", ""}, {"", "0.00001"},
        {"1000000", "0.001"}, {"6.02e+23", "-1e-100"}, {"22", "39"}};
    // This line holds no named value, so it must add no sample: 8 lines are sent and 7 samples
    // expected.
    std::string lines = "sensor ready\r\n";
    std::string csv = "temp,hum\r\n";
    for (const auto &[temp, hum] : rows) {
        std::string line;
        if (!temp.empty())
            line += "temp:" + temp;
        // The comma is sent only between two values. The row {"-3.5", ""} is sent as "temp:-3.5"
        // and exported as "-3.5,", and {"", "0.00001"} is exported as ",0.00001".
        if (!hum.empty())
            line += (line.empty() ? "" : ",") + std::string("hum:") + hum;
        lines += line + "\r\n";
        csv += temp + "," + hum + "\r\n";
    }
    ASSERT_TRUE(send(lines, static_cast<std::int64_t>(rows.size())));
    EXPECT_EQ(page->SeriesNames(), (std::vector<std::string>{"temp", "hum"}));
    EXPECT_EQ(legend(), (QStringList{QStringLiteral("temp: 22"), QStringLiteral("hum: 39")}));

    OneNameChooser chooser(dir.file(QStringLiteral("plot.csv")));
    window->SetFileNameChooser(chooser);
    // The extension of the chosen name decides the format: .csv gives the text table here, and
    // .PNG, in capitals, gives the picture below.
    page->btnExportPlot->click();
    EXPECT_EQ(readBytes(dir.fileStd(QStringLiteral("plot.csv"))), csv);

    OneNameChooser pictures(dir.file(QStringLiteral("plot.PNG")));
    window->SetFileNameChooser(pictures);
    page->btnExportPlot->click();
    // Naming the format makes the load fail if the file holds anything but PNG data.
    const QImage saved(dir.file(QStringLiteral("plot.PNG")), "PNG");
    EXPECT_EQ(saved.size(), page->pltPlotView->size());
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
}

// "Save" on the Option page writes the view on top: with the Plot View on
// top that is the plot, as Export writes it, never the Normal View's bytes.
TEST_F(WindowPlotTest, SaveWithThePlotOnTopWritesThePlot)
{
    ASSERT_TRUE(send("a:1 b:2\r\na:3\r\n", 2));
    OneNameChooser chooser(dir.file(QStringLiteral("saved.csv")));
    window->SetFileNameChooser(chooser);
    window->actSaveAsFile->trigger();
    // Blanks separate values as commas do, and the second line has no b, so its cell stays empty:
    // "3,".
    EXPECT_EQ(readBytes(dir.fileStd(QStringLiteral("saved.csv"))), "a,b\r\n1,2\r\n3,\r\n");
    EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
}

TEST_F(WindowPlotTest, PauseHoldsThePictureWhileSamplesAreKept)
{
    ASSERT_TRUE(send("a:1 b:5\r\na:2 b:4\r\na:3 b:3\r\n", 3));
    page->chkPause->setChecked(true);
    const QImage held = picture();
    const QStringList heldLegend = legend();

    // Brings new extremes and a new series c, so a plot that did not hold would look different.
    ASSERT_TRUE(send("a:10 b:-10\r\na:20 b:-20\r\nc:7\r\n", 6));
    // Paced frames come every 16 ms: a page that did not hold would show them within this wait.
    EXPECT_FALSE(
        WaitFor([&] { return page->pltPlotView->ShownCount() != 3 || legend() != heldLegend; }, 200));
    EXPECT_EQ(picture(), held);
    EXPECT_EQ(legend(), heldLegend);

    page->chkPause->setChecked(false);
    // Checked without waiting: unchecking Pause must show the kept samples at once.
    EXPECT_EQ(page->pltPlotView->ShownCount(), 6);
    EXPECT_NE(picture(), held);
    // Each entry keeps the last value of its own series, so a and b still show 20 and -20 though
    // the last line held only c.
    EXPECT_EQ(legend(),
              (QStringList{QStringLiteral("a: 20"), QStringLiteral("b: -20"), QStringLiteral("c: 7")}));
}

TEST_F(WindowPlotTest, ClearEmptiesThePlotAndNewLinesStartAfresh)
{
    page->chkSyncPlotView->setChecked(false);
    // Taken with syncing off, as is the picture after clearing, so the two compare the plot in the
    // same state.
    const QImage empty = picture();
    page->chkSyncPlotView->setChecked(true);
    ASSERT_TRUE(send("x=1,y=2\r\nx=3,y=4\r\n", 2));
    EXPECT_NE(picture(), empty);

    page->btnClearPlotView->click();
    EXPECT_EQ(page->Samples().size(), 0);
    EXPECT_TRUE(page->SeriesNames().empty());
    EXPECT_TRUE(page->Legend.empty());
    page->chkSyncPlotView->setChecked(false);
    EXPECT_EQ(picture(), empty);
    page->chkSyncPlotView->setChecked(true);

    // The total is 1 and not 3, so counting starts again after clearing; the names x and y must be
    // gone too.
    ASSERT_TRUE(send("z=9\r\n", 1));
    EXPECT_EQ(page->SeriesNames(), std::vector<std::string>{"z"});
    EXPECT_EQ(legend(), QStringList{QStringLiteral("z: 9")});
}

TEST_F(WindowPlotTest, TheStringViewsTimeBoxPutsTimesOnTheAxis)
{
    EXPECT_FALSE(page->pltPlotView->TimeAxis());
    // The box is on the String View's page but also switches the time axis of the plot.
    window->tabStringView->chkTime->setChecked(true);
    EXPECT_TRUE(page->pltPlotView->TimeAxis());
    window->tabStringView->chkTime->setChecked(false);
    EXPECT_FALSE(page->pltPlotView->TimeAxis());
}

} // namespace
