// SPDX-License-Identifier: MIT
#include "input/TimedSending.h"

#include "common/HandlerGuard.h"
#include "input/OptionPage.h"

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <initializer_list>
#include <utility>

std::optional<std::int32_t> ApplyIntervalRule(QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    if (value <= 0) {
        text = QStringLiteral("1");
        return 1;
    }
    return value;
}

bool TickHoldBack::Run(const std::function<void()> &send)
{
    if (running_)
        return false;
    running_ = true;
    struct Release {
        bool &running;
        ~Release() { running = false; }
    } release{running_};
    send();
    return true;
}

TimedSending::TimedSending(OptionPage &page, QTimer &timer, QAction &actTimeInput, Sends sends,
                           std::vector<QWidget *> lockedControls, MessageSink &sink, QObject *parent)
    : QObject(parent)
    , page_(page)
    , Timer1(timer)
    , sends_(std::move(sends))
    , lockedControls_(std::move(lockedControls))
    , sink_(sink)
{
    for (QWidget *own : std::initializer_list<QWidget *>{page.edtTime, page.opnNormalInput,
                                                         page.opnProtocolInput, page.opnStringInput})
        lockedControls_.push_back(own);

    // Checking the box from code runs the same steps as a click.
    connect(page.chkEnabledTime, &QCheckBox::toggled, this,
            guarded(sink_, [this] { chkEnabledTimeClick(); }));
    connect(&Timer1, &QTimer::timeout, this, [this] { actTimeInputExecute(); });
    connect(&actTimeInput, &QAction::triggered, this, [this] { actTimeInputExecute(); });
    page.edtTime->installEventFilter(this);
    page.chkEnabledTime->installEventFilter(this);
}

void TimedSending::chkEnabledTimeClick()
{
    QString text = page_.edtTime->text();
    const std::optional<std::int32_t> interval = ApplyIntervalRule(text);
    if (!interval) {
        Timer1.stop();
        page_.chkEnabledTime->setChecked(false); // runs these steps once more, with the same end
        setLockedControlsEnabled(true);
        return;
    }
    if (text != page_.edtTime->text())
        page_.edtTime->setText(text);
    Timer1.setInterval(*interval);
    const bool on = page_.chkEnabledTime->isChecked();
    if (on && !Timer1.isActive())
        Timer1.start();
    else if (!on)
        Timer1.stop();
    setLockedControlsEnabled(!on);
}

void TimedSending::actTimeInputExecute()
{
    // Each action runs its own handler, guarded, so a failed send ends in
    // the error box while the timer keeps running.
    holdBack_.Run([this] {
        if (page_.opnNormalInput->isChecked())
            sends_.actSendNormal.trigger();
        if (page_.opnStringInput->isChecked())
            sends_.actSendString.trigger();
        if (page_.opnProtocolInput->isChecked() && sends_.protocolLibraryLoaded
            && sends_.protocolLibraryLoaded())
            sends_.actSendProtocol.trigger();
    });
}

void TimedSending::setLockedControlsEnabled(bool enabled)
{
    for (QWidget *control : lockedControls_)
        control->setEnabled(enabled);
}

bool TimedSending::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const QString typed = static_cast<QKeyEvent *>(event)->text();
    if (typed.isEmpty()) // a key that types nothing (arrows, shift)
        return QObject::eventFilter(watched, event);
    if (watched == page_.edtTime) {
        // Control characters (backspace, the clipboard keys, and Delete, whose
        // text under X11 is 0x7F) pass; of the printable ones only digits
        // reach the field.
        const char16_t first = typed[0].unicode();
        if (first >= 0x20 && first != 0x7F && (first < u'0' || first > u'9'))
            return true;
    } else if (watched == page_.chkEnabledTime) {
        runGuarded(sink_, [this] { chkEnabledTimeClick(); });
    }
    return QObject::eventFilter(watched, event);
}
