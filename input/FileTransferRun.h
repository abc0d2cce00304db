// SPDX-License-Identifier: MIT
#pragma once

#include "input/transfer/TransferEngine.h"
#include "serial/TrafficFollower.h"

#include <QObject>

#include <memory>
#include <string>

class QSocketNotifier;
class QTimer;
class SerialTraffic;
class TComPort;

// Runs one file transfer on the open port, on the GUI thread: the engine is
// fed every received block (the views see none meanwhile), its output is
// written as the line takes it, never waiting for the line, and it is asked
// again when its deadline comes. After the engine has ended its last output
// (the cancel bytes too) is written before the line is given back.
class FileTransferRun : public QObject, private TrafficFollower {
    Q_OBJECT
public:
    FileTransferRun(TComPort &port, SerialTraffic &traffic, std::unique_ptr<TransferEngine> engine,
                    QObject *parent = nullptr);
    // A run still going is given up as by PortClosing.
    ~FileTransferRun() override;

    // Takes the line and starts the engine. Only once, on an open port.
    void Start();
    // The user stops: the engine cancels where the device looks for it (after
    // the block on its way, in place of the device's next answer); the cancel
    // bytes go out as the line takes them, then Ended.
    void Cancel();
    // The port is about to close: the engine is cancelled, the device's
    // answers are read for at most two seconds so that the cancel can reach
    // it, and the last bytes are written, waiting for the line, before this
    // returns; Ended has come. The close goes on after this in any case.
    void PortClosing();

    // From Start until Ended.
    bool Running() const { return started_ && !ended_; }
    bool HasEnded() const { return ended_; }
    const TransferProgress &Progress() const { return engine_->Progress(); }
    TransferState State() const;
    // The engine's status, or why the port failed.
    std::string StatusText() const;

Q_SIGNALS:
    // Progress may have changed; at most about 30 times a second.
    void Progressed();
    // Once, after the last byte of the transfer is written and the line is given back.
    void Ended();

private:
    void ReceivedBlock(const std::uint8_t *bytes, std::int32_t count) override;
    void pump();
    void takeAnswersWhileClosing();
    void waitLineTime(std::size_t bytes);
    void writeOutput();
    void armDeadline();
    void fail(const std::string &text);
    void finish();

    TComPort &port_;
    SerialTraffic &traffic_;
    std::unique_ptr<TransferEngine> engine_;
    QSocketNotifier *writable_ = nullptr;
    QTimer *deadline_;
    QTimer *progressPacer_;
    std::string failure_;
    bool started_ = false;
    bool ended_ = false;
    bool pumping_ = false;
};
