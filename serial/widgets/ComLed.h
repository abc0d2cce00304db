// SPDX-License-Identifier: MIT
#pragma once

#include "serial/ComTypes.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class QTimer;
class RepaintPacer;
class TComPort;

// A 25 x 25 status lamp showing one signal of a TComPort: centred in it, a
// 10 x 10 square in the lamp's colour when on and dark green when off, inside
// a black 14 x 14 frame with a one-pixel gap showing the background. A
// disabled lamp shows the off colour; the ring lamp goes off 1000 ms after a
// ring. Off at start.
class TComLed : public QWidget {
    Q_OBJECT
public:
    explicit TComLed(QWidget *parent = nullptr);

    TComPort *ComPort() const;
    void SetComPort(TComPort *port); // takes the port's current state
    TComLedSignal LedSignal() const;
    void SetLedSignal(TComLedSignal signal);

    bool IsOn() const; // the lamp's state, whether or not it is enabled

    // The colour of a lit lamp for a signal.
    static QColor OnColor(TComLedSignal signal);
    static QColor OffColor();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setOn(bool on);
    void portChanged(TComLedSignal signal, bool on);

    QPointer<TComPort> port_;
    QMetaObject::Connection connection_;
    TComLedSignal signal_ = TComLedSignal::lsConn;
    bool on_ = false;
    QTimer *ringTimer_ = nullptr;
    RepaintPacer *pacer_ = nullptr;
};
