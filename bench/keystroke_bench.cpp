// SPDX-License-Identifier: MIT
// Typed keys during a flood: a socat pseudo-terminal pair; the main window
// holds one end open with the Normal View shown and the Normal Input in the
// automatic character mode; the other end writes 64 MiB of mixed bytes as
// fast as the line takes them while a second thread posts a key press for a
// letter to the Normal Input editor every 20 ms (into the event queue, as a
// real key arrives) and the peer notes when each typed letter reaches it.
// Timed sending locks the Normal Input, so the flood's second half has the
// String Input sent by timed sending every 10 ms instead of typed keys. A plain reader loop on another pair
// gives the line's own limit. Passes alternate three times. Prints one "name value" line per figure; exits
// non-zero when the window counted other bytes than were sent.
#include "app/OXAport_form.h"
#include "bench/FloodSupport.h"
#include "common/MessageSink.h"
#include "input/NormalInputPage.h"
#include "input/OptionPage.h"
#include "input/StringInputPage.h"
#include "serial/widgets/ComComboBox.h"
#include "serial/widgets/ComPage.h"
#include "serial/ComPort.h"
#include "serial/widgets/NormalViewStrip.h"
#include "views/TMPHexEditorEx.h"
#include "views/ViewPages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QInputDevice>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace flood;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Passes = 3;
constexpr auto KeyInterval = std::chrono::milliseconds(20);
constexpr int TimedSendMs = 10;
const char TimedSendByte = '#'; // the String Input's text; keys are letters

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// What the peer end receives from the window: letters typed, one '#' per
// timed send. Runs on a thread of its own and notes each letter's arrival.
class PeerReader {
public:
    explicit PeerReader(int fd)
        : thread_([this, fd] {
            char buffer[4096];
            while (!stop_) {
                pollfd readable{fd, POLLIN, 0};
                if (::poll(&readable, 1, 20) <= 0)
                    continue;
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                const Clock::time_point now = Clock::now();
                std::lock_guard lock(mutex_);
                for (ssize_t i = 0; i < n; ++i) {
                    if (buffer[i] == TimedSendByte)
                        ++timedSends_;
                    else
                        letters_.push_back({buffer[i], now});
                }
            }
        })
    {
    }
    ~PeerReader()
    {
        stop_ = true;
        thread_.join();
    }
    struct Arrival {
        char letter;
        Clock::time_point at;
    };
    std::vector<Arrival> letters()
    {
        std::lock_guard lock(mutex_);
        return letters_;
    }
    int timedSends()
    {
        std::lock_guard lock(mutex_);
        return timedSends_;
    }

private:
    std::mutex mutex_;
    std::vector<Arrival> letters_;
    int timedSends_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Posts a key press and release for a letter to the editor every 20 ms, from
// a thread of its own, as keys arrive whatever the GUI thread is doing.
class Typist {
public:
    explicit Typist(QWidget *editor)
        : thread_([this, editor] {
            Clock::time_point next = Clock::now() + KeyInterval;
            while (!stop_) {
                std::this_thread::sleep_until(next);
                next += KeyInterval;
                const char letter = static_cast<char>('a' + posted_.size() % 26);
                const QString text(QChar::fromLatin1(letter));
                const int key = Qt::Key_A + static_cast<int>(posted_.size() % 26);
                posted_.push_back(Clock::now());
                QCoreApplication::postEvent(editor,
                                            new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
                QCoreApplication::postEvent(editor,
                                            new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
            }
        })
    {
    }
    // The times at which the keys were posted, once the typist has stopped.
    std::vector<Clock::time_point> stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return posted_;
    }
    ~Typist() { stop(); }

private:
    std::atomic<bool> stop_{false};
    std::vector<Clock::time_point> posted_;
    std::thread thread_;
};

struct PassFigures {
    double ingestMBps = 0;
    std::vector<double> keyLatenciesMs;
    int keysLost = 0;
    std::vector<double> tickJitterMs;
};

class WindowUnderFlood {
public:
    WindowUnderFlood() : window_(&sink_)
    {
        window_.show();
        window_.pgcView->setCurrentWidget(window_.tabNormalView);
        window_.tabNormalInput->opnInputasCharAuto->setChecked(true);
        window_.tabCOMsetting->cmbPort->SetText(pair_.first());
        window_.actActive->trigger();
        peer_ = openRaw(pair_.second());
        // A String Input of one '#', sent by timed sending every 10 ms.
        window_.tabStringInput->edtStringInput->setText(QString(QChar::fromLatin1(TimedSendByte)));
        window_.tabOption->opnStringInput->setChecked(true);
        window_.tabOption->edtTime->setText(QString::number(TimedSendMs));
        QObject::connect(window_.Timer1, &QTimer::timeout, [this] { ticks_.push_back(Clock::now()); });
        QApplication::processEvents();
    }
    ~WindowUnderFlood()
    {
        window_.tabOption->chkEnabledTime->setChecked(false);
        window_.actActive->trigger();
        ::close(peer_);
    }
    bool isValid() const { return pair_.isValid() && window_.ComPort1->Connected() && peer_ >= 0; }

