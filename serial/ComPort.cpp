// SPDX-License-Identifier: MIT
#include "serial/ComPort.h"

#include "common/HandlerGuard.h"
#include "serial/ComErrno.h"
#include "serial/ComLineCalls.h"
#include "serial/ComLineSetup.h"
#include "serial/ComNetLink.h"
#include "serial/ComTermios2.h"
#include "serial/NetConnect.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

namespace {

// The period of pollLines while a port is open, and so the longest a modem line change normally
// waits to be seen.
constexpr int kLinePollMs = 50;
constexpr int kWriteMsPerByte = 100;
constexpr int kWriteMsConstant = 1000;
// One take holds what a flooding line brings between two wake-ups.
constexpr std::size_t kInputBytes = 256 * 1024;

bool NotSupported(int error)
{
    return ClassifyComErrno(error) == ComErrnoKind::NotSupported;
}
bool DeviceGone(int error)
{
    return ClassifyComErrno(error) == ComErrnoKind::DeviceGone;
}

// Carries the flags and control characters over unchanged; the speed comes from Baud, since Tio
// does not hold it.
ComRawLine ToRawLine(const ComLineSetup &setup)
{
    ComRawLine raw;
    raw.Iflag = setup.Tio.c_iflag;
    raw.Oflag = setup.Tio.c_oflag;
    raw.Cflag = setup.Tio.c_cflag;
    raw.Lflag = setup.Tio.c_lflag;
    std::copy_n(setup.Tio.c_cc, ComRawLine::CcCount, raw.Cc);
    raw.Baud = setup.Baud;
    return raw;
}

} // namespace

TComPort::TComPort(QObject *parent)
    : QObject(parent)
    , connector_(new NetConnector(this))
    , lineTimer_(new QTimer(this))
{
    // The timer is only prepared here: startSession starts it and stopEvents stops it.
    lineTimer_->setInterval(kLinePollMs);
    connect(lineTimer_, &QTimer::timeout, this, &TComPort::pollLines);
}

TComPort::~TComPort()
{
    // The owner may already be half gone: close without calling back into it.
    OnBeforeClose = nullptr;
    OnAfterClose = nullptr;
    OnError = nullptr;
    OnLost = nullptr;
    try {
        // Close can throw a purge error even with the handlers cleared, and an exception must not
        // leave a destructor.
        Close();
    } catch (const std::exception &) {
        // The device is released all the same.
    }
}

bool TComPort::Connected() const
{
    // fd_ alone marks an open port of either kind, so releaseDevice must set it back to -1.
    return fd_ >= 0;
}

std::int64_t TComPort::WriteTimeoutMs(int count)
{
    // Ten bytes get 100 * 10 + 1000 = 2000 ms. A negative count is taken as 0, and the 64-bit
    // product cannot overflow for an int count.
    return std::int64_t{kWriteMsPerByte} * std::max(count, 0) + kWriteMsConstant;
}

bool TComPort::Connecting() const
{
    return connector_->Running();
}

const ComServerLine *TComPort::ServerLine() const
{
    // Null for a serial port and for a plain socket. The pointer leads into net_, so it must not
    // be kept beyond a close.
    return net_ && net_->Telnet() ? &net_->ServerLine() : nullptr;
}

void TComPort::OpenAgain()
{
    if (Connected() || Connecting())
        return;
    // A network port tries again quietly: connectionMade then does not report a failed connection.
    // A serial port's Open throws as usual.
    if (IsNetPort(port_))
        startConnecting(true);
    else
        Open();
}

void TComPort::startConnecting(bool quiet)
{
    const NetAddress address = ParseNetAddress(port_);
    // A malformed address throws here, before the connector starts or any signal goes out.
    if (!address.Error.empty())
        throw EComPort(ComErrorText::Open, EINVAL, port_.toStdString() + ": " + address.Error);
    quietConnect_ = quiet;
    // The callback holds its own copy of the address, so a later change of port_ does not alter
    // what it reports or opens.
    connector_->Start(address,
                      [this, address](const NetConnected &outcome) { connectionMade(address, outcome); });
    Q_EMIT ConnectingChanged(true);
}

