// The receive path under a flood: a socat pseudo-terminal pair, the main
// window holding one end open, and a writer pushing 64 MiB of mixed bytes into
// the other end as fast as the line takes them. The same 64 MiB drained by a
// plain reader loop from another pair gives the line's own limit. A 10 ms
// timer in the window's event loop measures how late it runs during the burst.
// Prints one "name value" line per figure (MB = 10^6 bytes); exits non-zero
// when the window did not get every byte in order.
#include "ComComboBox.h"
#include "ComPage.h"
#include "ComPort.h"
#include "MessageSink.h"
#include "NormalViewStrip.h"
#include "OXAport_form.h"
#include "TMPHexEditorEx.h"
#include "ViewPages.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int FloodBytes = 64 * 1024 * 1024;
constexpr int WriteChunk = 64 * 1024;
constexpr qint64 PhaseLimitMs = 25000;

double megabytesPerSecond(qint64 bytes, qint64 nanoseconds)
{
    return nanoseconds > 0 ? static_cast<double>(bytes) / 1e6 / (static_cast<double>(nanoseconds) / 1e9) : 0.0;
}

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident * sysconf(_SC_PAGESIZE)) / 1e6;
}

// Text lines, binary runs and every byte value, as a device's traffic mixes them.
std::string mixedBytes()
{
    std::string data;
    data.reserve(FloodBytes);
    std::uint32_t state = 12345;
    int line = 0;
    while (data.size() < static_cast<std::size_t>(FloodBytes)) {
        data += "OK line " + std::to_string(line++) + ": temperature=21.5C\r\n";
        for (int i = 0; i < 200; ++i) {
            state = state * 1664525u + 1013904223u;
            data += static_cast<char>(state >> 24);
        }
    }
    data.resize(FloodBytes);
    return data;
}

// Two linked pseudo-terminals made by socat, their ends as links in a temporary folder.
class SocatPair {
public:
    SocatPair()
    {
        socat_.setProgram(QStringLiteral("socat"));
        socat_.setArguments({QStringLiteral("pty,raw,echo=0,link=") + first(),
                             QStringLiteral("pty,raw,echo=0,link=") + second()});
        socat_.start();
        QElapsedTimer waited;
        waited.start();
        while (!(QFileInfo::exists(first()) && QFileInfo::exists(second())) && waited.elapsed() < 10000
               && socat_.state() != QProcess::NotRunning)
            QThread::msleep(10);
    }
    ~SocatPair()
    {
        socat_.terminate();
        if (!socat_.waitForFinished(5000))
            socat_.kill();
        socat_.waitForFinished(5000);
    }
    bool isValid() const { return QFileInfo::exists(first()) && QFileInfo::exists(second()); }
    QString first() const { return dir_.filePath(QStringLiteral("a")); }
    QString second() const { return dir_.filePath(QStringLiteral("b")); }

private:
    QTemporaryDir dir_;
    QProcess socat_;
};

