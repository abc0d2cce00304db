// SPDX-License-Identifier: MIT
// The Plot View under load. A flood of lines of four labelled values goes
// through the real receive path (a socat pseudo-terminal pair, the main
// window holding one end open, a writer thread filling the other), once with
// only the String View synced and on top, once with only the Plot View synced
// and on top; passes alternate, three of each, medians. Then the time of one
// whole repaint of the chart showing 10,000 and 10,000,000 samples of four
// series, and the growth of resident memory per value kept when the page
// takes two million such lines. Prints one "name value" line per figure,
// with the GUI thread's processor time per flood pass beside the rates.
#include "app/OXAport_form.h"
#include "bench/FloodSupport.h"
#include "bench/PaintTiming.h"
#include "serial/ComPort.h"
#include "serial/widgets/ComComboBox.h"
#include "serial/widgets/ComPage.h"
#include "serial/widgets/NormalViewStrip.h"
#include "views/PlotSampleStore.h"
#include "views/PlotView.h"
#include "views/PlotViewPage.h"
#include "views/StringLineView.h"
#include "views/ViewPages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QWheelEvent>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace flood;

namespace {

constexpr int Passes = 3;
constexpr std::size_t PlotFloodBytes = 32 * 1024 * 1024;
constexpr int Series = 4;

// "temp:21.53,hum:40.1,press:1013.25,volt:3.301" style lines, varied.
std::string valueLines(std::size_t bytes)
{
    std::string data;
    data.reserve(bytes + 64);
    std::uint32_t state = 4242;
    while (data.size() < bytes) {
        state = state * 1664525u + 1013904223u;
        const unsigned r = state >> 8;
        data += "temp:" + std::to_string(20 + r % 5) + "." + std::to_string(r % 100)
                + ",hum:" + std::to_string(40 + r % 7) + "." + std::to_string(r % 10)
                + ",press:" + std::to_string(1000 + r % 30) + "." + std::to_string(r % 100)
                + ",volt:" + std::to_string(3 + r % 2) + "." + std::to_string(r % 1000) + "\r\n";
    }
    return data;
}

long long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Processor time of the calling thread (the GUI thread), in seconds.
double threadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval &time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Zooms the chart out as far as it goes: all samples in sight.
void showAll(PlotView &view)
{
    const QPointF at(view.width() / 2.0, view.height() / 2.0);
    QWheelEvent wheel(at, view.mapToGlobal(at), QPoint(), QPoint(0, -120 * 200), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
}

double paintMs(std::int64_t samples)
{
    PlotSampleStore store;
    for (int i = 0; i < Series; ++i)
        store.AddSeries();
    std::mt19937_64 random(99);
    std::normal_distribution<double> step(0, 1);
    double row[Series] = {0, 50, 100, 150};
    for (std::int64_t i = 0; i < samples; ++i) {
        for (double &value : row)
            value += step(random);
        store.Append(row, i);
    }
    PlotView view(store);
    view.resize(854, 600);
    view.show();
    view.SetShownCount(samples);
    showAll(view);
    if (view.VisibleFirst() != 0 || view.VisibleSpan() < static_cast<double>(samples))
        std::fprintf(stderr, "the chart does not show all %lld samples\n", static_cast<long long>(samples));
    return medianRepaintMs(&view);
}

// Resident growth per value kept, lines fed to the page in 4 KiB blocks.
double bytesPerValue()
{
    PlotViewPage page;
    page.chkSyncPlotView->setChecked(true);
    const std::string data = valueLines(4096 * 64);
    QApplication::processEvents();
    const long long before = residentBytes();
    constexpr std::int64_t Lines = 2'000'000;
    std::size_t at = 0;
    while (page.Samples().size() < Lines) {
        const std::size_t take = std::min<std::size_t>(4096, data.size() - at);
        page.ReceivedBlock(reinterpret_cast<const std::uint8_t *>(data.data() + at),
                           static_cast<std::int32_t>(take));
        at = at + take == data.size() ? 0 : at + take;
    }
    const long long grown = residentBytes() - before;
    return static_cast<double>(grown)
           / static_cast<double>(page.Samples().size() * page.Samples().SeriesCount());
}

class PlotWindow {
public:
    PlotWindow() : window_(&sink_)
    {
        window_.resize(1100, 760);
        window_.show();
        window_.tabCOMsetting->cmbPort->SetText(pair_.first());
        window_.actActive->trigger();
        peer_ = openRaw(pair_.second());
        QApplication::processEvents();
    }
    ~PlotWindow()
    {
        window_.actActive->trigger();
        ::close(peer_);
    }
    bool isValid() const { return pair_.isValid() && window_.ComPort1->Connected() && peer_ >= 0; }

    struct Figures {
        double MBps = 0;
        double paintsPerSecond = 0;
        double guiCpuSeconds = 0;
    };

    // One pass with only the plot (or only the String View) synced and on top.
    Figures pass(const std::string &data, bool plot)
    {
        PlotViewPage &plotPage = *window_.tabPlotView;
        StringViewPage &stringPage = *window_.tabStringView;
        window_.actClearNormalView->trigger();
        window_.actClearStringView->trigger();
        plotPage.btnClearPlotViewClick();
        plotPage.chkSyncPlotView->setChecked(plot);
        stringPage.chkSyncStringView->setChecked(!plot);
        window_.pgcView->setCurrentWidget(plot ? static_cast<QWidget *>(&plotPage) : &stringPage);
        QApplication::processEvents();

        NormalViewStrip &strip = *window_.normalViewStrip;
        const std::int64_t paintsBefore = plotPage.pltPlotView->PaintCount();
        const double cpuBefore = threadCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        qint64 elapsed = 0;
        {
            Writer flood(peer_, data);
            StallWatch stall;
            while (strip.ReceivedBytes.Value() < static_cast<qint64>(data.size())
                   && stall.progressing(strip.ReceivedBytes.Value(), data.size(), "the window"))
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            elapsed = clock.nsecsElapsed();
        }
        const std::int64_t paints = plotPage.pltPlotView->PaintCount() - paintsBefore;
        const double cpu = threadCpuSeconds() - cpuBefore;
        if (strip.ReceivedBytes.Value() != static_cast<qint64>(data.size())) {
            std::fprintf(stderr, "the window received %lld of %zu bytes\n",
                         static_cast<long long>(strip.ReceivedBytes.Value()), data.size());
            return {};
        }
        const auto lines = static_cast<std::int64_t>(std::count(data.begin(), data.end(), '\n'));
        const std::int64_t kept = plot ? plotPage.Samples().size() : stringPage.edtStringView->LineCount();
        // A CR LF split between two blocks ends two lines in the String View,
        // the second empty: it may count a few more than were sent.
        if (plot ? kept != lines : kept < lines) {
            std::fprintf(stderr, "the %s view kept %lld of %lld lines\n", plot ? "plot" : "string",
                         static_cast<long long>(kept), static_cast<long long>(lines));
            return {};
        }
        return {megabytesPerSecond(static_cast<qint64>(data.size()), elapsed),
                static_cast<double>(paints) / (static_cast<double>(elapsed) / 1e9), cpu};
    }

private:
    StderrSink sink_;
    SocatPair pair_;
    TfrmOXAport window_;
    int peer_ = -1;
};

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);

