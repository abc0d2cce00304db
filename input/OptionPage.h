// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class CaptureLog;
class MessageSink;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The choices of "Text encoding", in the order of TextEncoding.
inline constexpr const char *TextEncodingChoices[] = {"Latin-1", "UTF-8"};

// The "Option" settings page: timed sending, protocol auto start, the form
// in which a view is saved, the capture log of received bytes, and the text
// encoding of the String Input, the Normal Input's char field and the String View.
class OptionPage : public QWidget {
    Q_OBJECT
public:
    explicit OptionPage(QWidget *parent = nullptr);

    QCheckBox *chkEnabledTime;
    QLineEdit *edtTime;
    QLabel *Label25;
    QWidget *Panel5;
    QRadioButton *opnNormalInput;
    QRadioButton *opnStringInput;
    QRadioButton *opnProtocolInput;
    QCheckBox *chkAutoStartProtocol;
    QFrame *Bevel1;
    QRadioButton *opnAsChar;
    QRadioButton *opnAsHex;
    QPushButton *btnSaveAsFile;
    QCheckBox *chkLogToFile;
    QLineEdit *edtLogFile;
    QPushButton *btnLogFile;
    QLabel *lblTextEncoding;
    QComboBox *cmbTextEncoding;

    // Checking the box logs to the file named beside it (asked for when
    // empty) until it is unchecked; a failure unchecks it and shows the error.
    void AttachCaptureLog(CaptureLog &log, MessageSink &sink);

private:
    void chkLogToFileClick(CaptureLog &log);
    void chooseLogFile();
};