int openRaw(const QString &path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return fd;
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

// Writes all of data into fd as fast as it is taken, on a thread of its own;
// gives up when the object is destroyed first.
class Writer {
public:
    Writer(int fd, const std::string &data)
        : thread_([this, fd, &data] {
              ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
              std::size_t done = 0;
              while (done < data.size() && !stop_) {
                  pollfd writable{fd, POLLOUT, 0};
                  if (::poll(&writable, 1, 100) <= 0)
                      continue;
                  const std::size_t chunk = std::min<std::size_t>(WriteChunk, data.size() - done);
                  const ssize_t n = ::write(fd, data.data() + done, chunk);
                  if (n > 0)
                      done += static_cast<std::size_t>(n);
                  else if (n < 0 && errno != EINTR && errno != EAGAIN)
                      break;
              }
          })
    {
    }
    ~Writer()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class StderrSink : public MessageSink {
public:
    void showMessage(const std::string &text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
    void showError(const std::string &text) override { std::fprintf(stderr, "error: %s\n", text.c_str()); }
};

// The line's own limit: a plain loop reading everything the peer writes.
bool measureRaw(const std::string &data, double &rawMBps)
{
    SocatPair pair;
    if (!pair.isValid()) {
        std::fprintf(stderr, "socat made no pseudo-terminal pair\n");
        return false;
    }
    const int reader = openRaw(pair.first());
    const int writer = openRaw(pair.second());
    if (reader < 0 || writer < 0) {
        std::fprintf(stderr, "cannot open the pair's ends\n");
        return false;
    }
    std::vector<char> buffer(WriteChunk);
    qint64 received = 0;
    QElapsedTimer clock;
    clock.start();
    {
        Writer flood(writer, data);
        while (received < FloodBytes && clock.elapsed() < PhaseLimitMs) {
            pollfd readable{reader, POLLIN, 0};
            if (::poll(&readable, 1, 100) <= 0)
                continue;
            const ssize_t n = ::read(reader, buffer.data(), buffer.size());
            if (n > 0)
                received += n;
        }
    }
    const qint64 elapsed = clock.nsecsElapsed();
    ::close(reader);
    ::close(writer);
    if (received != FloodBytes) {
        std::fprintf(stderr, "the plain reader got %lld of %d bytes\n", static_cast<long long>(received), FloodBytes);
        return false;
    }
    rawMBps = megabytesPerSecond(received, elapsed);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    const std::string data = mixedBytes();

    double rawMBps = 0;
    if (!measureRaw(data, rawMBps))
        return 1;

    SocatPair pair;
    if (!pair.isValid()) {
        std::fprintf(stderr, "socat made no pseudo-terminal pair\n");
        return 1;
    }
    StderrSink sink;
    TfrmOXAport window(&sink);
    window.show();
    window.pgcView->setCurrentWidget(window.tabNormalView);
    window.tabCOMsetting->cmbPort->SetText(pair.first());
    window.actActive->trigger();
    if (!window.ComPort1->Connected()) {
        std::fprintf(stderr, "the window could not open %s\n", qPrintable(pair.first()));
        return 1;
    }
    const int peer = openRaw(pair.second());
    if (peer < 0) {
        std::fprintf(stderr, "cannot open the peer end\n");
        return 1;
    }
    QApplication::processEvents();

    // A 10 ms timer in the window's event loop: how late does it run?
    QElapsedTimer tickClock;
    qint64 lastTick = -1;
    qint64 maxLateNs = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = tickClock.nsecsElapsed();
        if (lastTick >= 0)
            maxLateNs = std::max(maxLateNs, now - lastTick - 10'000'000);
        lastTick = now;
    });

    NormalViewStrip &strip = *window.normalViewStrip;
    QElapsedTimer clock;
    clock.start();
    tickClock.start();
    ticker.start();
    qint64 elapsed = 0;
    {
        Writer flood(peer, data);
        while (strip.ReceivedBytes() < FloodBytes && clock.elapsed() < PhaseLimitMs)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        elapsed = clock.nsecsElapsed();
    }
    ticker.stop();
    // Let the view paint its last rows before resident memory is read.
    QApplication::processEvents();

    const qint64 counted = strip.ReceivedBytes();
    const bool fieldMatches = strip.edtRX->text() == QString::number(FloodBytes);
    const bool viewMatches = window.tabNormalView->mpeNormal->DataAsText() == data;
    const double ingestMBps = megabytesPerSecond(counted, elapsed);

    std::printf("ingest_MBps %.1f\n", ingestMBps);
    std::printf("raw_MBps %.1f\n", rawMBps);
    std::printf("ingest_vs_raw %.2f\n", rawMBps > 0 ? ingestMBps / rawMBps : 0.0);
    std::printf("max_event_gap_ms %.1f\n", static_cast<double>(maxLateNs) / 1e6);
    std::printf("rss_MB %.1f\n", residentMegabytes());
    std::printf("rx_field_equals_sent %d\n", fieldMatches ? 1 : 0);
    std::printf("normal_view_equals_sent %d\n", viewMatches ? 1 : 0);

    window.actActive->trigger();
    ::close(peer);
    if (counted != FloodBytes || !fieldMatches || !viewMatches) {
        std::fprintf(stderr, "the window counted %lld of %d bytes\n", static_cast<long long>(counted), FloodBytes);
        return 1;
    }
    return 0;
}
