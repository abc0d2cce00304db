// SPDX-License-Identifier: MIT
#pragma once
// What the flood benchmarks share: the mixed traffic, a socat pseudo-terminal
// pair, a writer thread that keeps the line full, and the plain reader loop
// that gives the line's own limit.
#include "common/MessageSink.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace flood {

constexpr int FloodBytes = 64 * 1024 * 1024;
constexpr int WriteChunk = 64 * 1024;

// A pass waits for every byte, however slow the peer: it gives up only when
// nothing more has come for this long, which is a stall, not a slow line.
constexpr qint64 StallLimitMs = 60000;

// Watches a pass's count of bytes for a stall. It also wakes an event loop
// waiting for more events, so that a line that goes quiet is still noticed.
class StallWatch {
public:
    StallWatch()
    {
        quiet_.start();
        wake_.start(100);
    }
    // False once count has not grown for StallLimitMs; then says so on stderr.
    bool progressing(qint64 count, std::size_t expected, const char *who)
    {
        if (count != last_) {
            last_ = count;
            quiet_.restart();
            return true;
        }
        if (quiet_.elapsed() < StallLimitMs)
            return true;
        std::fprintf(stderr, "%s: %lld of %zu bytes, then nothing for %lld s\n", who,
                     static_cast<long long>(count), expected, StallLimitMs / 1000);
        return false;
    }

private:
    QElapsedTimer quiet_;
    QTimer wake_;
    qint64 last_ = -1;
};

inline double megabytesPerSecond(qint64 bytes, qint64 nanoseconds)
{
    return nanoseconds > 0 ? static_cast<double>(bytes) / 1e6 / (static_cast<double>(nanoseconds) / 1e9)
                           : 0.0;
}

// The middle one of several passes' figures.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Text lines, binary runs and every byte value, as a device's traffic mixes them.
inline std::string mixedBytes()
{
    std::string data;
    data.reserve(FloodBytes);
    std::uint32_t state = 12345;
    int line = 0;
    while (data.size() < static_cast<std::size_t>(FloodBytes)) {
        data += "OK line " + std::to_string(line++) + ": temperature=21.5C\r\n";
        for (int i = 0; i < 200; ++i) {
            state = state * 1664525u + 1013904223u;
            data += static_cast<char>(state >> 24);
        }
    }
    data.resize(FloodBytes);
    return data;
}

// Answers of a Modbus RTU slave to Read Holding Registers of 125 registers
// (255 bytes each, CRC included), as many whole answers as fit in bytes.
inline std::string modbusAnswers(std::size_t bytes = FloodBytes)
{
    std::string data;
    data.reserve(bytes);
    std::uint32_t state = 777;
    while (data.size() + 255 <= bytes) {
        std::string frame{'\x01', '\x03', static_cast<char>(250)};
        for (int i = 0; i < 250; ++i) {
            state = state * 1664525u + 1013904223u;
            frame += static_cast<char>(state >> 24);
        }
        std::uint16_t crc = 0xFFFF;
        for (const char c : frame) {
            crc ^= static_cast<std::uint8_t>(c);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                                : static_cast<std::uint16_t>(crc >> 1);
        }
        frame += static_cast<char>(crc & 0xFF);
        frame += static_cast<char>(crc >> 8);
        data += frame;
    }
    return data;
}

// Two linked pseudo-terminals made by socat, their ends as links in a temporary folder.
class SocatPair {
public:
    SocatPair()
    {
        socat_.setProgram(QStringLiteral("socat"));
        socat_.setArguments({QStringLiteral("pty,raw,echo=0,link=") + first(),
                             QStringLiteral("pty,raw,echo=0,link=") + second()});
        socat_.start();
        QElapsedTimer waited;
        waited.start();
        while (!isValid() && waited.elapsed() < 10000 && socat_.state() != QProcess::NotRunning)
            QThread::msleep(10);
    }
    ~SocatPair()
    {
        socat_.terminate();
        if (!socat_.waitForFinished(5000))
            socat_.kill();
        socat_.waitForFinished(5000);
    }
    bool isValid() const { return QFileInfo::exists(first()) && QFileInfo::exists(second()); }
    QString first() const { return dir_.filePath(QStringLiteral("a")); }
    QString second() const { return dir_.filePath(QStringLiteral("b")); }

private:
    QTemporaryDir dir_;
    QProcess socat_;
};

// Opens a pair's end raw and non-blocking; -1 when it cannot.
inline int openRaw(const QString &path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return fd;
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

// Writes all of data into a non-blocking fd as fast as it is taken, on a
// thread of its own; gives up when the object is destroyed first.
class Writer {
public:
    Writer(int fd, const std::string &data)
        : thread_([this, fd, &data] {
            std::size_t done = 0;
            while (done < data.size() && !stop_) {
                pollfd writable{fd, POLLOUT, 0};
                if (::poll(&writable, 1, 100) <= 0)
                    continue;
                const std::size_t chunk = std::min<std::size_t>(WriteChunk, data.size() - done);
                const ssize_t n = ::write(fd, data.data() + done, chunk);
                if (n > 0)
                    done += static_cast<std::size_t>(n);
                else if (n < 0 && errno != EINTR && errno != EAGAIN)
                    break;
            }
        })
    {
    }
    ~Writer()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Messages go to stderr; a library may report every damaged frame it meets
// in a flood, so only the first is shown.
class StderrSink : public MessageSink {
public:
    void ShowMessage(const std::string &text) override
    {
        if (messages_++ == 0)
            std::fprintf(stderr, "message: %s (later ones not shown)\n", text.c_str());
    }
    void ShowError(const std::string &text) override { std::fprintf(stderr, "error: %s\n", text.c_str()); }

private:
    long messages_ = 0;
};

// The line's own limit: a plain loop reading everything the peer writes.
class PlainReader {
public:
    PlainReader() : reader_(openRaw(pair_.first())), writer_(openRaw(pair_.second())) {}
    ~PlainReader()
    {
        ::close(reader_);
        ::close(writer_);
    }
    PlainReader(const PlainReader &) = delete;
    PlainReader &operator=(const PlainReader &) = delete;
    bool isValid() const { return pair_.isValid() && reader_ >= 0 && writer_ >= 0; }
    int handle() const { return reader_; }

    // MB/s of one pass, 0 when the line stalled before every byte arrived.
    double pass(const std::string &data)
    {
        std::vector<char> buffer(WriteChunk);
        qint64 received = 0;
        QElapsedTimer clock;
        clock.start();
        {
            Writer flood(writer_, data);
            StallWatch stall;
            while (received < static_cast<qint64>(data.size())
                   && stall.progressing(received, data.size(), "the plain reader")) {
                pollfd readable{reader_, POLLIN, 0};
                if (::poll(&readable, 1, 100) <= 0)
                    continue;
                const ssize_t n = ::read(reader_, buffer.data(), buffer.size());
                if (n > 0)
                    received += n;
            }
        }
        const qint64 elapsed = clock.nsecsElapsed();
        return received == static_cast<qint64>(data.size()) ? megabytesPerSecond(received, elapsed) : 0.0;
    }

private:
    SocatPair pair_;
    int reader_;
    int writer_;
};

} // namespace flood
