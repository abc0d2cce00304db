// SPDX-License-Identifier: MIT
#include "input/FileTransferPage.h"

#include "common/HandlerGuard.h"
#include "common/MessageSink.h"
#include "common/widgets/NamedWidget.h"
#include "input/FileTransferRun.h"
#include "input/InputPageLayout.h"
#include "input/TransferProgressText.h"
#include "serial/ComPort.h"
#include "views/FileNameChooser.h"

#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

namespace {

constexpr char PortClosedText[] = "Open the port to send or receive a file.";
constexpr char NoReceiverText[] = "This protocol cannot receive a file.";

struct ProtocolChoice {
    const char *caption;
    TransferProtocol protocol;
};
// The combo box is filled from this table in order, and protocol() uses the box's index as an
// index into it. A new protocol therefore needs only a row here to be offered.
constexpr ProtocolChoice ProtocolChoices[] = {
    {"Raw", TransferProtocol::Raw},
    {"XMODEM", TransferProtocol::Xmodem},
    {"XMODEM-1K", TransferProtocol::Xmodem1K},
    {"YMODEM", TransferProtocol::Ymodem},
};

constexpr int DefaultBlockSize = 1024;
constexpr int MaxBlockSize = 1024 * 1024;
constexpr int MaxPauseMs = 10000;

} // namespace

