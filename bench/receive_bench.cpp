// SPDX-License-Identifier: MIT
// The receive path under a flood: a socat pseudo-terminal pair, the main
// window holding one end open, and a writer pushing 64 MiB of mixed bytes into
// the other end as fast as the line takes them. The same 64 MiB drained by a
// plain reader loop from another pair gives the line's own limit. A 10 ms
// timer in the window's event loop measures how late it runs during the burst.
// Each figure is the median of three passes. The window's passes run once
// plainly and once with the capture log writing every byte to a file. A last
// set has the Modbus RTU library started and "Sync protocol view" checked,
// with a stream of valid answers in place of the mixed bytes. One more pass of each, with
// strace following the threads that read (for the window, its main thread and
// the port's reader thread), counts their system calls per received block and
// the reads of the line per MB. Prints one "name value" line per
// figure (MB = 10^6 bytes); exits non-zero when the RX field or the Normal
// View differs from what was sent, or the Protocol View from the answers sent.
//
// A network pass: ser2net in raw TCP mode in front of the window's pair and
// of a second pair, the window on tcp://127.0.0.1:PORT and a plain socket
// reader on the other port of the same ser2net, the flood written into the
// pty behind each (net_ingest_vs_raw).
//
// Then the same, twice more, with the example protocol library started and
// "Sync protocol view" checked (the second time with "Auto clear old package"
// too): every received block also goes through the library's decoder.
#include "serial/widgets/ComComboBox.h"
#include "serial/widgets/ComPage.h"
#include "serial/ComPort.h"
#include "common/MessageSink.h"
#include "serial/widgets/NormalViewStrip.h"
#include "app/OXAport_form.h"
#include "bench/FloodSupport.h"
#include "bench/WindowFlood.h"
#include "input/OptionPage.h"
#include "protocol/OXAport_Library.h"
#include "protocol/ProtocolPage.h"
#include "views/TMPHexEditorEx.h"
#include "views/ViewPages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

// The build names the Modbus RTU library it made; without it that set fails.
#ifndef OXA_MODBUS_LIBRARY
#define OXA_MODBUS_LIBRARY ""
#endif

using namespace flood;

namespace {

constexpr int Passes = 3;

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident * sysconf(_SC_PAGESIZE)) / 1e6;
}

// A byte reaches fd within a few seconds (the server has the device open).
bool readsOne(int fd)
{
    char byte = 0;
    for (int tries = 0; tries < 50; ++tries) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 100) > 0 && ::read(fd, &byte, 1) == 1)
            return true;
    }
    return false;
}

