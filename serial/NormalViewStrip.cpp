/*
 * Lays out the status lamps, byte counters and button in one row and limits how often the busy
 * parts repaint. A table in the constructor ties each lamp to its signal, caption and optional
 * counter field. Lamp changes arrive through the port's LedChanged signal, counter values through
 * the two setters. Either way the widget's own pacer is told, which lets a first change paint and
 * holds later ones until its frame timer runs out.
 */
#include "NormalViewStrip.h"

#include "ComLed.h"
#include "ComPort.h"
#include "NamedWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {
constexpr int CounterWidth = 69;
// 1000 / 16 gives about 62 repaints a second at most for a paced widget under steady change.
constexpr int DisplayFrameMs = 16;
}

// Under a flood the lamps and counters change with every received block;
// painting each change would cost more than the block. A paced widget holds
// its repaints and shows its latest state at most once a display frame.
class RepaintPacer : public QObject {
public:
    // The widget is also the parent, so the pacer is deleted along with it.
    explicit RepaintPacer(QWidget *widget) : QObject(widget), widget_(widget)
    {
        frame_.setSingleShot(true);
        frame_.setInterval(DisplayFrameMs);
        connect(&frame_, &QTimer::timeout, this, [this] {
            // Nothing was held during this frame: the timer stays stopped and the next change
            // paints at once.
            if (widget_->updatesEnabled())
                return;
            // Qt schedules a repaint when updates are turned on again, so the pacer need not store
            // what changed.
            widget_->setUpdatesEnabled(true);
            frame_.start(); // changes in the next frame wait for its end too
        });
    }
    // Call at each change of what the widget shows.
    void hold()
    {
        // With changes at 0, 5 and 9 ms, the first paints without delay and the other two show
        // together at 16 ms.
        if (widget_->updatesEnabled() && !frame_.isActive()) {
            frame_.start(); // this change paints now; the next ones wait for the frame
            return;
        }
        widget_->setUpdatesEnabled(false);
        if (!frame_.isActive())
            frame_.start();
    }

private:
    QWidget *widget_;
    QTimer frame_;
};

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
{
    setObjectName(QStringLiteral("NormalViewStrip"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(2);

    const struct {
        TComLed *lamp;
        TComLedSignal signal;
        const char *caption;
        QLineEdit *counter;
    } lamps[] = {
        {ComLed4, TComLedSignal::lsConn, "LNK", nullptr},
        {ComLed5, TComLedSignal::lsDSR, "DSR", nullptr},
        {ComLed6, TComLedSignal::lsCTS, "CTS", nullptr},
        {ComLed7, TComLedSignal::lsRLSD, "RLS", nullptr},
        {ComLed8, TComLedSignal::lsRing, "RI", nullptr},
        {ComLed9, TComLedSignal::lsTx, "TX", edtTX},
        {ComLed10, TComLedSignal::lsRx, "RX", edtRX},
    };
    for (const auto &entry : lamps) {
        entry.lamp->SetLedSignal(entry.signal);
        entry.lamp->SetComPort(&port);
        const QString caption = QString::fromLatin1(entry.caption);
        entry.lamp->setAccessibleName(caption);
        auto *label = new QLabel(caption);
        label->setObjectName(QStringLiteral("label") + caption);
        row->addWidget(entry.lamp);
        row->addWidget(label);
        if (entry.counter) {
            entry.counter->setReadOnly(true);
            entry.counter->setFixedWidth(CounterWidth);
            entry.counter->setAccessibleName(caption);
            label->setBuddy(entry.counter);
            row->addWidget(entry.counter);
        }
        row->addSpacing(4);
        auto *pacer = new RepaintPacer(entry.lamp);
        // The signal is captured by value because the table ends with the constructor. The pacer
        // as context ends the connection when the lamp goes.
        connect(&port, &TComPort::LedChanged, pacer, [pacer, signal = entry.signal](TComLedSignal changed, bool) {
            if (changed == signal)
                pacer->hold();
        });
    }
    rxPacer_ = new RepaintPacer(edtRX);
    txPacer_ = new RepaintPacer(edtTX);
    row->addStretch(1);
    row->addWidget(Button2);
}

void NormalViewStrip::SetReceivedBytes(std::int32_t value)
{
    receivedBytes_ = value;
    // Comes before setText, so a field already in its frame has updates off when the text changes.
    rxPacer_->hold();
    edtRX->setText(CounterText(value));
}

void NormalViewStrip::SetSentBytes(std::int32_t value)
{
    sentBytes_ = value;
    txPacer_->hold();
    edtTX->setText(CounterText(value));
}