void TComPort::connectionMade(const NetAddress &address, const NetConnected &outcome)
{
    // A slot or handler may delete the port, so members are touched after a call out only while
    // this pointer still holds.
    const QPointer<TComPort> alive(this);
    if (outcome.Fd < 0) {
        Q_EMIT ConnectingChanged(false);
        if (alive && !quietConnect_)
            reportError(
                EComPort(ComErrorText::Open, outcome.Code, address.Where() + ": " + outcome.Reason).what());
        return;
    }
    fd_ = outcome.Fd;
    // The link owns the socket from here on; fd_ is a second view of it that must not be closed by
    // itself.
    net_ = std::make_unique<ComNetLink>(address, fd_);
    // The caller of Open has long returned, so a failure goes to OnError instead of being thrown.
    try {
        startSession();
    } catch (const std::exception &error) {
        if (alive)
            reportError(error.what());
    }
    if (alive)
        Q_EMIT ConnectingChanged(false);
}

void TComPort::Open()
{
    if (Connected() || Connecting())
        return;
    if (IsNetPort(port_)) {
        // Returns while the connection is still being made; connectionMade finishes the opening.
        startConnecting(false);
        return;
    }
    const QByteArray path = port_.toLocal8Bit();
    // O_NONBLOCK keeps the open from waiting for carrier and lets writes return when the queue is
    // full, which WriteUntil relies on. O_NOCTTY keeps the tty from becoming the controlling
    // terminal, and O_CLOEXEC keeps it from programs started later.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the error text may change errno.
        const int error = errno;
        throw EComPort(ComErrorText::Open, error,
                       error == EACCES ? PermissionHint(path.toStdString()) : std::string());
    }
    // flock keeps out this and other programs; TIOCEXCL also keeps out plain opens.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        // Read before close, which may overwrite it.
        const int error = errno;
        ::close(fd);
        throw EComPort(ComErrorText::Open, error);
    }
    fd_ = fd;
    startSession();
}

void TComPort::startSession()
{
    // Both kinds of port arrive here with fd_ set. The line is set up before the reader starts, so
    // that input is not taken under the device's earlier settings, unless a batch puts the set-up
    // off.
    delivery_.Lost = false;
    dtr_ = rts_ = false;
    firstLineSetup_ = true;
    if (updateDepth_ > 0) {
        // Inside a batch the first set-up waits for EndUpdate, and firstLineSetup_ stays true
        // until then.
        pendingApply_ = true;
    } else {
        try {
            applyLine();
        } catch (...) {
            releaseDevice();
            throw;
        }
    }

    // A new number lets code that was interrupted by a signal see that its session is over.
    ++delivery_.Session;
    // An empty sample has no counters, so totals from before the opening are not taken for events.
    lastSample_ = ComLineSample{};
    delivery_.Input.Reserve(kInputBytes);
    // Input left from an earlier session must not reach this one.
    discardInput();
    delivery_.LineEmpty = true;
    delivery_.Parked = false;
    try {
        if (net_)
            reader_.Start(
                fd_,
                [link = net_.get()](std::uint8_t *bytes, std::size_t count) {
                    // Runs on the reader thread through a bare pointer, so the reader has to stop
                    // before net_ is reset; releaseDevice keeps that order.
                    return link->Decode(bytes, count);
                },
                true);
        else
            reader_.Start(fd_);
    } catch (const std::system_error &error) {
        releaseDevice();
        throw EComPort(ComErrorText::Open, error.code().value());
    }
    // Watches the reader's wake-up descriptor, not the device, which only the reader thread reads.
    notifier_ = new QSocketNotifier(reader_.WakeFd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TComPort::handleReadable);
    lineTimer_->start();

    setLed(TComLedSignal::lsConn, true);
    if (OnAfterOpen)
        OnAfterOpen();
    if (!Connected())
        return; // the handler closed it again

    int error = 0;
    const ComLineSample sample = sampleLines(&error);
    if (error != 0)
        throw EComPort(ComErrorText::ModemStatus, error);
    // Taken as the baseline without a comparison: a line that is already high lights its lamp, but
    // no Ring, Break or LineError follows from it.
    lastSample_ = sample;
    setLed(TComLedSignal::lsDSR, sample.DSR);
    setLed(TComLedSignal::lsCTS, sample.CTS);
    setLed(TComLedSignal::lsRLSD, sample.RLSD);
}