// The main window with the Normal View shown, holding one end of a pair open.
class WindowReader {
public:
    WindowReader() : window_(&sink_)
    {
        window_.show();
        window_.pgcView->setCurrentWidget(window_.tabNormalView);
        window_.tabCOMsetting->cmbPort->SetText(pair_.first());
        window_.actActive->trigger();
        peer_ = openRaw(pair_.second());
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(10);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const qint64 now = tickClock_.nsecsElapsed();
            if (lastTick_ >= 0)
                maxLateNs_ = std::max(maxLateNs_, now - lastTick_ - 10'000'000);
            lastTick_ = now;
        });
        QApplication::processEvents();
    }
    ~WindowReader()
    {
        window_.actActive->trigger();
        ::close(peer_);
    }
    bool isValid() const { return pair_.isValid() && window_.ComPort1->Connected() && peer_ >= 0; }
    void syncStringView(bool on) { window_.tabStringView->chkSyncStringView->setChecked(on); }
    void syncProtocolView(bool on) { window_.tabProtocolView->chkSyncProtocolView->setChecked(on); }
    // Starts the library at path from the Protocol page; false when it did not load.
    bool startProtocol(const QString &path)
    {
        ProtocolPage &page = *window_.tabProtocolSetting;
        page.cmbProtocolLibrary->addItem(QFileInfo(path).baseName());
        page.LibraryPaths.append(path);
        page.cmbProtocolLibrary->setCurrentIndex(page.cmbProtocolLibrary->count() - 1);
        page.btnStartProtocol->click();
        return window_.actStopProtocol->isEnabled();
    }
    qint64 receivedPackets() const { return window_.tabProtocolView->edtRXPack->text().toLongLong(); }
    // Over the passes with "Sync protocol view" checked: the bytes sent less
    // those the Protocol View showed, and whether it always showed exactly them.
    qint64 protocolViewShort() const { return protocolViewShort_; }
    bool protocolViewMatched() const { return protocolViewMatched_; }
    int handle() const { return window_.ComPort1->Handle(); }

    // MB/s counted by the received-byte counter in one pass, 0 when the
    // counter, its field or the Normal View differ from what was sent.
    double pass(const std::string &data)
    {
        window_.actClearNormalView->trigger();
        window_.actClearStringView->trigger();
        window_.actClearProtocolView->trigger();
        NormalViewStrip &strip = *window_.normalViewStrip;
        QElapsedTimer clock;
        clock.start();
        lastTick_ = -1;
        tickClock_.start();
        ticker_.start();
        qint64 elapsed = 0;
        {
            Writer flood(peer_, data);
            StallWatch stall;
            while (strip.ReceivedBytes.Value() < static_cast<qint64>(data.size())
                   && stall.progressing(strip.ReceivedBytes.Value(), data.size(), "the window"))
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            elapsed = clock.nsecsElapsed();
        }
        ticker_.stop();
        if (!WindowKeptExactly(window_, data))
            return 0.0;
        const auto sent = static_cast<qint64>(data.size());
        // The decoder's losses are figures of their own; the run fails on
        // them only after every figure is printed.
        ProtocolViewPage &protocolView = *window_.tabProtocolView;
        if (protocolView.chkSyncProtocolView->isChecked()) {
            const std::string shown = protocolView.mpeProtocol->DataAsText();
            protocolViewShort_ += sent - static_cast<qint64>(shown.size());
            protocolViewMatched_ = protocolViewMatched_ && shown == data;
        }
        return megabytesPerSecond(sent, elapsed);
    }

    // The same with "Log received bytes to file" checked; 0 also when the
    // file differs from what was sent.
    double loggedPass(const std::string &data)
    {
        const QString path = logDir_.filePath(QStringLiteral("capture.bin"));
        QFile::remove(path);
        OptionPage &option = *window_.tabOption;
        option.edtLogFile->setText(path);
        option.chkLogToFile->setChecked(true);
        const double rate = pass(data);
        option.chkLogToFile->setChecked(false);
        QFile logged(path);
        if (!logged.open(QIODevice::ReadOnly) || logged.readAll() != QByteArray::fromStdString(data)) {
            std::fprintf(stderr, "the capture log differs from what was sent\n");
            return 0.0;
        }
        return rate;
    }

    // The largest lateness of the 10 ms timer over all passes.
    double maxEventGapMs() const { return static_cast<double>(maxLateNs_) / 1e6; }
    TfrmOXAport &window() { return window_; }
    // The pair's end the window opened first, to put a server in front of.
    QString device() const { return pair_.first(); }
    // Opens the port named instead, as a user types it into the port box;
    // true once the line carries a byte to the pair's other end.
    bool reopen(const QString &name)
    {
        window_.actActive->trigger();
        window_.tabCOMsetting->cmbPort->lineEdit()->setText(name);
        window_.actActive->trigger();
        QElapsedTimer waited;
        waited.start();
        while (!window_.ComPort1->Connected() && waited.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return window_.ComPort1->Connected() && window_.ComPort1->Write("s", 1) == 1 && readsOne(peer_);
    }

private:
    SocatPair pair_;
    QTemporaryDir logDir_;
    StderrSink sink_;
    TfrmOXAport window_;
    int peer_ = -1;
    QTimer ticker_;
    QElapsedTimer tickClock_;
    qint64 lastTick_ = -1;
    qint64 maxLateNs_ = 0;
    qint64 protocolViewShort_ = 0;
    bool protocolViewMatched_ = true;
};

