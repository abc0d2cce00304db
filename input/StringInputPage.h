#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The "String Input" page: a text line with an optional hex prefix and suffix,
// and the history of what was sent.
class StringInputPage : public QWidget {
    Q_OBJECT
public:
    explicit StringInputPage(QWidget *parent = nullptr);

    QWidget *Panel1;
    QPlainTextEdit *edtStringInputList;
    QLabel *Input;
    QLineEdit *edtStringInput;
    QCheckBox *chkPrefixChar;
    QLineEdit *edtPrefixChar;
    QCheckBox *chkSuffixChar;
    QLineEdit *edtSuffixChar;
    QLabel *Label2;
    QCheckBox *chkClearAfterSend2;
    QCheckBox *chkSendWhenEnterKey2;
    QPushButton *btnSendString;
    QPushButton *btnClearString;
};
