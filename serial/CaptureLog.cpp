#include "serial/CaptureLog.h"

#include "common/AppError.h"
#include "serial/ComErrno.h"

#include <QPointer>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr int FlushEveryMs = 200;
constexpr std::size_t FlushAtBytes = 1024 * 1024;
constexpr const char *CannotWriteText = "Cannot write the capture log ";

// 0, or the error that stopped the write.
int WriteAll(int fd, const std::vector<std::uint8_t> &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written > 0)
            done += static_cast<std::size_t>(written);
        else if (written == 0)
            return EIO;
        else if (ClassifyComErrno(errno) != TComErrno::Interrupted)
            return errno;
    }
    return 0;
}
} // namespace

std::string CaptureLogErrorText(const QString &path, int error)
{
    return CannotWriteText + path.toStdString() + ": " + std::strerror(error);
}

CaptureLog::CaptureLog(QObject *parent) : QObject(parent)
{
    flushTimer_.setInterval(FlushEveryMs);
    connect(&flushTimer_, &QTimer::timeout, this, &CaptureLog::HandOver);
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
    handedOver_.reserve(FlushAtBytes);
    full_ = quit_ = false;
    error_ = 0;
    writer_ = std::thread([this] { WriteHandedOver(); });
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
    EndWriter();
    ::close(fd_);
    fd_ = -1;
}

void CaptureLog::Append(const std::uint8_t *bytes, std::size_t count)
{
    if (!Active() || count == 0)
        return;
    buffer_.insert(buffer_.end(), bytes, bytes + count);
    if (buffer_.size() >= FlushAtBytes)
        HandOver();
}

void CaptureLog::Flush()
{
    HandOver();
    WaitWritten();
}

void CaptureLog::HandOver()
{
    if (!Active() || buffer_.empty())
        return;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !full_; });
        if (error_ == 0) {
            handedOver_.swap(buffer_);
            full_ = true;
        }
    }
    buffer_.clear();
    changed_.notify_all();
}

void CaptureLog::WaitWritten()
{
    if (!Active())
        return;
    int error = 0;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !full_; });
        error = error_;
    }
    if (error != 0)
        Fail(error);
}

void CaptureLog::WriteHandedOver()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return full_ || quit_; });
        if (!full_)
            return;
        lock.unlock();
        const int error = WriteAll(fd_, handedOver_);
        lock.lock();
        handedOver_.clear();
        full_ = false;
        const bool first = error != 0 && error_ == 0;
        if (first)
            error_ = error;
        changed_.notify_all();
        if (first) {
            // Reported where the log lives; a Flush or Stop may report it first.
            QMetaObject::invokeMethod(this, [this] { WaitWritten(); }, Qt::QueuedConnection);
        }
    }
}

void CaptureLog::EndWriter()
{
    if (!writer_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    writer_.join();
}

void CaptureLog::Fail(int error)
{
    flushTimer_.stop();
    EndWriter();
    ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    if (OnFailed)
        OnFailed(CaptureLogErrorText(path_, error));
}
