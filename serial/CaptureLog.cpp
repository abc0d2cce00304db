#include "serial/CaptureLog.h"

#include "common/AppError.h"
#include "serial/ComErrno.h"

#include <fcntl.h>
#include <unistd.h>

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

CaptureLog::CaptureLog(QObject *parent) : QObject(parent)
{
    flushTimer_.setInterval(FlushEveryMs);
    connect(&flushTimer_, &QTimer::timeout, this, &CaptureLog::Flush);
}

CaptureLog::~CaptureLog()
{
    OnFailed = nullptr; // its owner may be going too
    Stop();
}

void CaptureLog::Start(const QString &path)
{
    Stop();
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        throw AppError(CaptureLogErrorText(path, errno));
    fd_ = fd;
    path_ = path;
    buffer_.reserve(FlushAtBytes);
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
    ::close(fd_);
    fd_ = -1;
}

void CaptureLog::Append(const std::uint8_t *bytes, std::size_t count)
{
    if (!Active() || count == 0)
        return;
    buffer_.insert(buffer_.end(), bytes, bytes + count);
    if (buffer_.size() >= FlushAtBytes)
        Flush();
}

void CaptureLog::Flush()
{
    std::size_t done = 0;
    while (Active() && done < buffer_.size()) {
        const ssize_t written = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
        } else if (written == 0 || ClassifyComErrno(errno) != TComErrno::Interrupted) {
            Fail(written == 0 ? EIO : errno);
            return;
        }
    }
    buffer_.clear();
}

void CaptureLog::Fail(int error)
{
    flushTimer_.stop();
    ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    if (OnFailed)
        OnFailed(CaptureLogErrorText(path_, error));
}
