// SPDX-License-Identifier: MIT
#include "input/NormalInputPage.h"

#include "common/widgets/BindButton.h"
#include "common/HandlerGuard.h"
#include "common/widgets/NamedWidget.h"
#include "input/InputPageLayout.h"
#include "serial/SendRoutine.h"
#include "views/TMPHexEditorEx.h"

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <vector>

namespace {
// Enter is recognised as a carriage return; a line feed would be remembered like an ordinary typed
// character.
constexpr char EnterKey = '\r';
}

// The two actions belong to the caller and are held by reference, as are the send routine and the
// sink, so all four must outlive the page's use of them.
NormalInputPage::NormalInputPage(SendRoutine &send, QAction &sendAction, QAction &clearAction,
                                 MessageSink &sink, QWidget *parent)
    : QWidget(parent)
    , mpeNormalInput(named<TMPHexEditorEx>("mpeNormalInput"))
    , opnInputasCharAuto(named<QRadioButton>("opnInputasCharAuto", QStringLiteral("Input as char (Auto)")))
    , opnInputasCharManual(
          named<QRadioButton>("opnInputasCharManual", QStringLiteral("Input as char (Manual)")))
    , opnInputAsHex(named<QRadioButton>("opnInputAsHex", QStringLiteral("Input as HEX (Manual)")))
    , chkClearAfterSend(named<QCheckBox>("chkClearAfterSend", QStringLiteral("Clear after send")))
    , chkSendWhenEnterKey(named<QCheckBox>("chkSendWhenEnterKey", QStringLiteral("Send when [ENTER] press")))
    , btnSend(named<QPushButton>("btnSend"))
    , btnClear(named<QPushButton>("btnClear"))
    , send_(send)
    , actSendNormal(sendAction)
    , actClearNormalInput(clearAction)
    , sink_(sink)
{
    setObjectName(QStringLiteral("tabNormalInput"));
    mpeNormalInput->setAccessibleName(QStringLiteral("Normal Input"));
    mpeNormalInput->SetReadOnlyView(false);
    mpeNormalInput->SetInsertMode(true);
    mpeNormalInput->SetLockCursorAtField(lcCharField);
    mpeNormalInput->SetLockCursorInAppendMode(true);
    // Checked before wire() connects the toggled handlers, so opnInputasCharAutoClick does not run
    // for it; the calls above give the editor that mode's cursor settings directly.
    opnInputasCharAuto->setChecked(true);

    LayOutInputPage(
        this, mpeNormalInput,
        {opnInputasCharAuto, opnInputasCharManual, opnInputAsHex, chkClearAfterSend, chkSendWhenEnterKey},
        btnSend, btnClear);
    wire();
}

void NormalInputPage::wire()
{
    bindButton(btnSend, &actSendNormal);
    bindButton(btnClear, &actClearNormalInput);
    connect(&actSendNormal, &QAction::triggered, this, guarded(sink_, [this] { actSendNormalExecute(); }));
    connect(&actClearNormalInput, &QAction::triggered, this,
            guarded(sink_, [this] { actClearNormalInputExecute(); }));
    // Checking a mode from code (the settings do) applies it as a click does.
    for (QRadioButton *mode : {opnInputasCharAuto, opnInputasCharManual, opnInputAsHex}) {
        // A change of mode toggles two buttons, one off and one on. Only the one going on applies
        // its mode, so the work is done once.
        connect(mode, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                runGuarded(sink_, [this] { opnInputasCharAutoClick(); });
        });
        mode->installEventFilter(this);
    }
    // The handlers run through runGuarded with the page's sink. The key handler stores the
    // character first, and the change handler later takes and sends it.
    mpeNormalInput->OnKeyPress = [this](TMPHexEditorEx *, char &Key) {
        runGuarded(sink_, [this, &Key] { mpeNormalInputKeyPress(Key); });
    };
    mpeNormalInput->OnChange = [this](TMPHexEditorEx *) {
        runGuarded(sink_, [this] { mpeNormalInputChange(); });
    };
    mpeNormalInput->OnPaste = [this](TMPHexEditorEx *, std::string &bytes) { mpeNormalInputPaste(bytes); };
    mpeNormalInput->OnPasteRefused = [this](TMPHexEditorEx *, const std::string &reason) {
        sink_.ShowError(reason);
    };
}

// Sees keys pressed on the three mode buttons before they do. Keys without text, such as the
// arrows, are skipped; Space has text and reapplies the checked mode. The event is passed on, so
// the button still reacts to it.
bool NormalInputPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent *>(event)->text().isEmpty())
        runGuarded(sink_, [this] { opnInputAsHexKeyPress(); });
    return QWidget::eventFilter(watched, event);
}

