// SPDX-License-Identifier: MIT
// The program as a user runs it: the real main window holding one end of a
// socat pseudo-terminal pair open, and a writer thread pushing 32 MiB into the
// other end as fast as the line takes them; a plain reader loop draining the
// same bytes from another pair, in the same run, gives the line's own limit.
// Two sets, each the median of three passes, the plain and the window's
// passes alternating: the Normal View alone on mixed traffic (hex), and every
// view following a stream of Modbus RTU answers (all views: the String,
// Protocol and Plot View synced, the Modbus RTU library decoding).
//
// The window runs on the platform it is given (offscreen when none is). When
// xvfb-run is found, the program runs itself twice more under Xvfb, in a
// D-Bus session of its own so that the accessibility bus can be reached:
// with accessibility off (figures ending in _xvfb) and always on, as with a
// screen reader running (_a11y). After the timed passes, one more pass of
// each set counts the paints and accessibility events during the burst; it
// takes the events from the accessibility bridge to count them, so its
// rates are for reading, not for comparing with the timed figures.
//
// window_rss_overhead_MiB: resident memory grown over the first burst of a
// fresh window, less the 32 MiB the Normal View keeps.
//
// With "--set hex" or "--set all_views" that set alone runs, on the
// platform given, for a profiler to watch.
//
// Prints one "name value" line per figure; exits non-zero when the RX field,
// the Normal View or the Protocol View differ from what was sent.
#include "app/OXAport_form.h"
#include "bench/FloodSupport.h"
#include "bench/WindowFlood.h"
#include "protocol/ProtocolPage.h"
#include "serial/ComPort.h"
#include "serial/widgets/ComComboBox.h"
#include "serial/widgets/ComPage.h"
#include "serial/widgets/NormalViewStrip.h"
#include "views/PlotViewPage.h"
#include "views/TMPHexEditorEx.h"
#include "views/ViewPages.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#ifndef OXA_MODBUS_LIBRARY
#define OXA_MODBUS_LIBRARY ""
#endif

using namespace flood;

namespace {

constexpr std::size_t BurstBytes = 32 * 1024 * 1024;
constexpr double MiB = 1024.0 * 1024.0;
constexpr int Passes = 3;
const QString SuffixOption = QStringLiteral("--suffix");
// "--set hex" or "--set all_views": that set alone, on the platform given (for a profiler).
const QString SetOption = QStringLiteral("--set");

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident * sysconf(_SC_PAGESIZE)) / MiB;
}

// Accessibility events, counted while the counting pass runs.
long accessibilityEvents = 0;