void TComPort::Close()
{
    // Nothing has been opened yet, so the attempt is cancelled without running the close handlers.
    if (Connecting()) {
        connector_->Cancel();
        Q_EMIT ConnectingChanged(false);
        return;
    }
    // The Closing check stops a handler that calls Close during a close from starting the steps
    // again.
    if (!Connected() || delivery_.Closing)
        return;
    std::exception_ptr handlerError;
    // Errors are thrown only after the device has been released. A handler's exception goes before
    // a purge error.
    const int purgeError = closeSteps(handlerError);
    if (handlerError)
        std::rethrow_exception(handlerError);
    if (purgeError != 0)
        throw EComPort(ComErrorText::Purge, purgeError);
}

int TComPort::closeSteps(std::exception_ptr &handlerError)
{
    delivery_.Closing = true;
    setLed(TComLedSignal::lsDSR, false);
    setLed(TComLedSignal::lsCTS, false);
    setLed(TComLedSignal::lsRLSD, false);
    try {
        if (OnBeforeClose)
            OnBeforeClose();
    } catch (...) {
        // Held back so that a failing handler cannot leave the device open.
        handlerError = std::current_exception();
    }

    int purgeError = 0;
    // The reader stops before the queues are flushed, so it cannot add input after the discard
    // below.
    reader_.Stop();
    // What a network port has sent is on its way: nothing to discard there.
    if (!net_ && ::tcflush(fd_, TCIOFLUSH) != 0 && !delivery_.Lost)
        purgeError = errno;
    discardInput();

    stopEvents();
    releaseDevice();
    // Cleared before OnAfterClose, whose handler finds a closed port and may open it again.
    delivery_.Closing = false;

    setLed(TComLedSignal::lsTx, false);
    setLed(TComLedSignal::lsRx, false);
    setLed(TComLedSignal::lsConn, false);
    try {
        if (OnAfterClose)
            OnAfterClose();
    } catch (...) {
        // The first exception is the one kept; a second from this handler is dropped.
        if (!handlerError)
            handlerError = std::current_exception();
    }
    return purgeError;
}

void TComPort::stopEvents()
{
    // Makes the session check in pollLines fail, so a poll that is waiting on a signal stops
    // there.
    ++delivery_.Session;
    lineTimer_->stop();
    if (notifier_) {
        notifier_->setEnabled(false);
        // It may be the sender of the slot this close runs from.
        if (delivery_.Depth > 0)
            notifier_->deleteLater();
        else
            delete notifier_;
        notifier_ = nullptr;
    }
}

void TComPort::releaseDevice()
{
    // Needed here too, since startSession calls this directly when the opening fails. The reader
    // must be done with fd_ and the link before either goes.
    reader_.Stop();
    if (net_) {
        net_.reset(); // closes the socket
        setNetNote({});
        netWarning_.clear();
    } else if (fd_ >= 0) {
        // The flag belongs to the device, not to this descriptor: a device that
        // outlives the close (a pseudo-terminal whose other end is held) would
        // stay closed to every ordinary user. Fails harmlessly once it is gone.
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }
    fd_ = -1;
    // A set-up still waiting in a batch belonged to this device and must not be applied to the
    // next one.
    pendingApply_ = false;
}

void TComPort::BeginUpdate()
{
    // Batches nest: while the depth is above 0, setters store their value and only mark the line
    // for set-up.
    ++updateDepth_;
}

void TComPort::EndUpdate()
{
    // An end without a beginning is ignored, so the depth cannot go below 0.
    if (updateDepth_ == 0)
        return;
    // Only the outermost end applies, and only once: after two begins the first end leaves the
    // depth at 1 and touches nothing.
    if (--updateDepth_ == 0 && pendingApply_ && Connected()) {
        pendingApply_ = false;
        // Read beforehand, because applyLine can clear the flag and still fail afterwards.
        const bool firstSetup = firstLineSetup_;
        try {
            applyLine();
        } catch (const EComPort &) {
            // A port opened inside the batch never runs with the device's
            // previous settings (echo, translation): it closes.
            if (firstSetup)
                Close();
            throw;
        }
    }
}

