#pragma once

#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The "Option" settings page: timed sending, protocol auto start and the form
// in which a view is saved.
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
};
