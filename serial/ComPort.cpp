#include "serial/ComPort.h"

#include "serial/ComLineSetup.h"
#include "serial/ComTermios2.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <linux/serial.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>

namespace {

constexpr int kLinePollMs = 50;
constexpr int kWriteMsPerByte = 100;
constexpr int kWriteMsConstant = 1000;

std::string WithCode(const char *text, int code)
{
    return std::string(text) + " (win error code: " + std::to_string(code) + ")";
}

// Devices without modem lines answer these; they are not failures.
bool NoModemLines(int error) { return error == ENOTTY || error == EINVAL; }

// What a tty answers once its device has gone.
bool DeviceGone(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

TComRawLine ToRawLine(const TComLineSetup &setup)
{
    TComRawLine raw;
    raw.Iflag = setup.Tio.c_iflag;
    raw.Oflag = setup.Tio.c_oflag;
    raw.Cflag = setup.Tio.c_cflag;
    raw.Lflag = setup.Tio.c_lflag;
    std::copy_n(setup.Tio.c_cc, TComRawLine::CcCount, raw.Cc);
    raw.Baud = setup.Baud;
    return raw;
}

} // namespace

EComPort::EComPort(const char *text, int code)
    : AppError(WithCode(text, code)), code_(code)
{
}

TComPort::TComPort(QObject *parent)
    : QObject(parent), lineTimer_(new QTimer(this))
{
    lineTimer_->setInterval(kLinePollMs);
    connect(lineTimer_, &QTimer::timeout, this, &TComPort::PollLines);
}

TComPort::~TComPort()
{
    // The owner may already be half gone: close without calling back into it.
    OnBeforeClose = nullptr;
    OnAfterClose = nullptr;
    OnError = nullptr;
    try {
        Close();
    } catch (const std::exception &) {
        // The device is released all the same.
    }
}

bool TComPort::Connected() const { return fd_ >= 0; }

std::int64_t TComPort::WriteTimeoutMs(int count)
{
    return std::int64_t{kWriteMsPerByte} * std::max(count, 0) + kWriteMsConstant;
}

void TComPort::Open()
{
    if (Connected())
        return;
    const QByteArray path = port_.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw EComPort(ComErrorText::Open, errno);
    // flock keeps out this and other programs; TIOCEXCL also keeps out plain opens.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        const int error = errno;
        ::close(fd);
        throw EComPort(ComErrorText::Open, error);
    }
    fd_ = fd;
    lost_ = false;
    rtsDropPending_ = true;
    if (updateDepth_ > 0) {
        pendingApply_ = true;
    } else {
        try {
            ApplyLine();
        } catch (...) {
            ReleaseDevice();
            throw;
        }
    }

    ++session_;
    lastSample_ = TComLineSample{};
    unreadCount_ = 0;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TComPort::HandleReadable);
    lineTimer_->start();

    SetLed(TComLedSignal::lsConn, true);
    if (OnAfterOpen)
        OnAfterOpen();
    if (!Connected())
        return; // the handler closed it again

    int error = 0;
    const TComLineSample sample = SampleLines(&error);
    if (error != 0)
        throw EComPort(ComErrorText::ModemStatus, error);
    lastSample_ = sample;
    SetLed(TComLedSignal::lsDSR, sample.DSR);
    SetLed(TComLedSignal::lsCTS, sample.CTS);
    SetLed(TComLedSignal::lsRLSD, sample.RLSD);
}

void TComPort::Close()
{
    if (!Connected() || closing_)
        return;
    std::exception_ptr handlerError;
    const int purgeError = CloseSteps(handlerError);
    if (handlerError)
        std::rethrow_exception(handlerError);
    if (purgeError != 0)
        throw EComPort(ComErrorText::Purge, purgeError);
}

int TComPort::CloseSteps(std::exception_ptr &handlerError)
{
    closing_ = true;
    SetLed(TComLedSignal::lsDSR, false);
    SetLed(TComLedSignal::lsCTS, false);
    SetLed(TComLedSignal::lsRLSD, false);
    try {
        if (OnBeforeClose)
            OnBeforeClose();
    } catch (...) {
        handlerError = std::current_exception();
    }

    int purgeError = 0;
    if (::tcflush(fd_, TCIOFLUSH) != 0 && !lost_)
        purgeError = errno;

    StopEvents();
    ReleaseDevice();
    closing_ = false;

    SetLed(TComLedSignal::lsTx, false);
    SetLed(TComLedSignal::lsRx, false);
    SetLed(TComLedSignal::lsConn, false);
    try {
        if (OnAfterClose)
            OnAfterClose();
    } catch (...) {
        if (!handlerError)
            handlerError = std::current_exception();
    }
    return purgeError;
}

