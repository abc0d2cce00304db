// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <string>
#include <thread>

// A serial line's pace between two terminals: a pseudo-terminal made here
// (path(), for the side under test) and a terminal given (the device's end,
// e.g. a socat pseudo-terminal with lrzsz behind it). A thread carries the
// bytes each way at bytesPerSecond, a few at a time, taking them only as the
// pace allows, so that what waits stays in the kernel's buffers as it would
// in a UART's, and a block takes on the line the time it takes on a real one.
// As a UART's queue, what the line has not carried yet is discarded when the
// side under test flushes its output (tcflush, as a close does).
// The device's end is opened once path() has been opened, as a device
// listens only once the line is there. Plain C++: the tests and the
// benchmarks both use it.
//
//     PacedLine line(peer.first().toStdString(), 4000);
//     ASSERT_TRUE(line.isValid()) << line.error();
//     port.SetPort(QString::fromStdString(line.path()));
class PacedLine {
public:
    PacedLine(std::string farPath, int bytesPerSecond);
    ~PacedLine(); // stops the thread, closes both ends
    PacedLine(const PacedLine &) = delete;
    PacedLine &operator=(const PacedLine &) = delete;

    bool isValid() const { return error_.empty(); }
    std::string error() const { return error_; }
    std::string path() const { return path_; }

private:
    void carry();

    std::string farPath_;
    int rate_;
    int master_ = -1;
    std::string path_;
    std::string error_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
