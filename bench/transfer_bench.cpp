// SPDX-License-Identifier: MIT
// File transfers through the program's own path (TComPort, SerialTraffic,
// FileTransferRun with the program's engines) against lrzsz and cat over the
// same kind of socat pseudo-terminal: the device end is socat with the peer
// program behind EXEC (lrzsz gets a socket, as it needs), started only once
// the sender or receiver under test opens the terminal. A YMODEM time is how
// long the device's program ran, from its start to its exit with the
// transfer done (rb waits for a second of silence at its start, after the
// file's end and before the batch's end: about 3 s of each send time are
// rb's own); a raw time runs from the start of the send until its last byte
// is written. Each figure is the median of three passes. Prints one
// "name value" line per figure; exits non-zero when a file arrives different
// from what was sent.
//
//   ymodem_send_*      a 4 MiB YMODEM-1K send to `rb`: ours, and `sb -k`
//   ymodem_receive_*   a 4 MiB YMODEM receive from `sb -k`: ours, and `rb`
//                      (behind a socat relay: on the terminal itself rb loses
//                      its last answer as it exits, and sb waits 40 s for it;
//                      `sb` sends on the terminal itself, the faster of the two)
//   raw_send_*         a 64 MiB raw send to socat draining into /dev/null: ours,
//                      and `cat file > pty`
//   raw_send_peak_growth_mib  the process's peak resident memory growth
//                      during our raw send of 64 MiB
//   ymodem_send_slow_* a 48 KiB YMODEM-1K send to `rb` on a line slowed to
//                      8,000 bytes a second each way (the tests' paced line,
//                      between the side under test and the device's socat):
//                      ours, and `sb -k`; a device that reads a block in
//                      about 130 ms, where how the sender waits between
//                      blocks shows. OXA_BENCH_SLOW_ONLY=1 runs this pass alone.
#include "app/OXAport_form.h"
#include "bench/FloodSupport.h"
#include "common/widgets/CounterField.h"
#include "input/FileTransferPage.h"
#include "input/FileTransferRun.h"
#include "input/transfer/TransferEngines.h"
#include "serial/ComPort.h"
#include "serial/widgets/ComComboBox.h"
#include "serial/widgets/ComPage.h"
#include "serial/widgets/SerialTraffic.h"
#include "support/PacedLine.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using flood::median;
using flood::StderrSink;

constexpr int Passes = 3;
constexpr qint64 YmodemBytes = 4 * 1024 * 1024;
constexpr qint64 RawBytes = 64 * 1024 * 1024;
constexpr qint64 SlowBytes = 48 * 1024;
constexpr int SlowLineBytesPerSecond = 8000;
constexpr int ProcessLimitMs = 120000;
bool failed = false;

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "transfer_bench: %s\n", what);
        failed = true;
    }
}

// The device's program runs through this script, which notes when it starts
// and ends: a YMODEM time is that span, the same for both sides, and leaves
// out how long socat takes to notice that the terminal was opened. The
// program starts a moment after the open, once the side under test has set
// its terminal up, so that neither side loses the first 'C' to the set-up.
constexpr char DeviceScript[] = "sleep 0.1\n"
                                "date +%s%N > \"$0.start\"\n"
                                "\"$@\"\n"
                                "status=$?\n"
                                "date +%s%N > \"$0.end\"\n"
                                "exit $status\n";

QString scriptPath;

QString timed(const QString &command)
{
    return QStringLiteral("EXEC:'sh %1 %2'").arg(scriptPath, command);
}

double stamp(const QString &name)
{
    QFile file(scriptPath + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toDouble() / 1e9 : 0.0;
}

// How long the device's program ran, once it has exited.
double deviceSeconds()
{
    const double start = stamp(QStringLiteral(".start"));
    const double end = stamp(QStringLiteral(".end"));
    check(start > 0 && end >= start, "the device's program left no times");
    return end - start;
}

void writeRandomFile(const QString &path, qint64 size)
{
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block(1 << 16);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (qint64 left = size; left > 0;) {
        for (auto &word : block)
            word = random();
        const qint64 bytes = std::min<qint64>(left, static_cast<qint64>(block.size() * sizeof block[0]));
        file.write(reinterpret_cast<const char *>(block.data()), bytes);
        left -= bytes;
    }
}

bool sameFile(const QString &a, const QString &b)
{
    QFile first(a), second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    return first.size() == second.size() && first.readAll() == second.readAll();
}

// The device: socat holding a pseudo-terminal at `link`, running `command`
// behind it once the terminal's other side is opened.
class Device {
public:
    Device(const QString &link, const QString &address, const QString &workingDir)
    {
        process_.setWorkingDirectory(workingDir);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("socat"),
                       {QStringLiteral("PTY,link=%1,rawer,wait-slave").arg(link), address});
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(link) && waited.elapsed() < 10000)
            QThread::usleep(500);
        check(QFileInfo::exists(link), "socat made no terminal");
    }
    ~Device()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    bool WaitForExit() { return process_.waitForFinished(ProcessLimitMs) && process_.exitCode() == 0; }

