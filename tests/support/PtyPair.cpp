// SPDX-License-Identifier: MIT
#include "support/PtyPair.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

// Runs one socat process and follows it through its life. Both constructors end in start(), which
// launches socat and polls until the links it makes exist; a failure is left in error_, which
// isValid() tests. stop() ends the process for the destructor, for restart() and for a start that
// runs out of time. The program behind socat is watched through /proc, since QProcess knows only
// socat itself and not what socat forks.
PtyPair::PtyPair()
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    start();
}

PtyPair::PtyPair(PtyProgram program) : program_(std::move(program))
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    start();
}

namespace {
// The first child socat started, 0 while there is none.
qint64 ChildOf(qint64 parent)
{
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(parent));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    // The file lists ids separated by spaces: "812 813 " gives 812, and an empty one gives 0.
    return children.readAll().trimmed().split(' ').value(0).toLongLong();
}

// Gone, or ended and not yet reaped.
bool Ended(qint64 process)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The name in parentheses may itself hold spaces or a ')', so the last ')' is the one that
    // counts. In "812 (sh) Z 1" it is at 7 and the state letter at 9.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}
} // namespace

qint64 PtyPair::programId() const
{
    qint64 program = 0;
    // Goes down from socat through the shell to the deepest process still alive; an ended one
    // stops the descent.
    for (qint64 next = ChildOf(socat_.processId()); next > 0 && !Ended(next); next = ChildOf(next))
        program = next;
    return program;
}

bool PtyPair::waitForProgramEnd(int ms) const
{
    const QDeadlineTimer deadline(ms);
    // Watches socat's direct child, the shell, so true means that the shell has gone too. An
    // unreaped child counts as ended, or the wait would depend on when socat reaps it.
    for (qint64 child = ChildOf(socat_.processId()); child > 0 && !Ended(child);
         child = ChildOf(socat_.processId())) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

bool PtyPair::restart()
{
    if (!dir_.isValid())
        return false;
    stop();
    // start() sets error_ only on failure, so an old text would keep isValid() false after a good
    // start.
    error_.clear();
    start();
    return isValid();
}

void PtyPair::start()
{
    socat_.setProgram(QStringLiteral("socat"));
    if (program_.command.isEmpty()) {
        socat_.setArguments({QStringLiteral("pty,raw,echo=0,link=") + first(),
                             QStringLiteral("pty,raw,echo=0,link=") + second()});
        socat_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    } else {
        // -t 5: what the program wrote last stays readable after it ends.
        // socat closes at once when its child fails, and ends it with SIGTERM
        // once the program's output ends: the shell takes both.
        socat_.setArguments(
            {QStringLiteral("-t"), QStringLiteral("5"), QStringLiteral("pty,rawer,link=") + first(),
             QStringLiteral("SYSTEM:trap true TERM; ") + program_.command + QStringLiteral("; exit 0")});
        socat_.setWorkingDirectory(program_.workingDirectory);
        socat_.setStandardErrorFile(program_.errorFile.isEmpty() ? QStringLiteral("/dev/null")
                                                                 : program_.errorFile);
    }
    socat_.start();
    if (!socat_.waitForStarted(10000)) {
        error_ = QStringLiteral("socat did not start: ") + socat_.errorString();
        return;
    }
    // socat makes the links once both pseudo-terminals are open.
    const QDeadlineTimer deadline(10000);
    while (!(QFileInfo::exists(first()) && (!program_.command.isEmpty() || QFileInfo::exists(second())))) {
        // Asked on each round, so that a socat that gave up is reported at once and not after ten
        // seconds.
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