// Paints of every widget, while installed on the application.
class PaintCounter : public QObject {
public:
    long paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

struct BurstCounts {
    double seconds = 0;
    long paints = 0;
    long accessibilityEvents = 0;
};

// The main window with the Normal View shown, holding one end of a pair open.
class WindowUnderFlood {
public:
    WindowUnderFlood() : window_(&sink_)
    {
        window_.show();
        window_.pgcView->setCurrentWidget(window_.tabNormalView);
        window_.tabCOMsetting->cmbPort->SetText(pair_.first());
        window_.actActive->trigger();
        peer_ = openRaw(pair_.second());
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    ~WindowUnderFlood()
    {
        window_.actActive->trigger();
        ::close(peer_);
    }
    WindowUnderFlood(const WindowUnderFlood &) = delete;
    WindowUnderFlood &operator=(const WindowUnderFlood &) = delete;

    bool isValid() const { return pair_.isValid() && window_.ComPort1->Connected() && peer_ >= 0; }

    // Starts the Modbus RTU library and lets every view follow the traffic.
    bool followWithAllViews()
    {
        ProtocolPage &page = *window_.tabProtocolSetting;
        page.cmbProtocolLibrary->addItem(QStringLiteral("Modbus RTU"));
        page.LibraryPaths.append(QStringLiteral(OXA_MODBUS_LIBRARY));
        page.cmbProtocolLibrary->setCurrentIndex(page.cmbProtocolLibrary->count() - 1);
        page.btnStartProtocol->click();
        window_.tabStringView->chkSyncStringView->setChecked(true);
        window_.tabProtocolView->chkSyncProtocolView->setChecked(true);
        window_.tabPlotView->chkSyncPlotView->setChecked(true);
        return window_.actStopProtocol->isEnabled();
    }

    // MB/s counted by the received-byte counter in one pass, 0 when the
    // counter, its field, the Normal View or a synced Protocol View differ
    // from what was sent. With counts, the paints and accessibility events
    // of the burst are counted into it.
    double pass(const std::string &data, BurstCounts *counts = nullptr)
    {
        window_.actClearNormalView->trigger();
        window_.actClearStringView->trigger();
        window_.actClearProtocolView->trigger();
        window_.tabPlotView->btnClearPlotView->click();
        QApplication::processEvents();
        NormalViewStrip &strip = *window_.normalViewStrip;
        PaintCounter painted;
        if (counts) {
            qApp->installEventFilter(&painted);
            accessibilityEvents = 0;
            QAccessible::installUpdateHandler([](QAccessibleEvent *) { ++accessibilityEvents; });
        }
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
        if (counts) {
            qApp->removeEventFilter(&painted);
            QAccessible::installUpdateHandler(nullptr);
            counts->seconds = static_cast<double>(elapsed) / 1e9;
            counts->paints = painted.paints;
            counts->accessibilityEvents = accessibilityEvents;
        }
        if (!WindowKeptExactly(window_, data))
            return 0.0;
        ProtocolViewPage &protocolView = *window_.tabProtocolView;
        if (protocolView.chkSyncProtocolView->isChecked() && protocolView.mpeProtocol->DataAsText() != data) {
            std::fprintf(stderr, "the Protocol View did not show exactly the Modbus RTU answers sent\n");
            return 0.0;
        }
        return megabytesPerSecond(static_cast<qint64>(data.size()), elapsed);
    }

private:
    SocatPair pair_;
    StderrSink sink_;
    TfrmOXAport window_;
    int peer_ = -1;
};

// The median ratio of the window's passes to the plain reader's, and the counts of one more pass.
struct SetResult {
    double windowMBps = 0;
    double rawMBps = 0;
    BurstCounts counts;
};

std::optional<SetResult> runSet(PlainReader &plain, WindowUnderFlood &window, const std::string &data,
                                double *firstPassGrowthMiB = nullptr)
{
    std::vector<double> raw, ingest;
    for (int pass = 0; pass < Passes; ++pass) {
        raw.push_back(plain.pass(data));
        const double before = residentMiB();
        ingest.push_back(window.pass(data));
        if (pass == 0 && firstPassGrowthMiB)
            *firstPassGrowthMiB = residentMiB() - before;
        if (raw.back() <= 0 || ingest.back() <= 0)
            return std::nullopt;
    }
    SetResult result{median(ingest), median(raw), {}};
    if (window.pass(data, &result.counts) <= 0)
        return std::nullopt;
    return result;
}

void printSet(const char *name, const QString &suffix, const SetResult &set)
{
    const std::string tail = suffix.toStdString();
    std::printf("window_%s_MBps%s %.1f\n", name, tail.c_str(), set.windowMBps);
    std::printf("window_%s_raw_MBps%s %.1f\n", name, tail.c_str(), set.rawMBps);
    std::printf("window_%s_vs_raw%s %.2f\n", name, tail.c_str(), set.windowMBps / set.rawMBps);
    std::printf("window_%s_paints_per_s%s %.0f\n", name, tail.c_str(),
                set.counts.paints / set.counts.seconds);
    std::printf("window_%s_a11y_events_per_s%s %.0f\n", name, tail.c_str(),
                set.counts.accessibilityEvents / set.counts.seconds);
}

// This program again under Xvfb, its figures ending in suffix; false when it failed.
bool runUnderXvfb(const QString &suffix, bool accessibility)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (accessibility)
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    else
        environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    QStringList command = {QStringLiteral("xvfb-run"),
                           QStringLiteral("-a"),
                           QStringLiteral("-s"),
                           QStringLiteral("-screen 0 1280x900x24"),
                           QCoreApplication::applicationFilePath(),
                           SuffixOption,
                           suffix};
    // A desktop session starts the accessibility bus; Qt connects only to a running one.
    if (!QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
        command =
            QStringList{QStringLiteral("dbus-run-session"),
                        QStringLiteral("--"),
                        QStringLiteral("sh"),
                        QStringLiteral("-c"),
                        QStringLiteral("dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                                       "org.a11y.Bus.GetAddress >/dev/null; exec \"$@\""),
                        QStringLiteral("sh")}
            + command;
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    std::fflush(stdout);
    child.start(command.takeFirst(), command);
    return child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QStandardPaths::setTestModeEnabled(true); // the window reads and writes no settings of the user
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const auto option = [&arguments](const QString &name) {
        const qsizetype at = arguments.indexOf(name);
        return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
    };
    const QString suffix = option(SuffixOption);
    const QString only = option(SetOption);

    std::string mixed = mixedBytes();
    mixed.resize(BurstBytes);
    const std::string answers = modbusAnswers(BurstBytes);

    PlainReader plain;
    double growthMiB = 0;
    std::optional<SetResult> hex, all;
    if (!plain.isValid()) {
        std::fprintf(stderr, "socat made no pseudo-terminal pair\n");
        return 1;
    }
    if (only.isEmpty() || only == QStringLiteral("hex")) {
        WindowUnderFlood window;
        if (!window.isValid()) {
            std::fprintf(stderr, "the window could not open its pseudo-terminal\n");
            return 1;
        }
        hex = runSet(plain, window, mixed, &growthMiB);
        if (!hex)
            return 1;
    }
    if (only.isEmpty() || only == QStringLiteral("all_views")) {
        WindowUnderFlood window;
        if (!window.isValid() || !window.followWithAllViews()) {
            std::fprintf(stderr,
                         "the window could not open the pair, or the Modbus RTU library (%s) did not start\n",
                         OXA_MODBUS_LIBRARY);
            return 1;
        }
        all = runSet(plain, window, answers);
        if (!all)
            return 1;
    }
    if (hex) {
        printSet("hex", suffix, *hex);
        std::printf("window_rss_overhead_MiB%s %.1f\n", suffix.toStdString().c_str(),
                    growthMiB - static_cast<double>(BurstBytes) / MiB);
    }
    if (all)
        printSet("all_views", suffix, *all);
    if (!suffix.isEmpty())
        std::printf("window_a11y_active%s %d\n", suffix.toStdString().c_str(),
                    QAccessible::isActive() ? 1 : 0);
    // Reached only when every pass matched: the RX field, the Normal View and
    // the Protocol View held the bytes sent.
    std::printf("window_views_match_sent%s 1\n", suffix.toStdString().c_str());

    if (suffix.isEmpty() && only.isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {
        if (!runUnderXvfb(QStringLiteral("_xvfb"), false) || !runUnderXvfb(QStringLiteral("_a11y"), true)) {
            std::fprintf(stderr, "a run under Xvfb failed\n");
            return 1;
        }
    }
    return 0;
}