private:
    QProcess process_;
};

// Our side: the port opened on the terminal and one transfer run to its end.
// Seconds from the start to the end of the transfer; with `device`, until
// its program has exited.
double runOurs(const QString &link, std::unique_ptr<TransferEngine> engine, Device *device)
{
    TComPort port;
    QLineEdit rxField, txField;
    CounterField received(&rxField), sent(&txField);
    SerialTraffic traffic(port, received, sent);
    port.SetPort(link);
    QElapsedTimer clock;
    clock.start();
    port.Open();
    FileTransferRun run(port, traffic, std::move(engine));
    QEventLoop loop;
    QObject::connect(&run, &FileTransferRun::Ended, &loop, &QEventLoop::quit);
    run.Start();
    if (run.Running())
        loop.exec();
    check(run.State() == TransferState::Succeeded, run.StatusText().c_str());
    double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    if (device) {
        check(device->WaitForExit(), "the device's program failed");
        seconds = deviceSeconds();
    }
    try {
        port.Close();
    } catch (const std::exception &) {
        // The device's program has gone and hung the terminal up: nothing to discard.
    }
    return seconds;
}

// The same send from the File Transfer page of the whole window, shown, as
// the user starts it; seconds the device's program ran.
double runWindow(const QString &link, const QString &file, Device &device)
{
    StderrSink sink;
    TfrmOXAport window(&sink);
    window.show();
    window.tabCOMsetting->cmbPort->SetText(link);
    window.actActive->trigger();
    FileTransferPage &page = *window.tabFileTransfer;
    page.cmbTransferProtocol->setCurrentText(QStringLiteral("YMODEM"));
    page.edtFile->setText(file);
    QEventLoop loop;
    QObject::connect(&page, &FileTransferPage::TransferEnded, &loop, &QEventLoop::quit);
    page.btnSendFile->click();
    if (page.Transferring())
        loop.exec();
    check(page.edtTransferStatus->text().startsWith(QStringLiteral("Sent")), "the window's send failed");
    check(device.WaitForExit(), "the device's program failed");
    return deviceSeconds();
}

// The other side as a shell command on the terminal; seconds until it and
// the device's program have exited.
double runCommand(const QString &command, const QString &workingDir, Device *device)
{
    QProcess process;
    process.setWorkingDirectory(workingDir);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    check(process.waitForFinished(ProcessLimitMs) && process.exitCode() == 0, "the command failed");
    if (!device)
        return static_cast<double>(clock.nsecsElapsed()) / 1e9;
    check(device->WaitForExit(), "the device's program failed");
    return deviceSeconds();
}

QString quoted(const QString &path)
{
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

long peakKib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

void resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5"; // the peak resident size starts again from the current one
}

