#include "support/PtyPair.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

PtyPair::PtyPair()
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    start();
}

bool PtyPair::restart()
{
    if (!dir_.isValid())
        return false;
    stop();
    error_.clear();
    start();
    return isValid();
}

void PtyPair::start()
{
    socat_.setProgram(QStringLiteral("socat"));
    socat_.setArguments({QStringLiteral("pty,raw,echo=0,link=") + first(),
                         QStringLiteral("pty,raw,echo=0,link=") + second()});
    socat_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    socat_.start();
    if (!socat_.waitForStarted(10000)) {
        error_ = QStringLiteral("socat did not start: ") + socat_.errorString();
        return;
    }
    // socat makes the links once both pseudo-terminals are open.
    const QDeadlineTimer deadline(10000);
    while (!(QFileInfo::exists(first()) && QFileInfo::exists(second()))) {
        if (socat_.state() != QProcess::Running) {
            error_ = QStringLiteral("socat ended before the pseudo-terminals were made");
            return;
        }
        if (deadline.hasExpired()) {
            error_ = QStringLiteral("socat made no pseudo-terminals in 10 s");
            stop();
            return;
        }
        QThread::msleep(10);
    }
}

PtyPair::~PtyPair()
{
    stop();
}

QString PtyPair::first() const
{
    return dir_.filePath(QStringLiteral("a"));
}
QString PtyPair::second() const
{
    return dir_.filePath(QStringLiteral("b"));
}

void PtyPair::stop()
{
    if (socat_.state() == QProcess::NotRunning)
        return;
    socat_.terminate();
    if (!socat_.waitForFinished(5000)) {
        socat_.kill();
        socat_.waitForFinished(5000);
    }
}
