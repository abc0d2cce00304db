// SPDX-License-Identifier: MIT
#pragma once

#include "common/MessageSink.h"

#include <QObject>
#include <QPointer>

#include <iosfwd>

class QSocketNotifier;
class QWidget;

// SIGINT, SIGTERM and SIGHUP close the window as a user's close does, so the
// port is closed and the settings and the window's place are kept. The
// handler only writes a byte that wakes the event loop; the close runs there.
// The signals are caught from construction on, so one that comes while the
// window is still being built closes it as soon as it is watched. From the
// first signal on the program is ending: a modal box that waits for OK is
// closed, as nobody may be there to press it.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    TerminationSignals();
    explicit TerminationSignals(QWidget &window);
    // Puts the previous handlers back.
    ~TerminationSignals() override;

    void Watch(QWidget &window);
    // The event loop has ended: a signal from now on no longer closes the
    // window, which is being destroyed, but still ends a box and the program.
    void StopWatching();
    // True once a signal has been handled.
    bool Ending() const { return ending_; }

private:
    void closeWindow();

    QPointer<QWidget> window_;
    QSocketNotifier *notifier_ = nullptr;
    bool pending_ = false; // a signal came before there was a window to close
    bool ending_ = false;
};

// The program's messages: boxes while it runs; on the stream (standard error)
// once it is ending on a signal, so that no box holds it up.
class SignalAwareSink : public MessageSink {
public:
    SignalAwareSink(const TerminationSignals &signalsSeen, MessageSink &boxes, std::ostream &stream);
    void ShowMessage(const std::string &text) override;
    void ShowError(const std::string &text) override;

private:
    const TerminationSignals &signalsSeen_;
    MessageSink &boxes_;
    std::ostream &stream_;
};