    // Memory first, while the heap holds nothing else to give back.
    const double perValue = bytesPerValue();
    const std::string data = valueLines(PlotFloodBytes);
    std::vector<double> stringMBps, plotMBps, paintsPerSecond, stringCpu, plotCpu;
    {
        PlotWindow window;
        if (!window.isValid()) {
            std::fprintf(stderr, "socat made no pseudo-terminal pair, or the window could not open it\n");
            return 1;
        }
        for (int pass = 0; pass < Passes; ++pass) {
            const PlotWindow::Figures strings = window.pass(data, false);
            const PlotWindow::Figures plot = window.pass(data, true);
            if (strings.MBps <= 0 || plot.MBps <= 0)
                return 1;
            stringMBps.push_back(strings.MBps);
            plotMBps.push_back(plot.MBps);
            paintsPerSecond.push_back(plot.paintsPerSecond);
            stringCpu.push_back(strings.guiCpuSeconds);
            plotCpu.push_back(plot.guiCpuSeconds);
        }
    }
    const double paintSmall = paintMs(10'000);
    const double paintLarge = paintMs(10'000'000);

    std::printf("plot_ingest_MBps %.1f\n", median(plotMBps));
    std::printf("stringview_ingest_MBps %.1f\n", median(stringMBps));
    std::printf("plot_ingest_vs_stringview %.2f\n", median(plotMBps) / median(stringMBps));
    // Where the time goes on a busy machine: the GUI thread's processor time per pass.
    std::printf("plot_gui_cpu_s %.2f\n", median(plotCpu));
    std::printf("stringview_gui_cpu_s %.2f\n", median(stringCpu));
    std::printf("plot_paint_ms_10k %.2f\n", paintSmall);
    std::printf("plot_paint_ms_10m %.2f\n", paintLarge);
    std::printf("plot_paint_ratio %.2f\n", paintLarge / paintSmall);
    std::printf("plot_paints_per_s %.1f\n",
                *std::max_element(paintsPerSecond.begin(), paintsPerSecond.end()));
    std::printf("plot_bytes_per_sample %.2f\n", perValue);
    return 0;
}