void TComPort::StopEvents()
{
    ++session_;
    lineTimer_->stop();
    if (notifier_) {
        notifier_->setEnabled(false);
        // It may be the sender of the slot this close runs from.
        if (inRxHandler_ > 0 || inNotifier_)
            notifier_->deleteLater();
        else
            delete notifier_;
        notifier_ = nullptr;
    }
}

void TComPort::ReleaseDevice()
{
    if (fd_ >= 0) {
        // The flag belongs to the device, not to this descriptor: a device that
        // outlives the close (a pseudo-terminal whose other end is held) would
        // stay closed to every ordinary user. Fails harmlessly once it is gone.
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }
    fd_ = -1;
    pendingApply_ = false;
}

void TComPort::BeginUpdate() { ++updateDepth_; }

void TComPort::EndUpdate()
{
    if (updateDepth_ == 0)
        return;
    if (--updateDepth_ == 0 && pendingApply_ && Connected()) {
        pendingApply_ = false;
        const bool firstSetup = rtsDropPending_;
        try {
            ApplyLine();
        } catch (const EComPort &) {
            // A port opened inside the batch never runs with the device's
            // previous settings (echo, translation): it closes.
            if (firstSetup)
                Close();
            throw;
        }
    }
}

void TComPort::ApplyIfOpen()
{
    if (!Connected())
        return;
    if (updateDepth_ > 0)
        pendingApply_ = true;
    else
        ApplyLine();
}

void TComPort::ApplyLine()
{
    TComLineSettings settings;
    settings.Baud = BaudRateValue(baudRate_, customBaudRate_);
    settings.DataBits = dataBits_;
    settings.StopBits = stopBits_;
    settings.Parity = parity_;
    settings.Flow = flow_;
    const TComLineSetup setup = BuildLineSetup(settings);
    if (setup.Error != 0)
        throw EComPort(ComErrorText::SetState, setup.Error);
    if (const int error = SetRawLine(fd_, ToRawLine(setup)); error != 0)
        throw EComPort(ComErrorText::SetState, error);

    // The kernel raises DTR and RTS on open; DTR control is "disable", and RTS
    // too unless the driver handles it. Lines set by the user later are kept.
    const bool handshake = (setup.Tio.c_cflag & CRTSCTS) != 0;
    int drop = 0;
    if (rtsDropPending_)
        drop |= TIOCM_DTR;
    if (!handshake && (rtsDropPending_ || rtsHandshake_))
        drop |= TIOCM_RTS;
    rtsDropPending_ = false;
    rtsHandshake_ = handshake;
    if (drop != 0 && ::ioctl(fd_, TIOCMBIC, &drop) != 0 && !NoModemLines(errno))
        throw EComPort(ComErrorText::SetState, errno);
}

QString TComPort::Port() const { return port_; }

void TComPort::SetPort(const QString &port)
{
    if (port == port_)
        return;
    port_ = port;
    if (Connected()) {
        Close();
        Open();
    }
}

TBaudRate TComPort::BaudRate() const { return baudRate_; }
void TComPort::SetBaudRate(TBaudRate rate)
{
    baudRate_ = rate;
    ApplyIfOpen();
}

std::uint32_t TComPort::CustomBaudRate() const { return customBaudRate_; }
void TComPort::SetCustomBaudRate(std::uint32_t rate)
{
    customBaudRate_ = rate;
    if (baudRate_ == TBaudRate::brCustom)
        ApplyIfOpen();
}

TDataBits TComPort::DataBits() const { return dataBits_; }
void TComPort::SetDataBits(TDataBits bits)
{
    dataBits_ = bits;
    ApplyIfOpen();
}

TStopBits TComPort::StopBits() const { return stopBits_; }
void TComPort::SetStopBits(TStopBits bits)
{
    stopBits_ = bits;
    ApplyIfOpen();
}

TParityBits TComPort::Parity() const { return parity_; }
void TComPort::SetParity(TParityBits parity)
{
    parity_ = parity;
    ApplyIfOpen();
}

