#pragma once

#include <QObject>
#include <QPointer>

class QSocketNotifier;
class QWidget;

// SIGINT, SIGTERM and SIGHUP close the window as a user's close does, so the
// port is closed and the settings and the window's place are kept. The
// handler only writes a byte that wakes the event loop; the close runs there.
// The signals are caught from construction on, so one that comes while the
// window is still being built closes it as soon as it is watched.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    TerminationSignals();
    explicit TerminationSignals(QWidget &window);
    // Puts the previous handlers back.
    ~TerminationSignals() override;

    void Watch(QWidget &window);

private:
    void closeWindow();

    QPointer<QWidget> window_;
    QSocketNotifier *notifier_ = nullptr;
    bool pending_ = false; // a signal came before there was a window to close
};
