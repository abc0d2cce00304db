// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTimer>

class TComPort;

// Brings a port whose device went away back when a device appears again at
// the same path: a /dev/serial/by-id/... name keeps its identity across
// replugs; a network port is tried again until its server answers. While
// waiting the path is looked at every 250 ms; once something is there the
// port opens with its unchanged settings, DTR and RTS go back to
// what they were, and the waiting ends. An open that fails (the device not
// ready yet, held by another program) is tried again at the next look.
//
//     port.OnLost = [&](const std::string &) { reconnect.Wait(); };
class ComReconnect : public QObject {
    Q_OBJECT
public:
    explicit ComReconnect(TComPort &port, QObject *parent = nullptr);

    // Starts waiting for the port's device once it has closed after a loss.
    void Wait();
    // Ends the waiting; the port stays closed.
    void Stop();
    bool Waiting() const { return poll_.isActive(); }

    static constexpr int kPollMs = 250;

Q_SIGNALS:
    // The waiting began or ended: stopped, or the port is open again.
    void WaitingChanged(bool waiting);

private:
    void look();

    TComPort &port_;
    QTimer poll_;
    bool dtr_ = false;
    bool rts_ = false;
};