void TComPort::applyIfOpen()
{
    if (!Connected())
        return;
    if (updateDepth_ > 0)
        pendingApply_ = true;
    else
        applyLine();
}

void TComPort::applyLine()
{
    ComLineSettings settings;
    settings.Baud = BaudRateValue(baudRate_, customBaudRate_);
    settings.DataBits = dataBits_;
    settings.StopBits = stopBits_;
    settings.Parity = parity_;
    settings.Flow = flow_;
    const ComLineSetup setup = BuildLineSetup(settings);
    // Checked before the device is touched: 1.5 stop bits with 8 data bits throws EINVAL and
    // leaves the line as it was.
    if (setup.Error != 0)
        throw EComPort(ComErrorText::SetState, setup.Error);
    if (net_) {
        // The first set-up opens the negotiation and hands over the line levels; later ones only
        // pass on new settings.
        const int error = firstLineSetup_ ? net_->Start(settings, dtr_, rts_) : net_->Apply(settings);
        firstLineSetup_ = false;
        if (error != 0)
            throw EComPort(ComErrorText::SetState, error);
        return;
    }
    if (const int error = SetRawLine(fd_, ToRawLine(setup)); error != 0)
        throw EComPort(ComErrorText::SetState, error);

    // The kernel raises DTR and RTS on open; DTR control is "disable", and RTS
    // too unless the driver handles it. Lines set by the user later are kept.
    const bool handshake = (setup.Tio.c_cflag & CRTSCTS) != 0;
    // A first set-up without handshake drops both lines, and one with handshake drops DTR only.
    // Turning the handshake off later drops RTS, while a mere change of speed drops nothing.
    int drop = 0;
    if (firstLineSetup_)
        drop |= TIOCM_DTR;
    if (!handshake && (firstLineSetup_ || rtsHandshake_))
        drop |= TIOCM_RTS;
    firstLineSetup_ = false;
    rtsHandshake_ = handshake;
    // A device without modem lines, such as a pseudo-terminal, refuses this call, which is no
    // reason to fail the set-up.
    if (drop != 0 && ::ioctl(fd_, TIOCMBIC, &drop) != 0 && !NotSupported(errno))
        throw EComPort(ComErrorText::SetState, errno);
}

QString TComPort::Port() const
{
    return port_;
}

void TComPort::SetPort(const QString &port)
{
    if (port == port_)
        return;
    // Stored before Close, as Open reads it. An open or connecting port moves to the new name at
    // once; if Close throws, it is not opened again.
    port_ = port;
    if (Connected() || Connecting()) {
        Close();
        Open();
    }
}

TBaudRate TComPort::BaudRate() const
{
    return baudRate_;
}
void TComPort::SetBaudRate(TBaudRate rate)
{
    baudRate_ = rate;
    applyIfOpen();
}

std::uint32_t TComPort::CustomBaudRate() const
{
    return customBaudRate_;
}
void TComPort::SetCustomBaudRate(std::uint32_t rate)
{
    customBaudRate_ = rate;
    // The value matters only while the custom rate is chosen; otherwise it is kept for later and
    // the line is left alone.
    if (baudRate_ == TBaudRate::brCustom)
        applyIfOpen();
}

TDataBits TComPort::DataBits() const
{
    return dataBits_;
}
void TComPort::SetDataBits(TDataBits bits)
{
    dataBits_ = bits;
    applyIfOpen();
}

TStopBits TComPort::StopBits() const
{
    return stopBits_;
}
void TComPort::SetStopBits(TStopBits bits)
{
    stopBits_ = bits;
    applyIfOpen();
}

TParityBits TComPort::Parity() const
{
    return parity_;
}
void TComPort::SetParity(TParityBits parity)
{
    parity_ = parity;
    applyIfOpen();
}

