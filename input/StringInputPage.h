// SPDX-License-Identifier: MIT
#pragma once

#include "common/Latin1Text.h"

#include <QWidget>

class CounterField;
class MessageSink;
class NormalInputPage;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class SendRoutine;

// The "String Input" page: a text line with an optional hex prefix and suffix,
// and the history of what was sent. A send writes prefix, text and suffix as
// three blocks and appends each to the Normal Input editor; TX Line on the
// String View shows the history's line count.
class StringInputPage : public QWidget {
    Q_OBJECT
public:
    // The actions are the window's "Send" and "Clear" of this page; errors of
    // the handlers go to the sink.
    StringInputPage(SendRoutine &send, NormalInputPage &normalInput, CounterField &txLines,
                    QAction &actSendString, QAction &actClearStringInput, MessageSink &sink,
                    QWidget *parent = nullptr);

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

    void actSendStringExecute();
    void actClearStringInputExecute();
    void edtStringInputKeyPress();
    void edtStringInputListChange();
    // The encoding the line's text is sent in.
    void SetTextEncoding(TextEncoding encoding) { encoding_ = encoding; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SendRoutine &send_;
    NormalInputPage &normalInput_;
    CounterField &txLines_;
    QAction &actSendString;
    MessageSink &sink_;
    TextEncoding encoding_ = TextEncoding::Latin1;
};
