// SPDX-License-Identifier: MIT
#include "input/OptionPage.h"

#include "common/HandlerGuard.h"
#include "common/MessageSink.h"
#include "common/widgets/NamedWidget.h"
#include "serial/CaptureLog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QSignalBlocker>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Builds the option widgets into one column and, once AttachCaptureLog has been called, drives a
// CaptureLog from the log check box. A toggle runs chkLogToFileClick, which takes the file name
// from edtLogFile, or from chooseLogFile when that is empty, and starts or stops the log. Both
// ways a log can fail, an exception from Start and a later OnFailed call, end with the box
// unchecked and the file name editable again.
OptionPage::OptionPage(QWidget *parent)
    : QWidget(parent)
    , chkEnabledTime(named<QCheckBox>("chkEnabledTime", QStringLiteral("Enable time")))
    , edtTime(named<QLineEdit>("edtTime", QStringLiteral("100")))
    , Label25(named<QLabel>("Label25", QStringLiteral("ms")))
    , Panel5(named<QWidget>("Panel5"))
    , opnNormalInput(named<QRadioButton>("opnNormalInput", QStringLiteral("Normal Input")))
    , opnStringInput(named<QRadioButton>("opnStringInput", QStringLiteral("String Input")))
    , opnProtocolInput(named<QRadioButton>("opnProtocolInput", QStringLiteral("Protocol Input")))
    , chkAutoStartProtocol(
          named<QCheckBox>("chkAutoStartProtocol", QStringLiteral("Auto start protocol library")))
    , Bevel1(named<QFrame>("Bevel1"))
    , opnAsChar(named<QRadioButton>("opnAsChar", QStringLiteral("Save view as char to file")))
    , opnAsHex(named<QRadioButton>("opnAsHex", QStringLiteral("Save view as HEX to file")))
    , btnSaveAsFile(named<QPushButton>("btnSaveAsFile"))
    , chkLogToFile(named<QCheckBox>("chkLogToFile", QStringLiteral("Log received bytes to file")))
    , edtLogFile(named<QLineEdit>("edtLogFile"))
    , btnLogFile(named<QPushButton>("btnLogFile", QStringLiteral("...")))
    , lblTextEncoding(named<QLabel>("lblTextEncoding", QStringLiteral("Text encoding")))
    , cmbTextEncoding(named<QComboBox>("cmbTextEncoding"))
{
    setObjectName(QStringLiteral("tabOption"));

    edtTime->setAccessibleName(Label25->text());
    Label25->setBuddy(edtTime);
    // Both choices start with one button checked. An exclusive group lets a click move the check
    // but not remove it, so code that reads either choice finds exactly one button set.
    opnNormalInput->setChecked(true);
    opnAsChar->setChecked(true);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);

    auto *time = new QHBoxLayout;
    time->addWidget(chkEnabledTime);
    time->addWidget(edtTime, 1);
    time->addWidget(Label25);

    // Two choices on one page: Qt's automatic exclusivity spans all the radio
    // buttons under a parent and its children, so a click on one choice would
    // uncheck the other choice's button instead of its partner. Each choice is
    // an explicit group.
    auto *sourceGroup = new QButtonGroup(this);
    for (QRadioButton *button : {opnNormalInput, opnStringInput, opnProtocolInput})
        sourceGroup->addButton(button);
    auto *saveFormGroup = new QButtonGroup(this);
    for (QRadioButton *button : {opnAsChar, opnAsHex})
        saveFormGroup->addButton(button);

    // Adding the buttons to a layout installed on Panel5 makes them children of Panel5, so
    // disabling or hiding that panel affects all three. The left margin of 16 indents them.
    auto *sources = new QVBoxLayout(Panel5);
    sources->setContentsMargins(16, 0, 0, 0);
    sources->setSpacing(2);
    sources->addWidget(opnNormalInput);
    sources->addWidget(opnStringInput);
    sources->addWidget(opnProtocolInput);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    // The row has no parent until this call; from here on the column owns it and its widgets
    // become children of the page.
    column->addLayout(time);
    column->addWidget(Panel5);
    column->addWidget(chkAutoStartProtocol);
    column->addWidget(Bevel1);
    column->addWidget(opnAsChar);
    column->addWidget(opnAsHex);
    column->addWidget(btnSaveAsFile);
    auto *logFile = new QHBoxLayout;
    edtLogFile->setAccessibleName(chkLogToFile->text());
    btnLogFile->setAccessibleName(QStringLiteral("Choose the log file"));
    // Sized for four dots plus 12 pixels, just over the three dots shown, so the button stays
    // narrow and the field gets the rest of the row.
    btnLogFile->setFixedWidth(btnLogFile->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 12);
    logFile->addWidget(edtLogFile, 1);
    logFile->addWidget(btnLogFile);
    column->addWidget(chkLogToFile);
    column->addLayout(logFile);
    // Items go in by array order, so the index of the box matches the encoding: 0 is Latin-1, 1 is
    // UTF-8. The first item added to an empty box becomes the current one.
    for (const char *choice : TextEncodingChoices)
        cmbTextEncoding->addItem(QString::fromLatin1(choice));
    lblTextEncoding->setBuddy(cmbTextEncoding);
    cmbTextEncoding->setAccessibleName(lblTextEncoding->text());
    auto *encoding = new QHBoxLayout;
    encoding->addWidget(lblTextEncoding);
    encoding->addWidget(cmbTextEncoding, 1);
    column->addLayout(encoding);
    column->addStretch(1);
}

