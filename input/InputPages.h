#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TMPHexEditorEx;

// "Normal Input": bytes typed as characters or hex digits. The editor fills
// the left part; the options and buttons stand in a column at the right.
class NormalInputPage : public QWidget {
    Q_OBJECT
public:
    explicit NormalInputPage(QWidget *parent = nullptr);

    TMPHexEditorEx *mpeNormalInput;
    QRadioButton *opnInputasCharAuto;
    QRadioButton *opnInputasCharManual;
    QRadioButton *opnInputAsHex;
    QCheckBox *chkClearAfterSend;
    QCheckBox *chkSendWhenEnterKey;
    QPushButton *btnSend;
    QPushButton *btnClear;
};

// "Protocol Input": a protocol command and its parameter bytes.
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

// Width of the options column on each input page.
inline constexpr int InputOptionsWidth = 160;
