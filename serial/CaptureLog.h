// SPDX-License-Identifier: MIT
#pragma once

#include "common/BlockWriter.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Appends every received byte to a file, exactly as received, while it runs.
// The receive path only copies into a buffer; the buffer is handed to a
// writer thread of the log's own when it grows large and at least every
// 200 ms, so no write to the file ever holds up reception; Flush and Stop
// wait until everything handed over is written. A failed write stops
// logging (what reached the file stays) and is reported once, on the thread
// that owns the log.
class CaptureLog : public QObject {
public:
    explicit CaptureLog(QObject *parent = nullptr);
    ~CaptureLog() override; // writes what is buffered

    // Opens the file for appending, creating it when missing. Throws AppError
    // with the file's name and the system's error text when it cannot.
    void Start(const QString &path);
    // Writes what is buffered and closes the file. Does nothing when stopped.
    void Stop();
    bool Active() const { return fd_ >= 0; }
    QString Path() const { return path_; }

    void Append(const std::uint8_t *bytes, std::size_t count);
    // Writes what is buffered now, and returns once it is written.
    void Flush();

    // Logging stopped after a failed write; the text names the file and the error.
    std::function<void(const std::string &text)> OnFailed;

private:
    void reportFailure(); // once what was handed over is written
    void fail(int error);

    int fd_ = -1;
    QString path_;
    QTimer flushTimer_;
    BlockWriter writer_; // filled by Append
};

// "Cannot write the capture log <file>: <system's error text>"
std::string CaptureLogErrorText(const QString &path, int error);