TFlowControl TComPort::FlowControl() const { return FlowControlOf(flow_); }
void TComPort::SetFlowControl(TFlowControl flow) { SetFlowFlags(FlowFlagsFor(flow, flow_)); }

TComFlowFlags TComPort::FlowFlags() const { return flow_; }
void TComPort::SetFlowFlags(const TComFlowFlags &flags)
{
    flow_ = flags;
    ApplyIfOpen();
}

void TComPort::SetDTR(bool on) { SetModemLine(TIOCM_DTR, on); }
void TComPort::SetRTS(bool on) { SetModemLine(TIOCM_RTS, on); }

void TComPort::SetModemLine(int bit, bool on)
{
    if (!Connected() || lost_)
        return;
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) != 0 && !NoModemLines(errno))
        throw EComPort(ComErrorText::Escape, errno);
}

int TComPort::Write(const void *buffer, int count)
{
    if (!Connected() || count <= 0)
        return 0;
    SetLed(TComLedSignal::lsTx, true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WriteTimeoutMs(count));
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    int written = 0;
    while (written < count) {
        const ssize_t result = ::write(fd_, bytes + written, static_cast<size_t>(count - written));
        if (result > 0) {
            written += static_cast<int>(result);
            continue;
        }
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0 && errno != EAGAIN)
            throw EComPort(ComErrorText::Write, errno);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd waitFor{fd_, POLLOUT, 0};
        const int waitMs = static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)) + 1;
        if (::poll(&waitFor, 1, waitMs) < 0 && errno != EINTR)
            throw EComPort(ComErrorText::Write, errno);
    }
    return written;
}

int TComPort::Read(void *buffer, int count)
{
    if (!Connected() || count <= 0)
        return 0;
    ssize_t result;
    do {
        result = ::read(fd_, buffer, static_cast<size_t>(count));
    } while (result < 0 && errno == EINTR);
    if (result < 0 && errno != EAGAIN)
        throw EComPort(ComErrorText::Read, errno);
    if (result > 0)
        readTotal_ += static_cast<std::uint64_t>(result);
    if (InputCount() == 0)
        SetLed(TComLedSignal::lsRx, false);
    return result > 0 ? static_cast<int>(result) : 0;
}

int TComPort::InputCount() const
{
    int waiting = 0;
    if (!Connected() || ::ioctl(fd_, FIONREAD, &waiting) != 0)
        return 0;
    return waiting;
}

bool TComPort::LedState(TComLedSignal signal) const { return leds_[static_cast<int>(signal)]; }

void TComPort::SetLed(TComLedSignal signal, bool on)
{
    // A ring is an event: reported each time, never held; the lamp times it out.
    if (signal == TComLedSignal::lsRing) {
        if (on)
            Q_EMIT LedChanged(signal, true);
        return;
    }
    bool &state = leds_[static_cast<int>(signal)];
    if (state == on)
        return;
    state = on;
    Q_EMIT LedChanged(signal, on);
}

void TComPort::HandleReadable()
{
    if (!Connected() || !notifier_)
        return;
    const QPointer<TComPort> alive(this);
    inNotifier_ = true;
    ReadableSteps();
    if (alive)
        inNotifier_ = false;
}

void TComPort::ReadableSteps()
{
    notifier_->setEnabled(false);
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) {
        DeviceLost(ComErrorText::Read, errno);
        return;
    }
    if (waiting == 0) {
        // Readable with nothing to read: the other end hung up.
        pollfd state{fd_, POLLIN, 0};
        if (::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            DeviceLost(ComErrorText::Read, EIO);
            return;
        }
        // Nothing to read and no hang-up: leave it to the line timer until
        // bytes arrive, so a notifier that keeps firing cannot spin the loop.
        unreadCount_ = 0;
        return;
    }
    DeliverRx(waiting);
}

void TComPort::DeliverRx(int waiting)
{
    SetLed(TComLedSignal::lsRx, true);
    const QPointer<TComPort> alive(this);
    const unsigned session = session_;
    const std::uint64_t readBefore = readTotal_;
    ++inRxHandler_;
    RunGuarded([&] {
        if (OnRxChar)
            OnRxChar(waiting);
    });
    if (!alive)
        return;
    --inRxHandler_;
    if (session != session_ || !notifier_)
        return;
    // Bytes that arrived while the handler ran make the next event at once;
    // bytes it chose to leave are reported again only when more arrive, so an
    // unread rest never spins the loop.
    const int left = static_cast<int>(waiting - std::min<std::uint64_t>(readTotal_ - readBefore, waiting));
    const int now = InputCount();
    unreadCount_ = now;
    if (now == 0 || now > left)
        notifier_->setEnabled(true);
}

