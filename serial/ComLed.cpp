/*
 * Draws a small lamp that follows one signal of a serial port. SetComPort and SetLedSignal choose
 * what is followed and set the lamp from the port's present state; after that LedChanged reaches
 * PortChanged, which ignores other signals and passes the new state to SetOn. SetOn changes the
 * shared on_ flag and asks for a repaint, and paintEvent picks the colour from it. Ring is handled
 * as an event: it lights the lamp until a single-shot timer puts it out.
 */
#include "serial/ComLed.h"

#include "serial/ComPort.h"
#include "common/RepaintPacer.h"

#include <QPainter>
#include <QTimer>

namespace {

constexpr int kSize = 25;
constexpr int kPicture = 16;
constexpr int kRingOnMs = 1000;

} // namespace

TComLed::TComLed(QWidget *parent)
    : QWidget(parent), ringTimer_(new QTimer(this)), pacer_(new RepaintPacer(this))
{
    setFixedSize(kSize, kSize);
    ringTimer_->setSingleShot(true);
    ringTimer_->setInterval(kRingOnMs);
    connect(ringTimer_, &QTimer::timeout, this, [this] { SetOn(false); });
}

TComPort *TComLed::ComPort() const { return port_; }

void TComLed::SetComPort(TComPort *port)
{
    disconnect(connection_);
    port_ = port;
    if (port_)
        connection_ = connect(port_, &TComPort::LedChanged, this, &TComLed::PortChanged);
    // A timeout still pending from an earlier ring would otherwise switch off the lamp for its new
    // source.
    ringTimer_->stop();
    // A ring has no lasting state to read, so the lamp starts dark and waits for the next event.
    SetOn(port_ && signal_ != TComLedSignal::lsRing && port_->LedState(signal_));
}

TComLedSignal TComLed::LedSignal() const { return signal_; }

void TComLed::SetLedSignal(TComLedSignal signal)
{
    signal_ = signal;
    ringTimer_->stop();
    SetOn(port_ && signal_ != TComLedSignal::lsRing && port_->LedState(signal_));
}

bool TComLed::IsOn() const { return on_; }

void TComLed::PortChanged(TComLedSignal signal, bool on)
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
    SetOn(on);
}

void TComLed::SetOn(bool on)
{
    if (on_ == on)
        return;
    pacer_->hold(); // the RX and TX lamps change with every block of a flood
    on_ = on;
    update();
}

QColor TComLed::OnColor(TComLedSignal signal)
{
    switch (signal) {
    case TComLedSignal::lsConn: return {255, 204, 0};
    case TComLedSignal::lsTx: return {255, 0, 0};
    case TComLedSignal::lsRx: return {0, 204, 0};
    case TComLedSignal::lsCTS:
    case TComLedSignal::lsDSR:
    case TComLedSignal::lsRLSD:
    case TComLedSignal::lsRing: break;
    }
    return {0, 102, 255};
}

QColor TComLed::OffColor() { return {0, 51, 0}; }

QImage TComLed::Picture(const QColor &fill)
{
    QImage image(kPicture, kPicture, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The outline runs from 1 to 14, leaving a transparent edge at 0 and 15. The fill covers 3 to
    // 12, so a clear ring one pixel wide separates the two.
    for (int i = 1; i <= 14; ++i) {
        image.setPixelColor(i, 1, Qt::black);
        image.setPixelColor(i, 14, Qt::black);
        image.setPixelColor(1, i, Qt::black);
        image.setPixelColor(14, i, Qt::black);
    }
    for (int y = 3; y <= 12; ++y)
        for (int x = 3; x <= 12; ++x)
            image.setPixelColor(x, y, fill);
    return image;
}

QSize TComLed::sizeHint() const { return {kSize, kSize}; }

void TComLed::paintEvent(QPaintEvent *)
{
    // A disabled lamp is drawn dark, but on_ is kept.
    const bool lit = on_ && isEnabled();
    const QImage picture = Picture(lit ? OnColor(signal_) : OffColor());
    QPainter painter(this);
    painter.drawImage((width() - kPicture) / 2, (height() - kPicture) / 2, picture);
}
