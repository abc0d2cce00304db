// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class CounterField;
class MessageSink;
class NormalInputPage;
class ProtocolSession;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class SendRoutine;
class TMPHexEditorEx;

// "Protocol Input": a protocol command and its parameter bytes, which the
// loaded protocol library turns into a frame. Send encodes the chosen command
// with the input, sends the frame, echoes it into the Normal Input editor and
// counts it in TX Pack; the wizard lets the library compose the input. The
// page connects its own handlers to its actions; errors and messages go to
// the sink.
class ProtocolInputPage : public QWidget {
    Q_OBJECT
public:
    ProtocolInputPage(ProtocolSession &session, SendRoutine &send, NormalInputPage &normalInput,
                      CounterField &sentPackets, QAction &sendAction, QAction &clearAction,
                      QAction &actWizageDialog, MessageSink &sink, QWidget *parent = nullptr);

    QWidget *Panel2;
    TMPHexEditorEx *mpeProtocolInput;
    QLabel *Label4;
    QComboBox *cmbCommand;
    QPushButton *Button1;
    QCheckBox *chkClearAfterSend3;
    QCheckBox *chkSendWhenEnterKey3;
    QPushButton *btnSendProtocol;
    QPushButton *btnClearProtocol;

    void actSendProtocolExecute();
    void actWizageDialogExecute();
    // Empties the input and sets TX Pack to 0.
    void actClearProtocolInputExecute();
    // Enter sends when "Send when [ENTER] press" is checked; the editor still
    // gets the key.
    void mpeProtocolInputKeyPress(char &Key);

private:
    ProtocolSession &session_;
    SendRoutine &send_;
    NormalInputPage &normalInput_;
    CounterField &SentPackets;
    QAction &actSendProtocol;
    QAction &actClearProtocolInput;
};