TFlowControl TComPort::FlowControl() const
{
    return FlowControlOf(flow_);
}
void TComPort::SetFlowControl(TFlowControl flow)
{
    // The current flags go in as well as the chosen mode, so the result can depend on both.
    SetFlowFlags(FlowFlagsFor(flow, flow_));
}

ComFlowFlags TComPort::FlowFlags() const
{
    return flow_;
}
void TComPort::SetFlowFlags(const ComFlowFlags &flags)
{
    flow_ = flags;
    applyIfOpen();
}

void TComPort::SetDTR(bool on)
{
    setModemLine(TIOCM_DTR, on);
}
void TComPort::SetRTS(bool on)
{
    setModemLine(TIOCM_RTS, on);
}

void TComPort::setModemLine(int bit, bool on)
{
    // On a closed or lost port the call does nothing, and the level is not remembered for the next
    // opening.
    if (!Connected() || delivery_.Lost)
        return;
    // A failure throws before dtr_ or rts_ is updated, so they keep the last level that was
    // accepted.
    if (net_) {
        if (const int error = net_->SetLevel(bit == TIOCM_DTR, on); error != 0)
            throw EComPort(ComErrorText::Escape, error);
    } else if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) != 0 && !NotSupported(errno)) {
        throw EComPort(ComErrorText::Escape, errno);
    }
    (bit == TIOCM_DTR ? dtr_ : rts_) = on;
}

int TComPort::Write(const void *buffer, int count)
{
    return writeWithin(buffer, count, WriteTimeoutMs(count));
}

int TComPort::WriteSome(const void *buffer, int count)
{
    // A timeout of 0 sends what fits now and returns the count, which may be less than asked for.
    return writeWithin(buffer, count, 0);
}

int TComPort::writeWithin(const void *buffer, int count, std::int64_t timeoutMs)
{
    if (!Connected() || count <= 0)
        return 0;
    // Only lights the lamp; pollLines puts it out once the output queue is empty.
    setLed(TComLedSignal::lsTx, true);
    const TComWritten written =
        net_ ? net_->Write(buffer, count, timeoutMs) : WriteBefore(fd_, buffer, count, timeoutMs);
    if (written.Error != 0)
        throw EComPort(ComErrorText::Write, written.Error,
                       net_ ? NetLossReason(written.Error, net_->Address().Where()) : std::string());
    return written.Count;
}

bool TComPort::WaitSent(int timeoutMs)
{
    if (!Connected() || delivery_.Lost)
        return false;
    // tcdrain alone could wait for ever on a line held by flow control: the
    // queue is watched until empty, then the last bytes in the chip are waited for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int queued = 0;
        // A failed query ends the watch like an empty queue. It comes before the look at the
        // clock, so an empty queue passes even with a timeout of 0.
        if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued == 0)
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::usleep(1000);
    }
    return net_ || ::tcdrain(fd_) == 0; // a socket's queue empty is all there is to wait for
}

bool TComPort::LedState(TComLedSignal signal) const
{
    return leds_[static_cast<std::size_t>(signal)];
}

void TComPort::setLed(TComLedSignal signal, bool on)
{
    // A ring is an event: reported each time, never held; the lamp times it out.
    if (signal == TComLedSignal::lsRing) {
        if (on)
            Q_EMIT LedChanged(signal, true);
        return;
    }
    bool &state = leds_[static_cast<std::size_t>(signal)];
    if (state == on)
        return;
    // Set before the signal, so that a slot asking LedState sees the new value.
    state = on;
    Q_EMIT LedChanged(signal, on);
}

void TComPort::reportError(const std::string &text)
{
    if (!OnError)
        return;
    try {
        OnError(text);
    } catch (...) {
        // Nowhere left to report it.
    }
}

