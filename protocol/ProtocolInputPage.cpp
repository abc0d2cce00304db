// SPDX-License-Identifier: MIT
#include "protocol/ProtocolInputPage.h"

#include "common/widgets/BindButton.h"
#include "common/widgets/CounterField.h"
#include "common/HandlerGuard.h"
#include "common/widgets/NamedWidget.h"
#include "input/InputPageLayout.h"
#include "input/NormalInputPage.h"
#include "protocol/ProtocolSession.h"
#include "serial/SendRoutine.h"
#include "views/TMPHexEditorEx.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

// Builds the page for protocol commands and turns its parameter bytes into a sent frame. Send has
// the session encode the editor's bytes for the chosen command, then passes the frame on, echoes
// it and counts it. The wizard replaces the editor's bytes with those the session returns, and
// clear resets editor and counter. Enter can trigger the same send action as the button.
ProtocolInputPage::ProtocolInputPage(ProtocolSession &session, SendRoutine &send,
                                     NormalInputPage &normalInput, CounterField &sentPackets,
                                     QAction &sendAction, QAction &clearAction, QAction &actWizageDialog,
                                     MessageSink &sink, QWidget *parent)
    : QWidget(parent)
    , Panel2(named<QWidget>("Panel2"))
    , mpeProtocolInput(named<TMPHexEditorEx>("mpeProtocolInput"))
    , Label4(named<QLabel>("Label4", QStringLiteral("Cmd")))
    , cmbCommand(named<QComboBox>("cmbCommand"))
    , Button1(named<QPushButton>("Button1"))
    , chkClearAfterSend3(named<QCheckBox>("chkClearAfterSend3", QStringLiteral("Clear after send")))
    , chkSendWhenEnterKey3(
          named<QCheckBox>("chkSendWhenEnterKey3", QStringLiteral("Send when [ENTER] press")))
    , btnSendProtocol(named<QPushButton>("btnSendProtocol"))
    , btnClearProtocol(named<QPushButton>("btnClearProtocol"))
    , session_(session)
    , send_(send)
    , normalInput_(normalInput)
    , SentPackets(sentPackets)
    , actSendProtocol(sendAction)
    , actClearProtocolInput(clearAction)
{
    setObjectName(QStringLiteral("tabProtocolInput"));
    mpeProtocolInput->setAccessibleName(QStringLiteral("Protocol Input"));
    mpeProtocolInput->SetReadOnlyView(false);
    mpeProtocolInput->SetInsertMode(true);
    auto *panel = new QVBoxLayout(Panel2);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(mpeProtocolInput);

    cmbCommand->setEditable(false);
    cmbCommand->setAccessibleName(Label4->text());
    Label4->setBuddy(cmbCommand);

    auto *command = new QHBoxLayout;
    command->addWidget(Label4);
    command->addWidget(cmbCommand, 1);

    LayOutInputPage(this, Panel2, {command, Button1, chkClearAfterSend3, chkSendWhenEnterKey3},
                    btnSendProtocol, btnClearProtocol);

    bindButton(btnSendProtocol, &actSendProtocol);
    bindButton(btnClearProtocol, &actClearProtocolInput);
    bindButton(Button1, &actWizageDialog);
    // The actions come from outside; with the page as context, these connections end when it is
    // destroyed.
    connect(&actSendProtocol, &QAction::triggered, this, guarded(sink, [this] { actSendProtocolExecute(); }));
    connect(&actClearProtocolInput, &QAction::triggered, this,
            guarded(sink, [this] { actClearProtocolInputExecute(); }));
    connect(&actWizageDialog, &QAction::triggered, this, guarded(sink, [this] { actWizageDialogExecute(); }));
    // Both editor callbacks hold the sink by reference, so it must outlive them.
    mpeProtocolInput->OnKeyPress = [this, &sink](TMPHexEditorEx *, char &Key) {
        runGuarded(sink, [this, &Key] { mpeProtocolInputKeyPress(Key); });
    };
    mpeProtocolInput->OnPasteRefused = [&sink](TMPHexEditorEx *, const std::string &reason) {
        sink.ShowError(reason);
    };
}

void ProtocolInputPage::actSendProtocolExecute()
{
    // An empty editor is still encoded: the read is skipped and the length passed is 0.
    std::vector<std::uint8_t> params(static_cast<std::size_t>(mpeProtocolInput->ByteCount()));
    if (!params.empty())
        mpeProtocolInput->ReadBytes(params.data(), 0, static_cast<int>(params.size()));
    // currentIndex() counts from 0 and is -1 with nothing chosen, while the library's positions
    // start at 1; the index is passed on unconverted.
    const ProtocolCall call =
        session_.Encode(cmbCommand->currentIndex(), params.data(), static_cast<std::int32_t>(params.size()));
    if (!call.called)
        return;
    // A failed call ends here, before anything is sent, counted or cleared, so the typed
    // parameters stay for another try.
    if (!call.Succeeded())
        return;
    const auto length = static_cast<std::int32_t>(call.bytes.size());
    // Sending comes first: an exception from it skips the echo, the count and the clearing.
    send_.SendBytes(call.bytes.data(), length);
    normalInput_.ClearIfClearAfterSend();
    normalInput_.EchoSent(call.bytes.data(), length);
    SentPackets.Add(1);
    // Clears the editor directly, because the clear action would also set the count just raised
    // back to 0.
    if (chkClearAfterSend3->isChecked())
        mpeProtocolInput->ClearData();
}

void ProtocolInputPage::actWizageDialogExecute()
{
    const ProtocolCall call =
        session_.Wizard(cmbCommand->currentIndex(), static_cast<std::uintptr_t>(window()->winId()));
    if (!call.Succeeded())
        return;
    // Emptying the editor first makes the wizard's bytes replace the input instead of following
    // it; the action also resets SentPackets to 0.
    actClearProtocolInput.trigger();
    mpeProtocolInput->AppendBytes(call.bytes.data(), static_cast<int>(call.bytes.size()));
}

void ProtocolInputPage::actClearProtocolInputExecute()
{
    mpeProtocolInput->ClearData();
    SentPackets.SetValue(0);
}

void ProtocolInputPage::mpeProtocolInputKeyPress(char &Key)
{
    // Going through the action keeps Enter and the button on one handler. Key itself is left
    // unchanged.
    if (Key == '\r' && chkSendWhenEnterKey3->isChecked() && actSendProtocol.isEnabled())
        actSendProtocol.trigger();
}
