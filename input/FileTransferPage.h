// SPDX-License-Identifier: MIT
#pragma once

#include "input/transfer/TransferEngines.h"

#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class FileNameChooser;
class FileTransferRun;
class MessageSink;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class SerialTraffic;
class TComPort;

// What makes the engines the page runs: the program's own unless a test
// scripts them.
struct FileTransferEngines {
    std::function<std::unique_ptr<TransferEngine>(TransferProtocol, const std::string &path, RawPacing)>
        MakeSender = MakeFileSender;
    std::function<std::unique_ptr<TransferEngine>(TransferProtocol, const std::string &path)> MakeReceiver =
        MakeFileReceiver;
};

// The "File Transfer" page: a file sent or received over the port with raw
// bytes, XMODEM, XMODEM-1K or YMODEM, with a progress bar, a status line and
// Cancel. While a transfer runs it has the line; TransferStarted and
// TransferEnded tell the window when to lock the other ways of sending.
class FileTransferPage : public QWidget {
    Q_OBJECT
public:
    FileTransferPage(TComPort &port, SerialTraffic &traffic, FileNameChooser &chooser, MessageSink &sink,
                     FileTransferEngines engines = {}, QWidget *parent = nullptr);
    ~FileTransferPage() override;

    QWidget *Panel1;
    QLabel *lblFile;
    QLineEdit *edtFile;
    QPushButton *btnChooseFile;
    QLabel *lblTransferProtocol;
    QComboBox *cmbTransferProtocol;
    QLabel *lblBlockSize;
    QSpinBox *edtBlockSize;
    QLabel *lblPause;
    QSpinBox *edtPause;
    QPushButton *btnSendFile;
    QPushButton *btnReceiveFile;
    QPushButton *btnCancel;
    QLabel *lblProgress;
    QProgressBar *prgTransfer;
    QLabel *lblStatus;
    QLineEdit *edtTransferStatus;

    void btnChooseFileClick();
    void btnSendFileClick();
    void btnReceiveFileClick();
    void btnCancelClick();
    void cmbTransferProtocolChange();

    // Where the page asks for names: the window's chooser, which may change.
    void SetFileNameChooser(FileNameChooser &chooser) { chooser_ = &chooser; }
    bool Transferring() const;
    // The port is about to close: a running transfer is cancelled, and its
    // cancel bytes are written before this returns (after the device's next
    // answer, waited for two seconds at most).
    void PortClosing();

Q_SIGNALS:
    void TransferStarted();
    void TransferEnded();

private:
    TransferProtocol protocol() const;
    std::string fileName() const;
    void start(std::unique_ptr<TransferEngine> engine);
    void showProgress();
    void transferEnded();
    void showButtons();

    TComPort &port_;
    SerialTraffic &traffic_;
    FileNameChooser *chooser_;
    MessageSink &sink_;
    FileTransferEngines engines_;
    std::unique_ptr<FileTransferRun> run_;
    QElapsedTimer started_;
};
