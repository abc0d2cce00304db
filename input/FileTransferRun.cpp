// SPDX-License-Identifier: MIT
#include "input/FileTransferRun.h"

#include "serial/ComPort.h"
#include "serial/widgets/SerialTraffic.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <exception>

namespace {

constexpr char PortClosedText[] = "The port closed during the transfer";
// About 30 progress reports a second: smooth to watch, cheap to draw.
constexpr int ProgressIntervalMs = 33;
// A turn of writing ends after this long, so a fast line does not hold the window.
constexpr auto WriteSlice = std::chrono::milliseconds(10);
// How long a closing port waits for the cancel bytes to leave.
constexpr int CancelSentTimeoutMs = 1000;
// A receiver asks again within ten seconds; a request older than that is spent.
constexpr auto RecentRequest = std::chrono::seconds(10);
constexpr std::size_t WriteChunk = 1024 * 1024;

} // namespace

FileTransferRun::FileTransferRun(TComPort &port, SerialTraffic &traffic,
                                 std::unique_ptr<TransferEngine> engine, QObject *parent)
    : QObject(parent)
    , port_(port)
    , traffic_(traffic)
    , engine_(std::move(engine))
    , deadline_(new QTimer(this))
    , progressPacer_(new QTimer(this))
{
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] {
        if (Running() && engine_->State() == TransferState::Running) {
            try {
                engine_->Tick(TransferClock::now());
            } catch (const std::exception &error) {
                fail(error.what());
                return;
            }
        }
        pump();
    });
    progressPacer_->setInterval(ProgressIntervalMs);
    connect(progressPacer_, &QTimer::timeout, this, &FileTransferRun::Progressed);
}

FileTransferRun::~FileTransferRun()
{
    if (Running())
        PortClosing();
}

TransferState FileTransferRun::State() const
{
    return failure_.empty() ? engine_->State() : TransferState::Failed;
}

std::string FileTransferRun::StatusText() const
{
    return failure_.empty() ? engine_->StatusText() : failure_;
}

void FileTransferRun::Start()
{
    if (started_)
        return;
    started_ = true;
    traffic_.Divert(*this);
    port_.SetPromptDelivery(true);
    if (!port_.Connected()) {
        fail(PortClosedText);
        return;
    }
    writable_ = new QSocketNotifier(port_.Handle(), QSocketNotifier::Write, this);
    writable_->setEnabled(false);
    connect(writable_, &QSocketNotifier::activated, this, [this] { pump(); });
    progressPacer_->start();
    try {
        const TransferTime now = TransferClock::now();
        engine_->Start(now);
        if (const auto last = traffic_.LastByteWithin(RecentRequest))
            engine_->AskedBeforeStart(*last, now);
    } catch (const std::exception &error) {
        fail(error.what());
        return;
    }
    pump();
}

void FileTransferRun::Cancel()
{
    if (!Running())
        return;
    engine_->Cancel();
    pump();
}

void FileTransferRun::PortClosing()
{
    if (!Running())
        return;
    if (port_.Lost()) {
        fail(PortClosedText); // nothing can reach the device
        return;
    }
    if (engine_->State() == TransferState::Running)
        engine_->Cancel();
    // No later turn comes: the bytes go out now, waiting for the line.
    try {
        for (auto out = engine_->Output(); !out.empty() && port_.Connected(); out = engine_->Output()) {
            const auto count = static_cast<std::int32_t>(std::min(out.size(), WriteChunk));
            traffic_.SendBytes(out.data(), count);
            engine_->Sent(static_cast<std::size_t>(count), TransferClock::now());
        }
        port_.WaitSent(CancelSentTimeoutMs);
    } catch (const std::exception &) {
        // The device is gone or stuck: nothing more can reach it.
    }
    finish();
}

void FileTransferRun::ReceivedBlock(const std::uint8_t *bytes, std::int32_t count)
{
    if (!Running())
        return;
    try {
        engine_->Received({bytes, static_cast<std::size_t>(count)}, TransferClock::now());
    } catch (const std::exception &error) {
        fail(error.what());
        return;
    }
    pump();
}

void FileTransferRun::pump()
{
    if (!Running() || pumping_)
        return;
    pumping_ = true;
    writeOutput();
    pumping_ = false;
    if (!Running())
        return;
    armDeadline();
    if (engine_->State() != TransferState::Running && engine_->Output().empty())
        finish();
}

void FileTransferRun::writeOutput()
{
    const auto sliceEnd = TransferClock::now() + WriteSlice;
    for (;;) {
        const auto out = engine_->Output();
        if (out.empty()) {
            writable_->setEnabled(false);
            return;
        }
        if (!port_.Connected()) {
            fail(PortClosedText);
            return;
        }
        int written = 0;
        try {
            written =
                traffic_.SendSome(out.data(), static_cast<std::int32_t>(std::min(out.size(), WriteChunk)));
            if (written > 0)
                engine_->Sent(static_cast<std::size_t>(written), TransferClock::now());
        } catch (const std::exception &error) {
            fail(error.what());
            return;
        }
        // A full line, or a turn long enough: the rest when the line takes more.
        if (written == 0 || TransferClock::now() >= sliceEnd) {
            writable_->setEnabled(true);
            return;
        }
    }
}

void FileTransferRun::armDeadline()
{
    const TransferTime due = engine_->Deadline();
    if (due == TransferTime::max() || engine_->State() != TransferState::Running) {
        deadline_->stop();
        return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - TransferClock::now()).count();
    deadline_->start(static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX)));
}

void FileTransferRun::fail(const std::string &text)
{
    failure_ = text;
    if (engine_->State() == TransferState::Running)
        engine_->Cancel();
    finish();
}

void FileTransferRun::finish()
{
    if (ended_)
        return;
    ended_ = true;
    delete writable_;
    writable_ = nullptr;
    deadline_->stop();
    progressPacer_->stop();
    traffic_.Undivert();
    port_.SetPromptDelivery(false);
    Q_EMIT Progressed();
    Q_EMIT Ended();
}
