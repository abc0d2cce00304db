// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class MessageSink;
class OptionPage;
class QAction;
class QString;
class QTimer;
class QWidget;

// The interval of timed sending, read from the interval field's text as a
// 32-bit signed decimal integer. A value of 0 or less becomes "1" (the text
// is rewritten) and is accepted as 1 ms; a text that is no such integer
// (empty, not a number, out of range) gives nothing.
std::optional<std::int32_t> ApplyIntervalRule(QString &text);

// Ticks held back while a send that a tick ran is still running: a message
// box it opened runs its own event loop, in which further ticks arrive. They
// do nothing (no second box, no queued send); once the box is closed the
// next tick sends again.
class TickHoldBack {
public:
    // Runs send unless a send run through here is still running; returns
    // whether it ran.
    bool Run(const std::function<void()> &send);
    bool Holding() const { return running_; }

private:
    bool running_ = false;
};

// Timed sending on the Option page: "Enable time" switches Timer1 on with the
// interval field's value and locks the inputs it reads; every tick executes
// the Send action of the chosen input. Actions run only while enabled, so
// the automatic character mode of the Normal Input sends nothing on a tick.
class TimedSending : public QObject {
public:
    struct Sends {
        QAction &actSendNormal;
        QAction &actSendString;
        QAction &actSendProtocol;
        std::function<bool()> protocolLibraryLoaded; // Protocol Input ticks only while true
    };

    // lockedControls are the inputs disabled while timed sending runs, in the
    // order they are set; the page's interval field and source buttons are
    // added after them. Errors of the sends are shown through the sink.
    TimedSending(OptionPage &page, QTimer &Timer1, QAction &actTimeInput, Sends sends,
                 std::vector<QWidget *> lockedControls, MessageSink &sink, QObject *parent = nullptr);

    void chkEnabledTimeClick();
    void actTimeInputExecute();

protected:
    // The interval field takes only digits and backspace from the keyboard;
    // every key pressed on "Enable time" runs its switching steps.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setLockedControlsEnabled(bool enabled);

    OptionPage &page_;
    QTimer &Timer1;
    Sends sends_;
    std::vector<QWidget *> lockedControls_;
    MessageSink &sink_;
    TickHoldBack holdBack_;
};