    PassFigures pass(const std::string &data)
    {
        PassFigures figures;
        window_.actClearNormalView->trigger();
        window_.actClearNormalInput->trigger();
        window_.actClearStringInput->trigger();
        window_.tabStringInput->edtStringInput->setText(QString(QChar::fromLatin1(TimedSendByte)));
        NormalViewStrip &strip = *window_.normalViewStrip;
        PeerReader peer(peer_);
        ticks_.clear();
        Typist typist(window_.tabNormalInput->mpeNormalInput);
        std::vector<Clock::time_point> posted;
        QElapsedTimer clock;
        clock.start();
        qint64 elapsed = 0;
        {
            Writer flood(peer_, data);
            StallWatch stall;
            while (strip.ReceivedBytes.Value() < FloodBytes
                   && stall.progressing(strip.ReceivedBytes.Value(), data.size(), "the window")) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
                if (posted.empty() && strip.ReceivedBytes.Value() >= FloodBytes / 2) {
                    posted = typist.stop();
                    QApplication::processEvents(); // the keys already posted go out first
                    window_.tabOption->chkEnabledTime->setChecked(true);
                }
            }
            elapsed = clock.nsecsElapsed();
        }
        window_.tabOption->chkEnabledTime->setChecked(false);
        if (posted.empty())
            posted = typist.stop();
        // Keys still queued reach the line; wait until they have arrived or clearly will not.
        QElapsedTimer drain;
        drain.start();
        while (peer.letters().size() < posted.size() && drain.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);

        const qint64 counted = strip.ReceivedBytes.Value();
        if (counted != FloodBytes || window_.tabNormalView->mpeNormal->DataAsText() != data) {
            std::fprintf(stderr, "the window counted %lld of %d bytes, or showed others\n",
                         static_cast<long long>(counted), FloodBytes);
            return figures;
        }
        figures.ingestMBps = megabytesPerSecond(counted, elapsed);

        const std::vector<PeerReader::Arrival> arrived = peer.letters();
        for (std::size_t i = 0; i < posted.size(); ++i) {
            const char expected = static_cast<char>('a' + i % 26);
            if (i >= arrived.size() || arrived[i].letter != expected) {
                ++figures.keysLost;
                continue;
            }
            figures.keyLatenciesMs.push_back(milliseconds(arrived[i].at - posted[i]));
        }
        for (std::size_t i = 1; i < ticks_.size(); ++i)
            figures.tickJitterMs.push_back(std::abs(milliseconds(ticks_[i] - ticks_[i - 1]) - TimedSendMs));
        if (peer.timedSends() == 0)
            std::fprintf(stderr, "no timed send reached the peer\n");
        return figures;
    }

private:
    SocatPair pair_;
    StderrSink sink_;
    TfrmOXAport window_;
    int peer_ = -1;
    std::vector<Clock::time_point> ticks_;
};

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    QInputDevice::primaryKeyboard(); // made here, not by the first key event on the typist's thread
    const std::string data = mixedBytes();

    PlainReader plain;
    WindowUnderFlood window;
    if (!plain.isValid() || !window.isValid()) {
        std::fprintf(stderr, "socat made no pseudo-terminal pair, or the window could not open it\n");
        return 1;
    }
    std::vector<double> raw, ingest, latencies, jitter;
    int keysLost = 0;
    for (int pass = 0; pass < Passes; ++pass) {
        raw.push_back(plain.pass(data));
        const PassFigures figures = window.pass(data);
        if (raw.back() <= 0 || figures.ingestMBps <= 0)
            return 1;
        ingest.push_back(figures.ingestMBps);
        latencies.insert(latencies.end(), figures.keyLatenciesMs.begin(), figures.keyLatenciesMs.end());
        jitter.insert(jitter.end(), figures.tickJitterMs.begin(), figures.tickJitterMs.end());
        keysLost += figures.keysLost;
    }
    const double rawMBps = percentile(raw, 0.5);
    const double ingestMBps = percentile(ingest, 0.5);

    std::printf("keys_typed %zu\n", latencies.size() + static_cast<std::size_t>(keysLost));
    std::printf("key_to_wire_p50_ms %.2f\n", percentile(latencies, 0.5));
    std::printf("key_to_wire_max_ms %.2f\n", percentile(latencies, 1.0));
    std::printf("keys_lost %d\n", keysLost);
    std::printf("ingest_MBps %.1f\n", ingestMBps);
    std::printf("raw_MBps %.1f\n", rawMBps);
    std::printf("ingest_vs_raw %.2f\n", ingestMBps / rawMBps);
    std::printf("timer_ticks %zu\n", jitter.size());
    std::printf("timer_tick_jitter_p99_ms %.2f\n", percentile(jitter, 0.99));
    return 0;
}