std::uint16_t freeTcpPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// ser2net in raw TCP mode in front of two devices, one port each.
class Ser2netRaw {
public:
    Ser2netRaw(const QString &first, const QString &second) : ports_{freeTcpPort(), freeTcpPort()}
    {
        const QString config = dir_.filePath(QStringLiteral("ser2net.yaml"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        int index = 0;
        for (const QString &device : {first, second}) {
            file.write(QStringLiteral("connection: &line%1\n"
                                      "  accepter: tcp,127.0.0.1,%2\n"
                                      "  connector: serialdev,%3,115200n81,local\n")
                           .arg(index)
                           .arg(ports_[index])
                           .arg(device)
                           .toUtf8());
            ++index;
        }
        file.close();
        process_.start(QStringLiteral("ser2net"),
                       {QStringLiteral("-n"), QStringLiteral("-c"), config, QStringLiteral("-P"),
                        dir_.filePath(QStringLiteral("pid"))});
        process_.waitForStarted();
    }
    ~Ser2netRaw()
    {
        process_.kill();
        process_.waitForFinished();
    }
    std::uint16_t port(int index) const { return ports_[index]; }
    QString url(int index) const { return QStringLiteral("tcp://127.0.0.1:%1").arg(ports_[index]); }

private:
    QTemporaryDir dir_;
    QProcess process_;
    std::uint16_t ports_[2];
};

// A plain loop reading a socket connected to ser2net, with the flood written
// into the pty behind it: what the network path itself carries.
class PlainSocketReader {
public:
    PlainSocketReader() : peer_(openRaw(pair_.second())) {}
    ~PlainSocketReader()
    {
        if (socket_ >= 0)
            ::close(socket_);
        ::close(peer_);
    }
    QString device() const { return pair_.first(); }
    // Connects (ser2net may still be starting) and sees a byte reach the pty.
    bool connectToServer(std::uint16_t port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        for (int tries = 0; tries < 100 && socket_ < 0; ++tries) {
            socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
                ::close(socket_);
                socket_ = -1;
                QThread::msleep(50);
            }
        }
        return socket_ >= 0 && ::send(socket_, "s", 1, MSG_NOSIGNAL) == 1 && readsOne(peer_);
    }
    double pass(const std::string &data)
    {
        std::vector<char> buffer(WriteChunk);
        qint64 received = 0;
        QElapsedTimer clock;
        clock.start();
        {
            Writer flood(peer_, data);
            StallWatch stall;
            while (received < static_cast<qint64>(data.size())
                   && stall.progressing(received, data.size(), "the plain socket reader")) {
                pollfd readable{socket_, POLLIN, 0};
                if (::poll(&readable, 1, 100) <= 0)
                    continue;
                const ssize_t n = ::recv(socket_, buffer.data(), buffer.size(), 0);
                if (n > 0)
                    received += n;
            }
        }
        const qint64 elapsed = clock.nsecsElapsed();
        return received == static_cast<qint64>(data.size()) ? megabytesPerSecond(received, elapsed) : 0.0;
    }

private:
    SocatPair pair_;
    int peer_;
    int socket_ = -1;
};

// System calls of the traced threads during one pass, and their reads of one
// descriptor: those that brought bytes are the received blocks.
struct CallCounts {
    long calls = 0;
    long reads = 0;
    long blocks = 0;
    long guiCalls = 0;
};

int tracerPid()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0)
            return std::atoi(line.c_str() + 10);
    return 0;
}

// The thread of this process that carries the name, 0 when there is none.
pid_t threadNamed(const std::string &name)
{
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream comm(tasks.filePath(tid + QStringLiteral("/comm")).toStdString());
        std::string line;
        if (std::getline(comm, line) && line == name)
            return static_cast<pid_t>(tid.toInt());
    }
    return 0;
}

// Runs the pass with strace attached to the main thread and, withReader, the
// port's reader thread (the flood's writer is a thread of its own, and not
// traced); nothing when strace is missing or failed. The counts are summed
// over both threads; guiCalls are the main thread's alone.
std::optional<CallCounts> tracedPass(int fd, bool withReader, const std::function<bool()> &pass)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("trace"));
    QStringList arguments = {QStringLiteral("-qq"), QStringLiteral("--output-separately"),
                             QStringLiteral("-s"),  QStringLiteral("0"),
                             QStringLiteral("-o"),  log,
                             QStringLiteral("-p"),  QString::number(::getpid())};
    if (const pid_t reader = withReader ? threadNamed(ComReaderThreadName) : 0)
        arguments << QStringLiteral("-p") << QString::number(reader);
    QProcess strace;
    strace.start(QStringLiteral("strace"), arguments);
    if (!strace.waitForStarted(5000))
        return std::nullopt;
    QElapsedTimer waited;
    waited.start();
    while (tracerPid() == 0 && waited.elapsed() < 10000 && strace.state() == QProcess::Running)
        QThread::msleep(10);
    if (tracerPid() == 0) {
        strace.kill();
        strace.waitForFinished(5000);
        return std::nullopt;
    }
    const bool passed = pass();
    ::kill(static_cast<pid_t>(strace.processId()), SIGINT); // detaches
    strace.waitForFinished(30000);
    if (!passed)
        return std::nullopt;

    CallCounts counts;
    const std::regex call(R"(^[a-z_0-9]+\()");
    const std::regex portRead("^read\\(" + std::to_string(fd) + R"(,.*= (-?[0-9]+))");
    std::smatch match;
    const QString mainLog = log + QLatin1Char('.') + QString::number(::getpid());
    for (const QFileInfo &file : QDir(dir.path()).entryInfoList({QStringLiteral("trace.*")}, QDir::Files)) {
        const bool gui = file.filePath() == mainLog;
        std::ifstream trace(file.filePath().toStdString());
        for (std::string line; std::getline(trace, line);) {
            if (!std::regex_search(line, call))
                continue; // signals, a call resumed after one
            ++counts.calls;
            if (gui)
                ++counts.guiCalls;
            if (std::regex_search(line, match, portRead)) {
                ++counts.reads;
                if (std::stol(match[1].str()) > 0)
                    ++counts.blocks;
            }
        }
    }
    return counts;
}