void TComPort::RunGuarded(const std::function<void()> &handler)
{
    // No exception may cross Qt's event loop: report it instead.
    std::string text;
    try {
        handler();
        return;
    } catch (const std::exception &error) {
        text = error.what();
    } catch (...) {
        text = "Unknown error";
    }
    ReportError(text);
}

void TComPort::ReportError(const std::string &text)
{
    if (!OnError)
        return;
    try {
        OnError(text);
    } catch (...) {
        // Nowhere left to report it.
    }
}

TComLineSample TComPort::SampleLines(int *error) const
{
    TComLineSample sample;
    *error = 0;
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) == 0) {
        sample.CTS = bits & TIOCM_CTS;
        sample.DSR = bits & TIOCM_DSR;
        sample.RLSD = bits & TIOCM_CAR;
        sample.RI = bits & TIOCM_RNG;
    } else if (!NoModemLines(errno)) {
        *error = errno;
        return sample;
    }
    serial_icounter_struct counts{};
    if (::ioctl(fd_, TIOCGICOUNT, &counts) == 0) {
        sample.HasCounts = true;
        sample.Rings = static_cast<std::uint32_t>(counts.rng);
        sample.Breaks = static_cast<std::uint32_t>(counts.brk);
        sample.Frame = static_cast<std::uint32_t>(counts.frame);
        sample.Overrun = static_cast<std::uint32_t>(counts.overrun);
        sample.Parity = static_cast<std::uint32_t>(counts.parity);
        sample.BufferOverrun = static_cast<std::uint32_t>(counts.buf_overrun);
    } else if (DeviceGone(errno)) {
        *error = errno;
    }
    return sample;
}

void TComPort::PollLines()
{
    if (!Connected())
        return;
    int error = 0;
    const TComLineSample sample = SampleLines(&error);
    if (error != 0) {
        DeviceLost(DeviceGone(error) ? ComErrorText::Read : ComErrorText::ModemStatus, error);
        return;
    }
    const TComLineChanges changes = CompareLineSamples(lastSample_, sample);
    lastSample_ = sample;
    const unsigned session = session_;
    const QPointer<TComPort> alive(this);
    // Each signal may reach code that closes the port.
    auto still = [&] { return alive && session == session_; };
    SetLed(TComLedSignal::lsCTS, sample.CTS);
    if (!still()) return;
    SetLed(TComLedSignal::lsDSR, sample.DSR);
    if (!still()) return;
    SetLed(TComLedSignal::lsRLSD, sample.RLSD);
    if (!still()) return;
    if (changes.Ring) {
        SetLed(TComLedSignal::lsRing, true);
        if (!still()) return;
        Q_EMIT Ring();
        if (!still()) return;
    }
    if (changes.Break) {
        Q_EMIT Break();
        if (!still()) return;
    }
    if (changes.LineError) {
        Q_EMIT LineError();
        if (!still()) return;
    }

    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) {
        if (DeviceGone(errno)) {
            DeviceLost(ComErrorText::Read, errno);
            return;
        }
        queued = 0; // no queue to watch: treat it as empty
    }
    if (queued == 0 && LedState(TComLedSignal::lsTx)) {
        SetLed(TComLedSignal::lsTx, false);
        if (!still()) return;
        Q_EMIT TxEmpty();
        if (!still()) return;
    }

    // Bytes a receive handler left unread are reported again once more arrive.
    if (notifier_ && !notifier_->isEnabled() && !inRxHandler_) {
        const int waiting = InputCount();
        if (waiting != unreadCount_) {
            if (waiting > unreadCount_) {
                DeliverRx(waiting);
                return;
            }
            unreadCount_ = waiting;
            if (waiting == 0)
                notifier_->setEnabled(true);
        }
    }
}

void TComPort::DeviceLost(const char *text, int code)
{
    if (!Connected() || lost_)
        return;
    lost_ = true;
    const QPointer<TComPort> alive(this);
    std::exception_ptr ignored; // handlers failing on a dead device say nothing new
    CloseSteps(ignored);
    if (!alive)
        return;
    ReportError(WithCode(text, code));
}
