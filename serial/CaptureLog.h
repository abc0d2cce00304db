#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Appends every received byte to a file, exactly as received, while it runs.
// The receive path only copies into a buffer; the buffer reaches the file when
// it grows large, at least every 200 ms, and when logging stops. A failed write
// stops logging (what reached the file stays) and is reported once.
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
    // Writes what is buffered now.
    void Flush();

    // Logging stopped after a failed write; the text names the file and the error.
    std::function<void(const std::string &text)> OnFailed;

private:
    void Fail(int error);

    int fd_ = -1;
    QString path_;
    std::vector<std::uint8_t> buffer_;
    QTimer flushTimer_;
};

// "Cannot write the capture log <file>: <system's error text>"
std::string CaptureLogErrorText(const QString &path, int error);