// The chooser is kept by address and must outlive the page. The controls are made first, then
// given ranges and names, laid out and finally connected.
FileTransferPage::FileTransferPage(TComPort &port, SerialTraffic &traffic, FileNameChooser &chooser,
                                   MessageSink &sink, FileTransferEngines engines, QWidget *parent)
    : QWidget(parent)
    , Panel1(named<QWidget>("Panel1"))
    , lblFile(named<QLabel>("lblFile", QStringLiteral("File")))
    , edtFile(named<QLineEdit>("edtFile"))
    , btnChooseFile(named<QPushButton>("btnChooseFile", QStringLiteral("...")))
    , lblTransferProtocol(named<QLabel>("lblTransferProtocol", QStringLiteral("Protocol")))
    , cmbTransferProtocol(named<QComboBox>("cmbTransferProtocol"))
    , lblBlockSize(named<QLabel>("lblBlockSize", QStringLiteral("Block size")))
    , edtBlockSize(named<QSpinBox>("edtBlockSize"))
    , lblPause(named<QLabel>("lblPause", QStringLiteral("Pause (ms)")))
    , edtPause(named<QSpinBox>("edtPause"))
    , btnSendFile(named<QPushButton>("btnSendFile", QStringLiteral("Send file")))
    , btnReceiveFile(named<QPushButton>("btnReceiveFile", QStringLiteral("Receive file")))
    , btnCancel(named<QPushButton>("btnCancel", QStringLiteral("Cancel")))
    , lblProgress(named<QLabel>("lblProgress", QStringLiteral("Progress")))
    , prgTransfer(named<QProgressBar>("prgTransfer"))
    , lblStatus(named<QLabel>("lblStatus", QStringLiteral("Status")))
    , edtTransferStatus(named<QLineEdit>("edtTransferStatus"))
    , port_(port)
    , traffic_(traffic)
    , chooser_(&chooser)
    , sink_(sink)
    , engines_(std::move(engines))
{
    setObjectName(QStringLiteral("tabFileTransfer"));

    edtFile->setAccessibleName(lblFile->text());
    lblFile->setBuddy(edtFile);
    btnChooseFile->setAccessibleName(QStringLiteral("Choose file"));
    // An explicit minimum lets the layout make the button narrower than its caption asks for.
    btnCancel->setMinimumWidth(1);
    lblProgress->setBuddy(prgTransfer);
    lblStatus->setBuddy(edtTransferStatus);
    for (const ProtocolChoice &choice : ProtocolChoices)
        cmbTransferProtocol->addItem(QString::fromLatin1(choice.caption));
    cmbTransferProtocol->setAccessibleName(QStringLiteral("Transfer protocol"));
    lblTransferProtocol->setBuddy(cmbTransferProtocol);
    edtBlockSize->setRange(1, MaxBlockSize);
    edtBlockSize->setValue(DefaultBlockSize);
    edtBlockSize->setAccessibleName(lblBlockSize->text());
    lblBlockSize->setBuddy(edtBlockSize);
    edtPause->setRange(0, MaxPauseMs);
    edtPause->setAccessibleName(lblPause->text());
    lblPause->setBuddy(edtPause);
    prgTransfer->setRange(0, 100);
    prgTransfer->setValue(0);
    prgTransfer->setTextVisible(true);
    // Qt's default format would show a percentage before any transfer; the text stays empty until
    // showProgress sets one.
    prgTransfer->setFormat(QString());
    prgTransfer->setAccessibleName(QStringLiteral("Transfer progress"));
    edtTransferStatus->setReadOnly(true);
    edtTransferStatus->setAccessibleName(QStringLiteral("Transfer status"));

    // Captions in one column, fields in the next, their buttons at the right.
    auto *panel = new QGridLayout(Panel1);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setHorizontalSpacing(4);
    panel->setVerticalSpacing(4);
    panel->addWidget(lblFile, 0, 0);
    panel->addWidget(edtFile, 0, 1);
    panel->addWidget(btnChooseFile, 0, 2);
    panel->addWidget(lblProgress, 1, 0);
    panel->addWidget(prgTransfer, 1, 1);
    panel->addWidget(btnCancel, 1, 2);
    panel->addWidget(lblStatus, 2, 0);
    panel->addWidget(edtTransferStatus, 2, 1, 1, 2);
    panel->setColumnStretch(1, 1);
    // Row 3 is empty. Its stretch takes the spare height, so that the three rows above stay
    // together at the top.
    panel->setRowStretch(3, 1);

    auto *settings = new QGridLayout;
    settings->setContentsMargins(0, 0, 0, 0);
    settings->setVerticalSpacing(3);
    settings->addWidget(lblTransferProtocol, 0, 0);
    settings->addWidget(cmbTransferProtocol, 0, 1);
    settings->addWidget(lblBlockSize, 1, 0);
    settings->addWidget(edtBlockSize, 1, 1);
    settings->addWidget(lblPause, 2, 0);
    settings->addWidget(edtPause, 2, 1);
    settings->setColumnStretch(1, 1);
    LayOutInputPage(this, Panel1, {settings}, btnSendFile, btnReceiveFile);

    connect(btnChooseFile, &QPushButton::clicked, this, guarded(sink_, [this] { btnChooseFileClick(); }));
    connect(btnSendFile, &QPushButton::clicked, this, guarded(sink_, [this] { btnSendFileClick(); }));
    connect(btnReceiveFile, &QPushButton::clicked, this, guarded(sink_, [this] { btnReceiveFileClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, guarded(sink_, [this] { btnCancelClick(); }));
    connect(cmbTransferProtocol, &QComboBox::currentIndexChanged, this,
            guarded(sink_, [this] { cmbTransferProtocolChange(); }));
    // The combo box was filled before its signal was connected, so its first index change ran no
    // handler. The starting state of the controls has to be set here.
    showButtons();
}

FileTransferPage::~FileTransferPage() = default;

// An empty selection has index -1, which is raised to 0 and so counts as the first table entry,
// raw.
TransferProtocol FileTransferPage::protocol() const
{
    const int index = std::max(0, cmbTransferProtocol->currentIndex());
    return ProtocolChoices[index].protocol;
}

// run_ is null before the first transfer and stays set after one has ended, so that its result can
// still be shown. Its presence alone does not mean that a transfer is running.
bool FileTransferPage::Transferring() const
{
    return run_ && run_->Running();
}

// When the user leaves the chooser without a choice, the field keeps its text.
void FileTransferPage::btnChooseFileClick()
{
    if (const std::optional<QString> name = chooser_->ChooseOpenFileName())
        edtFile->setText(*name);
}

void FileTransferPage::btnSendFileClick()
{
    // start replaces run_, so a transfer that is still going must not get that far.
    if (Transferring())
        return;
    if (!port_.Connected()) {
        sink_.ShowMessage(PortClosedText);
        return;
    }
    // An empty field brings up the chooser once. The second test ends the click quietly when the
    // user chose nothing.
    if (edtFile->text().isEmpty())
        btnChooseFileClick();
    if (edtFile->text().isEmpty())
        return;
    // The pacing values are handed over whatever the protocol, although their fields can be edited
    // only for raw.
    start(engines_.MakeSender(protocol(), fileName(), RawPacing{edtBlockSize->value(), edtPause->value()}));
}

void FileTransferPage::btnReceiveFileClick()
{
    if (Transferring())
        return;
    // Tested before the port, so that raw is refused with its own message even while the port is
    // closed.
    if (protocol() == TransferProtocol::Raw) {
        sink_.ShowMessage(NoReceiverText);
        return;
    }
    if (!port_.Connected()) {
        sink_.ShowMessage(PortClosedText);
        return;
    }
    // XMODEM brings no name: the user names the file; YMODEM names its files, in a folder.
    if (edtFile->text().isEmpty()) {
        const std::optional<QString> name =
            protocol() == TransferProtocol::Ymodem ? chooser_->ChooseFolder() : chooser_->ChooseFileToWrite();
        if (!name)
            return;
        // The choice stays in the field, so the next receive uses it without asking again.
        edtFile->setText(*name);
    }
    start(engines_.MakeReceiver(protocol(), fileName()));
}

std::string FileTransferPage::fileName() const
{
    return QFile::encodeName(edtFile->text()).toStdString(); // as the file system spells it
}

void FileTransferPage::btnCancelClick()
{
    // Only passes the wish on. The controls change when the run reports its end through Ended, not
    // here.
    if (run_)
        run_->Cancel();
}

// To be called before the port closes, so that a run can react while the port is still there.
// Before the first transfer there is nothing to tell.
void FileTransferPage::PortClosing()
{
    if (run_)
        run_->PortClosing();
}

void FileTransferPage::cmbTransferProtocolChange()
{
    showButtons();
}

// Takes over the engine and starts a run with it. Both callers have returned early if a transfer
// was running, so the run replaced here is no longer active.
void FileTransferPage::start(std::unique_ptr<TransferEngine> engine)
{
    // Without an engine nothing is touched: the previous run and its progress stay on display.
    if (!engine) {
        sink_.ShowMessage(NoReceiverText);
        return;
    }
    run_ = std::make_unique<FileTransferRun>(port_, traffic_, std::move(engine));
    // Connected before Start, so that no signal sent while the run is starting gets lost.
    connect(run_.get(), &FileTransferRun::Progressed, this, [this] { showProgress(); });
    connect(run_.get(), &FileTransferRun::Ended, this, [this] { transferEnded(); });
    prgTransfer->setValue(0);
    // The clock has to run before the first progress is shown, since showProgress computes with
    // the elapsed time.
    started_.start();
    Q_EMIT TransferStarted();
    run_->Start();
    // A run that is already over at this point is left to transferEnded, which shows the final
    // state.
    if (run_->Running()) {
        showButtons();
        showProgress();
    }
}

// Needs run_ to be set: it is called from the run's signals and from start, after the run was
// made.
void FileTransferPage::showProgress()
{
    const TransferProgress &progress = run_->Progress();
    const bool succeeded = run_->HasEnded() && run_->State() == TransferState::Succeeded;
    // Success fills the bar whatever TransferPercent gives; a run that failed or was cancelled
    // keeps the percentage it reached.
    prgTransfer->setValue(succeeded ? 100 : TransferPercent(progress));
    // The clock counts milliseconds and the text takes seconds: 2500 becomes 2.5. Dividing as
    // double keeps the fraction.
    prgTransfer->setFormat(QString::fromStdString(
        TransferProgressText(progress, static_cast<double>(started_.elapsed()) / 1000.0)));
    edtTransferStatus->setText(QString::fromStdString(run_->StatusText()));
}

void FileTransferPage::transferEnded()
{
    // The page shows the final state before TransferEnded goes out, so that listeners find the
    // controls already released.
    showProgress();
    showButtons();
    Q_EMIT TransferEnded();
}

// Derives every state from two facts, whether a transfer runs and whether raw is chosen, so it can
// be called at any time. Idle with raw, sending and both pacing fields are enabled but receiving
// is not; idle with YMODEM it is the reverse for pacing and receiving. During a transfer only
// Cancel is enabled.
void FileTransferPage::showButtons()
{
    const bool running = Transferring();
    const bool raw = protocol() == TransferProtocol::Raw;
    // The list names its element type because the three pointers have different classes and need
    // QWidget as their common one.
    for (QWidget *control : std::initializer_list<QWidget *>{edtFile, btnChooseFile, cmbTransferProtocol})
        control->setEnabled(!running);
    edtBlockSize->setEnabled(raw && !running);
    edtPause->setEnabled(raw && !running);
    btnSendFile->setEnabled(!running);
    btnReceiveFile->setEnabled(!raw && !running);
    btnCancel->setEnabled(running);
}
