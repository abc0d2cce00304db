#pragma once

#include <QObject>
#include <QPointer>

class QSocketNotifier;
class QWidget;

// SIGINT, SIGTERM and SIGHUP close the window as a user's close does, so the
// port is closed and the settings and the window's place are kept. The
// handler only writes a byte that wakes the event loop; the close runs there.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QWidget &window);
    // Puts the previous handlers back.
    ~TerminationSignals() override;

private:
    void closeWindow();

    QPointer<QWidget> window_;
    QSocketNotifier *notifier_ = nullptr;
};
