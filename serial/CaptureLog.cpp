// SPDX-License-Identifier: MIT
#include "serial/CaptureLog.h"

#include "common/AppError.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
constexpr int FlushEveryMs = 200;
constexpr std::size_t FlushAtBytes = 1024 * 1024;
constexpr const char *CannotWriteText = "Cannot write the capture log ";
} // namespace

std::string CaptureLogErrorText(const QString &path, int error)
{
    return CannotWriteText + path.toStdString() + ": " + std::strerror(error);
}

CaptureLog::CaptureLog(QObject *parent) : QObject(parent), writer_(FlushAtBytes)
{
    flushTimer_.setInterval(FlushEveryMs);
    connect(&flushTimer_, &QTimer::timeout, this, [this] { writer_.HandOver(); });
    // Reported where the log lives; a Flush or Stop may report it first.
    writer_.OnFirstError = [this](int) {
        // The queued call moves the report to the log's own thread, and Qt drops it if the log is
        // destroyed first. If Flush or Stop has already closed the file, reportFailure finds the
        // log inactive and returns.
        QMetaObject::invokeMethod(
            this, [this] { reportFailure(); }, Qt::QueuedConnection);
    };
}

CaptureLog::~CaptureLog()
{
    OnFailed = nullptr; // its owner may be going too
    Stop();
}

void CaptureLog::Start(const QString &path)
{
    // Closing the former file first lets Start be called while a log runs. If the open below
    // fails, logging stays stopped.
    Stop();
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        throw AppError(CaptureLogErrorText(path, errno));
    fd_ = fd;
    path_ = path;
    writer_.Empty();
    writer_.Start(fd);
    flushTimer_.start();
}

void CaptureLog::Stop()
{
    if (!Active())
        return;
    Flush();
    if (!Active())
        return; // the last write failed and has closed the file
    flushTimer_.stop();
    // The writer must stop before the descriptor is closed, or its thread could write to a number
    // the system has already given to another file.
    writer_.Stop();
    ::close(fd_);
    fd_ = -1;
}

void CaptureLog::Append(const std::uint8_t *bytes, std::size_t count)
{
    if (!Active())
        return;
    // Input larger than the free room is split: with room for 10, 25 bytes start with a part of
    // 10. The loop relies on HandOver making room again; with none, part would stay 0 and the loop
    // would not end.
    while (count > 0) {
        const std::size_t part = std::min(count, writer_.Room());
        std::memcpy(writer_.Free(), bytes, part);
        writer_.Fill(part);
        bytes += part;
        count -= part;
        if (writer_.Room() == 0)
            writer_.HandOver();
    }
}

void CaptureLog::Flush()
{
    if (!Active())
        return;
    writer_.HandOver();
    reportFailure();
}

void CaptureLog::reportFailure()
{
    if (!Active())
        return;
    if (const int error = writer_.WaitWritten(); error != 0)
        fail(error);
}

void CaptureLog::fail(int error)
{
    flushTimer_.stop();
    writer_.Stop();
    ::close(fd_);
    // Marking the log stopped before OnFailed runs prevents a second report and lets the callback
    // call Start again.
    fd_ = -1;
    writer_.Empty();
    if (OnFailed)
        OnFailed(CaptureLogErrorText(path_, error));
}
