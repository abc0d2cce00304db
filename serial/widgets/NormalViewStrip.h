// SPDX-License-Identifier: MIT
#pragma once

#include "common/widgets/CounterField.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class TComLed;
class TComPort;

// The strip under the Normal View: the seven status lamps, the TX and RX
// byte counters and the Clear button. The counters live here with their fields.
class NormalViewStrip : public QWidget {
    Q_OBJECT
public:
    explicit NormalViewStrip(TComPort &ComPort1, QWidget *parent = nullptr);

    TComLed *ComLed4; // LNK
    TComLed *ComLed5; // DSR
    TComLed *ComLed6; // CTS
    TComLed *ComLed7; // RLS
    TComLed *ComLed8; // RI
    TComLed *ComLed9; // TX
    QLineEdit *edtTX;
    TComLed *ComLed10; // RX
    QLineEdit *edtRX;
    QPushButton *Button2;

    // Both paced: a flood changes the one, timed sending the other, with every block.
    CounterField ReceivedBytes; // in edtRX, added to by the traffic
    CounterField SentBytes;     // in edtTX
};
