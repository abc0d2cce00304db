// SPDX-License-Identifier: MIT
#pragma once

#include "common/Latin1Text.h"
#include "input/LastTypedChar.h"

#include <QWidget>

#include <cstdint>
#include <string>

class MessageSink;
class QAction;
class QCheckBox;
class QPushButton;
class QRadioButton;
class SendRoutine;
class TMPHexEditorEx;

// "Normal Input": bytes typed as characters or hex digits. The editor fills
// the left part; the options and buttons stand in a column at the right.
// In the automatic character mode each printable character typed goes out at
// once; in the two manual modes Send (or Enter, when chosen) sends the whole
// content in one write.
class NormalInputPage : public QWidget {
    Q_OBJECT
public:
    // The actions are the window's "Send" and "Clear" of this page; errors of
    // the handlers go to the sink.
    NormalInputPage(SendRoutine &send, QAction &actSendNormal, QAction &actClearNormalInput,
                    MessageSink &sink, QWidget *parent = nullptr);

    TMPHexEditorEx *mpeNormalInput;
    QRadioButton *opnInputasCharAuto;
    QRadioButton *opnInputasCharManual;
    QRadioButton *opnInputAsHex;
    QCheckBox *chkClearAfterSend;
    QCheckBox *chkSendWhenEnterKey;
    QPushButton *btnSend;
    QPushButton *btnClear;

    // How the other senders show what they sent in this editor: cleared first
    // when "Clear after send" is checked, then each block appended at its end.
    // Neither change sends a typed character.
    void ClearIfClearAfterSend();
    void EchoSent(const void *bytes, std::int32_t count);

    // Applies the checked mode: the editor's cursor locks, the caret's field
    // and whether Send is enabled.
    void opnInputasCharAutoClick();
    void opnInputAsHexKeyPress();
    void mpeNormalInputKeyPress(char &Key);
    void mpeNormalInputChange();
    // Pasted text in the automatic mode goes out as typed characters would.
    void mpeNormalInputPaste(std::string &bytes);
    void actSendNormalExecute();
    void actClearNormalInputExecute();
    // In UTF-8 the char field takes any character as its UTF-8 bytes, and the
    // automatic mode sends them.
    void SetTextEncoding(TextEncoding encoding);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wire();
    // A change of the editor that no key made must find no typed character.
    void forgetTypedChar() { typed_.Reset(); }

    SendRoutine &send_;
    QAction &actSendNormal;
    QAction &actClearNormalInput;
    MessageSink &sink_;
    LastTypedChar typed_;
    TextEncoding encoding_ = TextEncoding::Latin1;
};