void OptionPage::AttachCaptureLog(CaptureLog &log, MessageSink &sink)
{
    // The lambda holds log and sink by reference, so both must outlive this connection. toggled
    // also fires when code changes the box, so checking it from code starts the log just as a
    // click does.
    connect(chkLogToFile, &QCheckBox::toggled, this,
            [this, &log, &sink] { runGuarded(sink, [this, &log] { chkLogToFileClick(log); }); });
    connect(btnLogFile, &QPushButton::clicked, this, [this] { chooseLogFile(); });
    // Signals stay on here, unlike in giveUp: unchecking runs chkLogToFileClick, which stops the
    // log and enables the field and button again. That is finished before the error is shown.
    log.OnFailed = [this, &sink](const std::string &text) {
        chkLogToFile->setChecked(false);
        sink.ShowError(text);
    };
}

void OptionPage::chkLogToFileClick(CaptureLog &log)
{
    // Reads the new state from the box itself, so it has to run after the change, as it does from
    // toggled.
    const bool wanted = chkLogToFile->isChecked();
    // While logging is wanted the name is locked, so the field keeps showing the file that was
    // passed to Start.
    edtLogFile->setEnabled(!wanted);
    btnLogFile->setEnabled(!wanted);
    if (!wanted) {
        log.Stop();
        return;
    }
    if (edtLogFile->text().isEmpty())
        chooseLogFile();
    // Puts the page back to not logging. The signal is blocked because a toggle would re-enter
    // this handler and call Stop on a log that did not start; with it blocked, the field and
    // button must be enabled here by hand.
    auto giveUp = [this] {
        const QSignalBlocker quiet(chkLogToFile);
        chkLogToFile->setChecked(false);
        edtLogFile->setEnabled(true);
        btnLogFile->setEnabled(true);
    };
    // Still empty after the dialog means it was cancelled, which ends quietly without an error.
    if (edtLogFile->text().isEmpty()) {
        giveUp(); // no file chosen
        return;
    }
    // The page is restored first, then the exception goes on to runGuarded in AttachCaptureLog,
    // which has the sink for reporting it.
    try {
        log.Start(edtLogFile->text());
    } catch (...) {
        giveUp();
        throw;
    }
}

void OptionPage::chooseLogFile()
{
    const QString path = QFileDialog::getSaveFileName(this, chkLogToFile->text(), edtLogFile->text(),
                                                      QString(), nullptr, QFileDialog::DontConfirmOverwrite);
    // A cancelled dialog returns an empty path; the name already in the field is then kept.
    if (!path.isEmpty())
        edtLogFile->setText(path);
}
