#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TMPHexEditorEx;

// "Protocol Input": a protocol command and its parameter bytes, which the
// loaded protocol library turns into a frame.
class ProtocolInputPage : public QWidget {
    Q_OBJECT
public:
    explicit ProtocolInputPage(QWidget *parent = nullptr);

    QWidget *Panel2;
    TMPHexEditorEx *mpeProtocolInput;
    QLabel *Label4;
    QComboBox *cmbCommand;
    QPushButton *Button1;
    QCheckBox *chkClearAfterSend3;
    QCheckBox *chkSendWhenEnterKey3;
    QPushButton *btnSendProtocol;
    QPushButton *btnClearProtocol;
};