void TComPort::pollLines()
{
    if (!Connected())
        return;
    int error = 0;
    const ComLineSample sample = sampleLines(&error);
    if (error != 0) {
        // On a network port each error counts as a lost connection; on a serial port only a
        // vanished device is named a read error. Both ways the port closes.
        deviceLost(net_ || DeviceGone(error) ? ComErrorText::Read : ComErrorText::ModemStatus, error);
        return;
    }
    const ComLineChanges changes = CompareLineSamples(lastSample_, sample);
    // Stored before any signal goes out, so a poll run from inside a slot does not report the same
    // change again.
    lastSample_ = sample;
    // Compared in still() below. A port closed and opened again by a slot is connected, yet has a
    // new number, so this older poll ends.
    const unsigned session = delivery_.Session;
    const QPointer<TComPort> alive(this);
    // Each signal may reach code that closes the port.
    auto still = [&] { return alive && session == delivery_.Session; };
    if (!netWarning_.empty()) {
        // Emptied before the handler runs, so the warning is told once even if the handler leads
        // to another poll.
        reportError(std::exchange(netWarning_, {}));
        if (!still())
            return;
    }
    setLed(TComLedSignal::lsCTS, sample.CTS);
    if (!still())
        return;
    setLed(TComLedSignal::lsDSR, sample.DSR);
    if (!still())
        return;
    setLed(TComLedSignal::lsRLSD, sample.RLSD);
    if (!still())
        return;
    if (changes.Ring) {
        setLed(TComLedSignal::lsRing, true);
        if (!still())
            return;
        Q_EMIT Ring();
        if (!still())
            return;
    }
    if (changes.Break) {
        Q_EMIT Break();
        if (!still())
            return;
    }
    if (changes.LineError) {
        Q_EMIT LineError();
        if (!still())
            return;
    }

    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) {
        if (DeviceGone(errno)) {
            deviceLost(ComErrorText::Read, errno);
            return;
        }
        queued = 0; // no queue to watch: treat it as empty
    }
    // The lamp doubles as the mark that something was written, so TxEmpty comes once after writing
    // and not on each idle poll.
    if (queued == 0 && LedState(TComLedSignal::lsTx)) {
        setLed(TComLedSignal::lsTx, false);
        if (!still())
            return;
        Q_EMIT TxEmpty();
        if (!still())
            return;
    }

    lookAgainIfParked();
}

// A network port's lines are what its server last told; its answers are taken here too.
ComLineSample TComPort::sampleLines(int *error)
{
    if (!net_)
        return SampleLines(fd_, error);
    ComNetEvents events;
    *error = net_->Service(events);
    if (events.RefusedNow)
        addNetNote(ComPortRefusedNote);
    if (events.OverlongNow)
        addNetNote(ComPortOverlongNote);
    // Only stored here; pollLines reports it once the new sample has been taken over.
    if (events.StalledNow)
        netWarning_ = EComPort(ComErrorText::Write, ETIMEDOUT,
                               net_->Address().Where() + ": " + NetErrorText::StoppedReading)
                          .what();
    return net_->Sample();
}

void TComPort::addNetNote(const char *note)
{
    const QString line = QString::fromLatin1(note);
    // Whole lines are compared, so each note appears once however often it is added.
    if (!netNote_.split(QLatin1Char('\n')).contains(line))
        setNetNote(netNote_.isEmpty() ? line : netNote_ + QLatin1Char('\n') + line);
}

void TComPort::setNetNote(const QString &note)
{
    if (note == netNote_)
        return;
    netNote_ = note;
    Q_EMIT NetNoteChanged();
}

void TComPort::deviceLost(const char *text, int code)
{
    if (!Connected() || delivery_.Lost)
        return;
    // Set before the close steps: it silences the flush error of a dead device and keeps SetDTR
    // and SetRTS in a close handler from reaching it. The message is built before them too,
    // because they reset net_.
    delivery_.Lost = true;
    // A network port names the server and the reason on a line of its own.
    const std::string lost = net_ ? EComPort(text, code, NetLossReason(code, net_->Address().Where())).what()
                                  : ComErrorWithCode(text, code);
    // The close handlers may delete the port, and OnLost is a member.
    const QPointer<TComPort> alive(this);
    std::exception_ptr ignored; // handlers failing on a dead device say nothing new
    closeSteps(ignored);
    if (!alive)
        return;
    // Without an OnLost handler the loss is told through OnError.
    if (!OnLost) {
        reportError(lost);
        return;
    }
    try {
        OnLost(lost);
    } catch (...) {
        // Nowhere left to report it.
    }
}
