// SPDX-License-Identifier: MIT
#include "serial/widgets/ComLed.h"

#include "serial/ComPort.h"
#include "common/widgets/RepaintPacer.h"

#include <QPainter>
#include <QTimer>

namespace {

// Draws one port signal as a small square lamp and keeps its lit state in step with the port.
// Linking a port or choosing a signal reads the current state at once; later changes arrive
// through LedChanged in portChanged(), which drops those of other signals. These paths and the
// ring timer meet in setOn(), which asks the pacer for a repaint when the state differs, and
// paintEvent() draws from the stored state.
constexpr int kSize = 25;
constexpr int kFrame = 14;  // outer edge of the black frame
constexpr int kSquare = 10; // the coloured square inside it
constexpr int kRingOnMs = 1000;

} // namespace

TComLed::TComLed(QWidget *parent)
    : QWidget(parent)
    , ringTimer_(new QTimer(this))
    , pacer_(new RepaintPacer(this, [this] { update(); }))
{
    setFixedSize(kSize, kSize);
    ringTimer_->setSingleShot(true);
    ringTimer_->setInterval(kRingOnMs);
    connect(ringTimer_, &QTimer::timeout, this, [this] { setOn(false); });
}

TComPort *TComLed::ComPort() const
{
    return port_;
}

void TComLed::SetComPort(TComPort *port)
{
    // The old link goes first, so that after a change of port the former one no longer drives this
    // lamp.
    disconnect(connection_);
    port_ = port;
    if (port_)
        connection_ = connect(port_, &TComPort::LedChanged, this, &TComLed::portChanged);
    ringTimer_->stop();
    // A ring is a passing event, so the ring lamp starts off and waits for the next LedChanged.
    // With no port the test ends before LedState() is called.
    setOn(port_ && signal_ != TComLedSignal::lsRing && port_->LedState(signal_));
}

TComLedSignal TComLed::LedSignal() const
{
    return signal_;
}

void TComLed::SetLedSignal(TComLedSignal signal)
{
    signal_ = signal;
    // A ring timeout still running would put out the lamp of the newly chosen signal.
    ringTimer_->stop();
    setOn(port_ && signal_ != TComLedSignal::lsRing && port_->LedState(signal_));
}

bool TComLed::IsOn() const
{
    return on_;
}

void TComLed::portChanged(TComLedSignal signal, bool on)
{
    if (signal != signal_)
        return;
    if (signal == TComLedSignal::lsRing) {
        // A ring lights the lamp for a while; a new ring starts the while again.
        if (on)
            ringTimer_->start();
        else
            ringTimer_->stop();
    }
    setOn(on);
}

void TComLed::setOn(bool on)
{
    if (on_ == on)
        return;
    on_ = on;
    pacer_->Changed(); // the RX and TX lamps change with every block of a flood
}

QColor TComLed::OnColor(TComLedSignal signal)
{
    switch (signal) {
    case TComLedSignal::lsConn:
        return {255, 204, 0};
    case TComLedSignal::lsTx:
        return {255, 0, 0};
    case TComLedSignal::lsRx:
        return {0, 204, 0};
    case TComLedSignal::lsCTS:
    case TComLedSignal::lsDSR:
    case TComLedSignal::lsRLSD:
    case TComLedSignal::lsRing:
        break;
    }
    return {0, 102, 255};
}

QColor TComLed::OffColor()
{
    return {0, 51, 0};
}

QSize TComLed::sizeHint() const
{
    return {kSize, kSize};
}

void TComLed::paintEvent(QPaintEvent *)
{
    const bool lit = on_ && isEnabled();
    QPainter painter(this);
    // At 25 pixels the frame starts at (25 - 14) / 2 = 5 and ends at 18; the inset of 2 puts the
    // square at 7 to 16.
    const int left = (width() - kFrame) / 2;
    const int top = (height() - kFrame) / 2;
    painter.fillRect(left, top, kFrame, 1, Qt::black);
    painter.fillRect(left, top + kFrame - 1, kFrame, 1, Qt::black);
    painter.fillRect(left, top, 1, kFrame, Qt::black);
    painter.fillRect(left + kFrame - 1, top, 1, kFrame, Qt::black);
    const int inset = (kFrame - kSquare) / 2;
    painter.fillRect(left + inset, top + inset, kSquare, kSquare, lit ? OnColor(signal_) : OffColor());
}
