// SPDX-License-Identifier: MIT
// The port's delivery loop: what the reader thread took in goes to the
// receive event in turns, parked while a handler leaves a full buffer unread.
#include "serial/ComPort.h"

#include "common/HandlerGuard.h"

#include <QPointer>
#include <QSocketNotifier>

#include <chrono>

namespace {
// How long a receive turn may keep the event loop waiting under a flood.
constexpr std::chrono::milliseconds kReceiveTurn{10};
} // namespace

int TComPort::Read(void *buffer, int count)
{
    if (!Connected() || count <= 0)
        return 0;
    auto *into = static_cast<std::uint8_t *>(buffer);
    const std::size_t wanted = static_cast<std::size_t>(count);
    std::size_t taken = delivery_.Input.Take(wanted, into);
    if (taken < wanted) {
        int error = 0;
        const std::size_t got = takeReceived(into + taken, wanted - taken, &error);
        if (error != 0)
            throw EComPort(ComErrorText::Read, error);
        delivery_.LineEmpty = got < wanted - taken;
        taken += got;
    }
    if (delivery_.Input.Count() == 0 && delivery_.LineEmpty)
        setLed(TComLedSignal::lsRx, false);
    return static_cast<int>(taken);
}

std::span<const std::uint8_t> TComPort::Held() const
{
    if (!Connected())
        return {};
    return delivery_.Input.Held();
}

void TComPort::Consume(std::size_t count)
{
    if (!Connected())
        return;
    delivery_.Input.Take(count);
    if (delivery_.Input.Count() == 0 && delivery_.LineEmpty)
        setLed(TComLedSignal::lsRx, false);
}

int TComPort::InputCount() const
{
    if (!Connected())
        return 0;
    return static_cast<int>(delivery_.Input.Count() + reader_.Waiting());
}

std::size_t TComPort::takeReceived(std::uint8_t *into, std::size_t room, int *error)
{
    const std::size_t got = reader_.Take(into, room);
    *error = got == 0 ? reader_.Error() : 0;
    return got;
}

void TComPort::discardInput()
{
    delivery_.Input.Clear();
    reader_.Discard();
}

void TComPort::handleReadable()
{
    if (!Connected() || !notifier_)
        return;
    if (delivery_.Depth > 0) {
        // A handler's modal box runs the event loop: bytes wait until it returns.
        notifier_->setEnabled(false);
        return;
    }
    const QPointer<TComPort> alive(this);
    ++delivery_.Depth;
    receiveTurn();
    if (!alive)
        return;
    if (--delivery_.Depth == 0 && notifier_ && !delivery_.Parked && !notifier_->isEnabled())
        notifier_->setEnabled(true);
}

void TComPort::receiveTurn()
{
    const QPointer<TComPort> alive(this);
    const unsigned session = delivery_.Session;
    auto still = [&] { return alive && session == delivery_.Session; };
    const auto turnEnd = std::chrono::steady_clock::now() + kReceiveTurn;
    bool readAny = false; // bytes taken in this turn
    bool fresh = false;   // bytes taken since the handler was last offered them
    for (;;) {
        const std::span<std::uint8_t> room = delivery_.Input.Room();
        if (room.empty() && !fresh) {
            park(); // a handler leaves a full buffer unread
            return;
        }
        if (!room.empty()) {
            int error = 0;
            const std::size_t got = takeReceived(room.data(), room.size(), &error);
            if (error != 0) {
                deviceLost(ComErrorText::Read, error);
                return;
            }
            if (got > 0) {
                // Take what else has come meanwhile, then offer it all at once.
                readAny = fresh = true;
                delivery_.LineEmpty = false;
                delivery_.Input.Added(got);
                setLed(TComLedSignal::lsRx, true);
                if (!still())
                    return;
                if (std::chrono::steady_clock::now() < turnEnd)
                    continue;
            } else {
                delivery_.LineEmpty = true;
                if (!fresh) {
                    if (readAny && delivery_.Input.Count() == 0)
                        setLed(TComLedSignal::lsRx, false);
                    reader_.Rest(); // until the reader has more
                    return;
                }
            }
        }
        fresh = false;
        deliverRx(static_cast<int>(delivery_.Input.Count()));
        if (!still() || std::chrono::steady_clock::now() >= turnEnd)
            return;
    }
}

void TComPort::park()
{
    delivery_.Parked = true;
    notifier_->setEnabled(false);
}

// While parked, each line poll looks again at what the port holds.
void TComPort::lookAgainIfParked()
{
    if (!delivery_.Parked || delivery_.Depth > 0 || !notifier_)
        return;
    if (delivery_.Input.Full()) {
        // A full buffer left unread is offered again, with what the reader holds, at each
        // line poll while it holds more: its ring may be full, so nothing new may come.
        // Bytes still in the device are not offered: a Read could not give them yet.
        const std::size_t ready = reader_.Waiting();
        if (ready == 0)
            return;
        const QPointer<TComPort> alive(this);
        deliverRx(static_cast<int>(delivery_.Input.Count() + ready));
        if (!alive || !notifier_ || delivery_.Input.Full())
            return;
    }
    // Room again: the notifier wakes a turn once the reader has bytes.
    delivery_.Parked = false;
    notifier_->setEnabled(true);
}

void TComPort::deliverRx(int count)
{
    // No exception may cross Qt's event loop: a handler's error goes to OnError.
    class ToOnError final : public MessageSink {
    public:
        explicit ToOnError(TComPort &port) : port_(port) {}
        void ShowMessage(const std::string &text) override { port_.reportError(text); }
        void ShowError(const std::string &text) override { port_.reportError(text); }

    private:
        TComPort &port_;
    } toOnError(*this);

    const QPointer<TComPort> alive(this);
    ++delivery_.Depth;
    runGuarded(toOnError, [&] {
        if (OnRxChar)
            OnRxChar(count);
    });
    if (alive)
        --delivery_.Depth;
}