void print(const char *name, double value)
{
    std::printf("%s %.3f\n", name, value);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true); // the window reads and writes no settings of the user
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    writeRandomFile(source, YmodemBytes);
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    writeRandomFile(big, RawBytes);
    const QString link = dir.filePath(QStringLiteral("device"));
    scriptPath = dir.filePath(QStringLiteral("device.sh"));
    QFile script(scriptPath);
    if (!script.open(QIODevice::WriteOnly) || script.write(DeviceScript) < 0)
        return 1;
    script.close();

    auto freshFolder = [&](const QString &name, int pass) {
        const QString path = dir.filePath(name + QString::number(pass));
        QDir().mkpath(path);
        return path;
    };

    const QString slowSource = dir.filePath(QStringLiteral("slow.bin"));
    writeRandomFile(slowSource, SlowBytes);
    std::vector<double> oursSlow, windowSlow, lrzszSlow;
    for (int pass = 0; pass < Passes; ++pass) {
        {
            const QString into = freshFolder(QStringLiteral("slow-rb-window"), pass);
            Device device(link, timed(QStringLiteral("rb -q")), into);
            PacedLine line(link.toStdString(), SlowLineBytesPerSecond);
            check(line.isValid(), "no paced line");
            windowSlow.push_back(runWindow(QString::fromStdString(line.path()), slowSource, device));
            check(sameFile(slowSource, into + QStringLiteral("/slow.bin")),
                  "rb received another file from us");
        }
        {
            const QString into = freshFolder(QStringLiteral("slow-rb-ours"), pass);
            Device device(link, timed(QStringLiteral("rb -q")), into);
            PacedLine line(link.toStdString(), SlowLineBytesPerSecond);
            check(line.isValid(), "no paced line");
            oursSlow.push_back(runOurs(
                QString::fromStdString(line.path()),
                MakeFileSender(TransferProtocol::Ymodem, slowSource.toStdString(), RawPacing{}), &device));
            check(sameFile(slowSource, into + QStringLiteral("/slow.bin")),
                  "rb received another file from us");
        }
        {
            const QString into = freshFolder(QStringLiteral("slow-rb-sb"), pass);
            Device device(link, timed(QStringLiteral("rb -q")), into);
            PacedLine line(link.toStdString(), SlowLineBytesPerSecond);
            check(line.isValid(), "no paced line");
            const QString near = quoted(QString::fromStdString(line.path()));
            lrzszSlow.push_back(runCommand(
                QStringLiteral("sb -q -k %1 <%2 >%2").arg(quoted(slowSource), near), into, &device));
            check(sameFile(slowSource, into + QStringLiteral("/slow.bin")),
                  "rb received another file from sb");
        }
    }
    print("ymodem_send_slow_seconds", median(oursSlow));
    print("ymodem_send_slow_lrzsz_seconds", median(lrzszSlow));
    print("ymodem_send_slow_vs_lrzsz", median(lrzszSlow) / median(oursSlow));
    print("ymodem_send_slow_window_seconds", median(windowSlow));
    print("ymodem_send_slow_window_vs_lrzsz", median(lrzszSlow) / median(windowSlow));
    if (std::getenv("OXA_BENCH_SLOW_ONLY"))
        return failed ? 1 : 0;

    std::vector<double> oursSend, lrzszSend, oursReceive, lrzszReceive, oursRaw, catRaw;
    for (int pass = 0; pass < Passes; ++pass) {
        {
            const QString into = freshFolder(QStringLiteral("rb-ours"), pass);
            Device device(link, timed(QStringLiteral("rb -q")), into);
            oursSend.push_back(runOurs(
                link, MakeFileSender(TransferProtocol::Ymodem, source.toStdString(), RawPacing{}), &device));
            check(sameFile(source, into + QStringLiteral("/source.bin")), "rb received another file from us");
        }
        {
            const QString into = freshFolder(QStringLiteral("rb-sb"), pass);
            Device device(link, timed(QStringLiteral("rb -q")), into);
            lrzszSend.push_back(runCommand(
                QStringLiteral("sb -q -k %1 <%2 >%2").arg(quoted(source), quoted(link)), into, &device));
            check(sameFile(source, into + QStringLiteral("/source.bin")), "rb received another file from sb");
        }
        {
            const QString into = freshFolder(QStringLiteral("ours-from-sb"), pass);
            Device device(link, timed(QStringLiteral("sb -q -k ") + source), dir.path());
            oursReceive.push_back(
                runOurs(link, MakeFileReceiver(TransferProtocol::Ymodem, into.toStdString()), &device));
            check(sameFile(source, into + QStringLiteral("/source.bin")), "we received another file from sb");
        }
        {
            const QString into = freshFolder(QStringLiteral("rb-from-sb"), pass);
            Device device(link, timed(QStringLiteral("sb -q -k ") + source), dir.path());
            lrzszReceive.push_back(runCommand(
                QStringLiteral("socat FILE:%1,rawer \"EXEC:rb -q\"").arg(quoted(link)), into, &device));
            check(sameFile(source, into + QStringLiteral("/source.bin")), "rb received another file from sb");
        }
        {
            Device device(link, QStringLiteral("OPEN:/dev/null"), dir.path());
            const long before = (resetPeak(), peakKib());
            oursRaw.push_back(runOurs(
                link, MakeFileSender(TransferProtocol::Raw, big.toStdString(), RawPacing{}), nullptr));
            const double growth = static_cast<double>(peakKib() - before) / 1024.0;
            if (pass == 0)
                print("raw_send_peak_growth_mib", growth);
        }
        {
            Device device(link, QStringLiteral("OPEN:/dev/null"), dir.path());
            catRaw.push_back(
                runCommand(QStringLiteral("cat %1 >%2").arg(quoted(big), quoted(link)), dir.path(), nullptr));
        }
    }
    print("ymodem_send_seconds", median(oursSend));
    print("ymodem_send_lrzsz_seconds", median(lrzszSend));
    print("ymodem_send_vs_lrzsz", median(lrzszSend) / median(oursSend));
    print("ymodem_receive_seconds", median(oursReceive));
    print("ymodem_receive_lrzsz_seconds", median(lrzszReceive));
    print("ymodem_receive_vs_lrzsz", median(lrzszReceive) / median(oursReceive));
    print("raw_send_seconds", median(oursRaw));
    print("raw_send_cat_seconds", median(catRaw));
    print("raw_send_vs_cat", median(catRaw) / median(oursRaw));
    return failed ? 1 : 0;
}
