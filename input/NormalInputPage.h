#pragma once

#include <QWidget>

class QCheckBox;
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
