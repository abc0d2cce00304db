// SPDX-License-Identifier: MIT
#include "serial/ComReconnect.h"

#include "serial/ComPort.h"

#include <QPointer>

#include <sys/stat.h>

#include <exception>

ComReconnect::ComReconnect(TComPort &port, QObject *parent) : QObject(parent), port_(port)
{
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &ComReconnect::look);
}

void ComReconnect::Wait()
{
    if (Waiting() || port_.Connected() || !port_.Lost())
        return;
    // The loss kept the levels the lines had.
    dtr_ = port_.DTR();
    rts_ = port_.RTS();
    poll_.start();
    Q_EMIT WaitingChanged(true);
}

void ComReconnect::Stop()
{
    if (!Waiting())
        return;
    poll_.stop();
    if (port_.Connecting())
        port_.Close(); // gives up the attempt under way
    Q_EMIT WaitingChanged(false);
}

void ComReconnect::look()
{
    // A network port's connection takes its time: a later look finds it made.
    if (port_.Connecting())
        return;
    if (!port_.Connected()) {
        struct stat device {};
        if (!IsNetPort(port_.Port()) && ::stat(port_.Port().toLocal8Bit().constData(), &device) != 0)
            return;
        const QPointer<ComReconnect> alive(this);
        try {
            port_.OpenAgain();
        } catch (const std::exception &) {
            // Not ready, or held: the next look tries again.
        }
        if (!alive || !Waiting() || !port_.Connected())
            return;
    }
    if (port_.Connected()) {
        try {
            port_.SetDTR(dtr_);
            port_.SetRTS(rts_);
        } catch (const std::exception &) {
            // The device went again: the port finds that out and reports it.
        }
    }
    Stop();
}
