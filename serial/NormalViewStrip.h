#pragma once

#include "common/widgets/CounterField.h"
#include "serial/SerialTraffic.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class TComLed;
class TComPort;

// The strip under the Normal View: the seven status lamps, the TX and RX
// byte counters and the Clear button. The counters live here with their fields.
class NormalViewStrip : public QWidget, public ByteCounters {
    Q_OBJECT
public:
    explicit NormalViewStrip(TComPort &ComPort1, QWidget *parent = nullptr);

    TComLed *ComLed4;  // LNK
    TComLed *ComLed5;  // DSR
    TComLed *ComLed6;  // CTS
    TComLed *ComLed7;  // RLS
    TComLed *ComLed8;  // RI
    TComLed *ComLed9;  // TX
    QLineEdit *edtTX;
    TComLed *ComLed10; // RX
    QLineEdit *edtRX;
    QPushButton *Button2;

    std::int32_t ReceivedBytes() const override { return receivedBytes_.Value(); }
    void SetReceivedBytes(std::int32_t value) override { receivedBytes_.SetValue(value); }
    std::int32_t SentBytes() const override { return sentBytes_.Value(); }
    void SetSentBytes(std::int32_t value) override { sentBytes_.SetValue(value); }

private:
    CounterField receivedBytes_;
    CounterField sentBytes_;
};
