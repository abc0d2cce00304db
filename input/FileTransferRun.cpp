// SPDX-License-Identifier: MIT
#include "input/FileTransferRun.h"

#include "serial/ComPort.h"
#include "serial/widgets/SerialTraffic.h"

#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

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
// How long a closing port waits for the device to finish reading the block on
// its way and answer, so that the cancel reaches it; then it closes anyway.
constexpr auto ClosingWait = std::chrono::seconds(2);
constexpr useconds_t ClosingPollUs = 1000;
// Beyond the line time of the last bytes: whoever carries them on (a USB
// adapter's chip, a relay) takes them a moment later.
constexpr std::uint64_t LineTimeMarginUs = 20'000;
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
    engine_->Cancel();
    // No later turn comes: the device's answers are read here, for a short
    // while, so that the cancel lands where the device looks; then the bytes
    // go out, waiting for the line, and the port closes in any case.
    std::size_t last = 0; // the bytes after the engine's end: the cancel
    try {
        const auto bound = TransferClock::now() + ClosingWait;
        while (port_.Connected() && TransferClock::now() < bound) {
            const bool ended = engine_->State() != TransferState::Running;
            if (ended && engine_->Output().empty())
                break;
            const auto out = engine_->Output();
            if (!out.empty()) {
                const int written = traffic_.SendSome(
                    out.data(), static_cast<std::int32_t>(std::min(out.size(), WriteChunk)));
                if (written > 0)
                    engine_->Sent(static_cast<std::size_t>(written), TransferClock::now());
                if (ended)
                    last += static_cast<std::size_t>(std::max(written, 0));
            }
            if (!ended)
                takeAnswersWhileClosing();
            if (engine_->State() == TransferState::Running && TransferClock::now() >= engine_->Deadline())
                engine_->Tick(TransferClock::now());
            ::usleep(ClosingPollUs);
        }
        for (auto out = engine_->Output(); !out.empty() && port_.Connected(); out = engine_->Output()) {
            const auto count = static_cast<std::int32_t>(std::min(out.size(), WriteChunk));
            traffic_.SendBytes(out.data(), count);
            engine_->Sent(static_cast<std::size_t>(count), TransferClock::now());
            last += static_cast<std::size_t>(count);
        }
        port_.WaitSent(CancelSentTimeoutMs);
        waitLineTime(last);
    } catch (const std::exception &) {
        // The device is gone or stuck: nothing more can reach it.
    }
    finish();
}

// Some lines (pseudo-terminals, some USB adapters) say nothing of what is
// still queued, and the close discards it: the last bytes are given the time
// they take on the line.
void FileTransferRun::waitLineTime(std::size_t bytes)
{
    const std::uint32_t rate = BaudRateValue(port_.BaudRate(), port_.CustomBaudRate());
    if (bytes == 0 || rate == 0)
        return;
    const auto micros =
        std::min<std::uint64_t>(std::uint64_t{bytes} * 10 * 1'000'000 / rate + LineTimeMarginUs,
                                std::uint64_t{CancelSentTimeoutMs} * 1000);
    ::usleep(static_cast<useconds_t>(micros));
}

void FileTransferRun::takeAnswersWhileClosing()
{
    std::uint8_t answers[256];
    const int count = port_.Read(answers, static_cast<int>(sizeof answers));
    if (count <= 0)
        return;
    traffic_.Log().Append(answers, static_cast<std::size_t>(count));
    engine_->Received({answers, static_cast<std::size_t>(count)}, TransferClock::now());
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
