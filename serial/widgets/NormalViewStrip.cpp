// SPDX-License-Identifier: MIT
#include "serial/widgets/NormalViewStrip.h"

#include "serial/widgets/ComLed.h"
#include "serial/ComPort.h"
#include "common/widgets/NamedWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Lays out the row of signal lamps with their captions, the two byte counters and a button, from
// one table that gives each lamp its signal, its caption and, for TX and RX, its counter field.
// The lamps follow the port by themselves once linked. The counters write into the fields built
// here, so the class must declare those fields before them.
constexpr int CounterWidth = 69;
}

NormalViewStrip::NormalViewStrip(TComPort &port, QWidget *parent)
    : QWidget(parent)
    , ComLed4(named<TComLed>("ComLed4"))
    , ComLed5(named<TComLed>("ComLed5"))
    , ComLed6(named<TComLed>("ComLed6"))
    , ComLed7(named<TComLed>("ComLed7"))
    , ComLed8(named<TComLed>("ComLed8"))
    , ComLed9(named<TComLed>("ComLed9"))
    , edtTX(named<QLineEdit>("edtTX"))
    , ComLed10(named<TComLed>("ComLed10"))
    , edtRX(named<QLineEdit>("edtRX"))
    , Button2(named<QPushButton>("Button2"))
    , ReceivedBytes(edtRX, CounterField::Display::Paced)
    , SentBytes(edtTX, CounterField::Display::Paced)
{
    setObjectName(QStringLiteral("NormalViewStrip"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(2);

    // The order of the entries is the order on screen, from left to right. A null counter means
    // the lamp has a caption alone.
    const struct {
        TComLed *lamp;
        TComLedSignal signal;
        const char *caption;
        QLineEdit *counter;
    } lamps[] = {
        {ComLed4, TComLedSignal::lsConn, "LNK", nullptr}, {ComLed5, TComLedSignal::lsDSR, "DSR", nullptr},
        {ComLed6, TComLedSignal::lsCTS, "CTS", nullptr},  {ComLed7, TComLedSignal::lsRLSD, "RLS", nullptr},
        {ComLed8, TComLedSignal::lsRing, "RI", nullptr},  {ComLed9, TComLedSignal::lsTx, "TX", edtTX},
        {ComLed10, TComLedSignal::lsRx, "RX", edtRX},
    };
    for (const auto &entry : lamps) {
        // With the signal set before the port, linking reads the state of the right signal
        // straight away.
        entry.lamp->SetLedSignal(entry.signal);
        entry.lamp->SetComPort(&port);
        const QString caption = QString::fromLatin1(entry.caption);
        entry.lamp->setAccessibleName(caption);
        auto *label = new QLabel(caption);
        label->setObjectName(QStringLiteral("label") + caption);
        row->addWidget(entry.lamp);
        row->addWidget(label);
        // The TX entry, for example, gives the lamp, a label named labelTX and a read-only field
        // 69 pixels wide, whose buddy is that label.
        if (entry.counter) {
            entry.counter->setReadOnly(true);
            entry.counter->setFixedWidth(CounterWidth);
            entry.counter->setAccessibleName(caption);
            label->setBuddy(entry.counter);
            row->addWidget(entry.counter);
        }
        row->addSpacing(4);
    }
    // The stretch takes up the spare width and keeps the button at the right edge.
    row->addStretch(1);
    row->addWidget(Button2);
}