void printCallCounts(const char *prefix, const std::optional<CallCounts> &counts)
{
    if (!counts || counts->blocks == 0) {
        std::fprintf(stderr, "%s: no system call counts (is strace installed and allowed to attach?)\n",
                     prefix);
        return;
    }
    std::printf("%ssyscalls_per_block %.2f\n", prefix, static_cast<double>(counts->calls) / counts->blocks);
    std::printf("%sreads_per_MB %.1f\n", prefix, static_cast<double>(counts->reads) / (FloodBytes / 1e6));
    std::printf("%sbytes_per_block %.0f\n", prefix, static_cast<double>(FloodBytes) / counts->blocks);
    if (counts->guiCalls != counts->calls)
        std::printf("%sgui_thread_syscalls_per_block %.2f\n", prefix,
                    static_cast<double>(counts->guiCalls) / counts->blocks);
}

// Starts the example protocol library and lets the Protocol View follow the traffic.
bool followWithExampleLibrary(TfrmOXAport &window, bool autoClear)
{
    window.tabProtocolSetting->cmbProtocolLibrary->addItem(QStringLiteral("XOR frame (example)"));
    window.tabProtocolSetting->LibraryPaths.append(QStringLiteral(OXA_EXAMPLE_LIBRARY));
    window.tabProtocolSetting->cmbProtocolLibrary->setCurrentIndex(
        int(window.tabProtocolSetting->LibraryPaths.size()) - 1);
    window.actStartProtocol->trigger();
    window.tabProtocolView->chkSyncProtocolView->setChecked(true);
    window.tabProtocolView->chkAutoClearOldProtocolView->setChecked(autoClear);
    return OXAport_Library::ProtocolLibraryLoaded();
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    const std::string data = mixedBytes();

    PlainReader plain;
    WindowReader window;
    if (!plain.isValid() || !window.isValid()) {
        std::fprintf(stderr, "socat made no pseudo-terminal pair, or the window could not open it\n");
        return 1;
    }
    // Passes alternate, so a busy moment of the machine weighs on both alike.
    std::vector<double> raw, ingest, logged, rawSync, ingestSync;
    window.syncStringView(false);
    for (int pass = 0; pass < Passes; ++pass) {
        raw.push_back(plain.pass(data));
        ingest.push_back(window.pass(data));
        logged.push_back(window.loggedPass(data));
        if (raw.back() <= 0 || ingest.back() <= 0 || logged.back() <= 0)
            return 1;
    }
    // Again with "Sync string view" checked: every block also makes text lines.
    window.syncStringView(true);
    for (int pass = 0; pass < Passes; ++pass) {
        rawSync.push_back(plain.pass(data));
        ingestSync.push_back(window.pass(data));
        if (rawSync.back() <= 0 || ingestSync.back() <= 0)
            return 1;
    }
    window.syncStringView(false);
    // The Modbus RTU library decoding a stream of valid answers.
    const std::string answers = modbusAnswers();
    std::vector<double> ingestModbus, rawModbus;
    if (!window.startProtocol(QStringLiteral(OXA_MODBUS_LIBRARY))) {
        std::fprintf(stderr, "the Modbus RTU library (%s) did not start\n", OXA_MODBUS_LIBRARY);
        return 1;
    }
    window.syncProtocolView(true);
    qint64 modbusPackets = 0;
    for (int pass = 0; pass < Passes; ++pass) {
        rawModbus.push_back(plain.pass(answers));
        ingestModbus.push_back(window.pass(answers));
        modbusPackets = window.receivedPackets();
        if (rawModbus.back() <= 0 || ingestModbus.back() <= 0)
            return 1;
    }
    window.syncProtocolView(false);
    window.window().actStopProtocol->trigger();
    const double rawMBps = median(raw);
    const double ingestMBps = median(ingest);
    const double loggedMBps = median(logged);

    std::printf("ingest_MBps %.1f\n", ingestMBps);
    std::printf("raw_MBps %.1f\n", rawMBps);
    std::printf("ingest_vs_raw %.2f\n", ingestMBps / rawMBps);
    std::printf("logged_ingest_MBps %.1f\n", loggedMBps);
    std::printf("logged_ingest_vs_raw %.2f\n", loggedMBps / rawMBps);
    std::printf("sync_string_view_ingest_MBps %.1f\n", median(ingestSync));
    std::printf("sync_string_view_raw_MBps %.1f\n", median(rawSync));
    std::printf("sync_string_view_ingest_vs_raw %.2f\n", median(ingestSync) / median(rawSync));
    std::printf("modbus_sync_protocol_view_ingest_MBps %.1f\n", median(ingestModbus));
    std::printf("modbus_sync_protocol_view_raw_MBps %.1f\n", median(rawModbus));
    std::printf("modbus_sync_protocol_view_ingest_vs_raw %.2f\n", median(ingestModbus) / median(rawModbus));
    std::printf("modbus_answers_per_pass %zu\n", answers.size() / 255);
    std::printf("modbus_packets_per_pass %lld\n", static_cast<long long>(modbusPackets));
    std::printf("modbus_protocol_view_bytes_short %lld\n",
                static_cast<long long>(window.protocolViewShort()));
    std::printf("modbus_protocol_view_matches_sent %d\n", window.protocolViewMatched() ? 1 : 0);
    std::printf("max_event_gap_ms %.1f\n", window.maxEventGapMs());
    std::printf("rss_MB %.1f\n", residentMegabytes());
    printCallCounts("", tracedPass(window.handle(), true, [&] { return window.pass(data) > 0; }));
    printCallCounts("raw_", tracedPass(plain.handle(), false, [&] { return plain.pass(data) > 0; }));
    {
        WindowReader netWindow;
        PlainSocketReader netPlain;
        Ser2netRaw server(netWindow.device(), netPlain.device());
        if (!netPlain.connectToServer(server.port(1)) || !netWindow.reopen(server.url(0))) {
            std::fprintf(stderr, "ser2net did not carry a byte to the window or the plain reader\n");
            return 1;
        }
        std::vector<double> netRaw, netIngest;
        for (int pass = 0; pass < Passes; ++pass) {
            netRaw.push_back(netPlain.pass(data));
            netIngest.push_back(netWindow.pass(data));
            if (netRaw.back() <= 0 || netIngest.back() <= 0)
                return 1;
        }
        std::printf("net_ingest_MBps %.1f\n", median(netIngest));
        std::printf("net_raw_MBps %.1f\n", median(netRaw));
        std::printf("net_ingest_vs_raw %.2f\n", median(netIngest) / median(netRaw));
        std::printf("net_max_event_gap_ms %.1f\n", netWindow.maxEventGapMs());
    }
    for (const bool autoClear : {false, true}) {
        WindowReader decoding;
        if (!decoding.isValid() || !followWithExampleLibrary(decoding.window(), autoClear)) {
            std::fprintf(stderr, "the example protocol library did not start\n");
            return 1;
        }
        std::vector<double> decodingRaw, decodingIngest;
        for (int pass = 0; pass < Passes; ++pass) {
            decodingRaw.push_back(plain.pass(data));
            decodingIngest.push_back(decoding.pass(data));
            if (decodingRaw.back() <= 0 || decodingIngest.back() <= 0)
                return 1;
        }
        const char *prefix = autoClear ? "protocol_autoclear_" : "protocol_";
        std::printf("%singest_vs_raw %.2f\n", prefix, median(decodingIngest) / median(decodingRaw));
        std::printf("%smax_event_gap_ms %.1f\n", prefix, decoding.maxEventGapMs());
        std::printf("%srx_packets %d\n", prefix, decoding.window().tabProtocolView->ReceivedPackets.Value());
    }
    if (!window.protocolViewMatched()) {
        std::fprintf(stderr, "the Protocol View did not show exactly the Modbus RTU answers sent\n");
        return 1;
    }
    // Reached only when every pass matched: the RX field read 67108864, the
    // Normal View and the capture log held the bytes sent, byte for byte, and
    // the Protocol View every Modbus RTU answer once.
    std::printf("rx_field_and_view_match_sent 1\n");
    return 0;
}