// Brings the editor and the Send action in line with the checked button; repeating it for the same
// mode is expected. In the automatic mode Send is disabled because characters go out as they are
// typed, which also stops Enter from sending.
void NormalInputPage::opnInputasCharAutoClick()
{
    if (opnInputasCharAuto->isChecked()) {
        mpeNormalInput->SetLockCursorAtField(lcCharField);
        mpeNormalInput->MoveCaretToField(true);
        mpeNormalInput->SetLockCursorInAppendMode(true);
        actSendNormal.setEnabled(false);
    }
    if (opnInputasCharManual->isChecked()) {
        mpeNormalInput->SetLockCursorAtField(lcCharField);
        mpeNormalInput->SetLockCursorInAppendMode(false);
        mpeNormalInput->MoveCaretToField(true);
        actSendNormal.setEnabled(true);
    }
    if (opnInputAsHex->isChecked()) {
        mpeNormalInput->SetLockCursorAtField(lcHexField);
        mpeNormalInput->SetLockCursorInAppendMode(false);
        mpeNormalInput->MoveCaretToField(false);
        actSendNormal.setEnabled(true);
    }
}

void NormalInputPage::opnInputAsHexKeyPress()
{
    opnInputasCharAutoClick();
}

void NormalInputPage::mpeNormalInputKeyPress(char &Key)
{
    // Enter is handled before the character is stored, so it never waits in typed_ to be sent by a
    // later change.
    if (Key == EnterKey) {
        if (chkSendWhenEnterKey->isChecked() && actSendNormal.isEnabled())
            actSendNormal.trigger();
        return;
    }
    typed_.Typed(Key);
}

// Sends what the last key or paste left waiting. Typing A stores 0x41 and the change sends that
// one byte; an undo afterwards finds nothing waiting and sends nothing.
void NormalInputPage::mpeNormalInputChange()
{
    // Taken in every mode: a character typed in a manual mode must not go out
    // with a later change in the automatic one.
    const std::string typed = typed_.Take();
    if (!opnInputasCharAuto->isChecked())
        return;
    std::string sendable;
    for (const char character : typed) {
        // The cast matters where char is signed: 0xC3 would be negative and fail both tests. Codes
        // 0x20 to 0x7F pass in every encoding, higher ones only in UTF-8, so a pasted C3 A9 goes
        // out there as two bytes and is dropped elsewhere.
        const auto code = static_cast<std::uint8_t>(character);
        if ((code >= 0x20 && code <= 0x7F) || (code >= 0x80 && encoding_ == TextEncoding::Utf8))
            sendable.push_back(character);
    }
    if (sendable.size() == 1)
        send_.SendByte(static_cast<std::uint8_t>(sendable[0]));
    else if (!sendable.empty()) // a paste: one write, in the order typed
        send_.SendBytes(sendable.data(), static_cast<std::int32_t>(sendable.size()));
}

// Runs before the change the paste raises and may edit the bytes in place. In the manual modes
// they stay as they are, and any waiting character is dropped.
void NormalInputPage::mpeNormalInputPaste(std::string &bytes)
{
    if (!opnInputasCharAuto->isChecked()) {
        typed_.Reset();
        return;
    }
    // As if each character were typed: control characters are neither added
    // nor sent, the rest added and sent by the change the paste raises.
    std::erase_if(bytes, [](char character) { return static_cast<std::uint8_t>(character) < 0x20; });
    // Stored after the filtering, so the editor and the line get the same characters: "a", CR, LF,
    // "b" becomes "ab" in both. Pasted takes a copy, leaving the bytes for the editor.
    typed_.Pasted(bytes);
}

void NormalInputPage::actSendNormalExecute()
{
    const int count = mpeNormalInput->ByteCount();
    if (count == 0)
        return;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(count));
    mpeNormalInput->ReadBytes(block.data(), 0, count);
    // Sent from a copy of the whole content, and before any clearing: if SendBytes throws, the
    // editor keeps its bytes.
    send_.SendBytes(block.data(), count);
    if (chkClearAfterSend->isChecked())
        mpeNormalInput->ClearData();
}

void NormalInputPage::SetTextEncoding(TextEncoding encoding)
{
    // Kept here as well as in the editor, because the change handler needs it to decide whether
    // bytes from 0x80 up may be sent.
    encoding_ = encoding;
    mpeNormalInput->SetTextEncoding(encoding);
}

void NormalInputPage::actClearNormalInputExecute()
{
    // Forgotten first, so that a change raised by the clearing finds no character to send.
    forgetTypedChar();
    mpeNormalInput->ClearData();
}

void NormalInputPage::ClearIfClearAfterSend()
{
    forgetTypedChar();
    if (chkClearAfterSend->isChecked())
        mpeNormalInput->ClearData();
}

// Shows bytes that another sender has already sent. Dropping the waiting character before the
// append keeps the resulting change from sending anything in the automatic mode.
void NormalInputPage::EchoSent(const void *bytes, std::int32_t count)
{
    forgetTypedChar();
    mpeNormalInput->AppendBytes(bytes, count);
}
