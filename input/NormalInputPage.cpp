#include "input/NormalInputPage.h"

#include "common/HandlerGuard.h"
#include "common/NamedWidget.h"
#include "input/InputPageLayout.h"
#include "serial/SerialTraffic.h"
#include "views/TMPHexEditorEx.h"

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

#include <vector>

namespace {
constexpr char EnterKey = '\r';
}

NormalInputPage::NormalInputPage(SendRoutine &send, QAction &sendAction, QAction &clearAction, MessageSink &sink,
                                 QWidget *parent)
    : QWidget(parent)
    , mpeNormalInput(named<TMPHexEditorEx>("mpeNormalInput"))
    , opnInputasCharAuto(named<QRadioButton>("opnInputasCharAuto", QStringLiteral("Input as char (Auto)")))
    , opnInputasCharManual(named<QRadioButton>("opnInputasCharManual", QStringLiteral("Input as char (Manual)")))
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
    opnInputasCharAuto->setChecked(true);

    LayOutInputPage(this, mpeNormalInput,
                    {opnInputasCharAuto, opnInputasCharManual, opnInputAsHex, chkClearAfterSend, chkSendWhenEnterKey},
                    btnSend, btnClear);
    Wire();
}

void NormalInputPage::Wire()
{
    connect(&actSendNormal, &QAction::triggered, this, guarded(sink_, [this] { actSendNormalExecute(); }));
    connect(&actClearNormalInput, &QAction::triggered, this,
            guarded(sink_, [this] { actClearNormalInputExecute(); }));
    // Checking a mode from code (the settings do) applies it as a click does.
    for (QRadioButton *mode : {opnInputasCharAuto, opnInputasCharManual, opnInputAsHex}) {
        connect(mode, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                runGuarded(sink_, [this] { opnInputasCharAutoClick(); });
        });
        mode->installEventFilter(this);
    }
    mpeNormalInput->OnKeyPress = [this](TMPHexEditorEx *, char &Key) {
        runGuarded(sink_, [this, &Key] { mpeNormalInputKeyPress(Key); });
    };
    mpeNormalInput->OnChange = [this](TMPHexEditorEx *) { runGuarded(sink_, [this] { mpeNormalInputChange(); }); };
}

bool NormalInputPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent *>(event)->text().isEmpty())
        runGuarded(sink_, [this] { opnInputAsHexKeyPress(); });
    return QWidget::eventFilter(watched, event);
}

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
    if (Key == EnterKey) {
        if (chkSendWhenEnterKey->isChecked() && actSendNormal.isEnabled())
            actSendNormal.trigger();
        return;
    }
    LastTyped.Typed(Key);
}

void NormalInputPage::mpeNormalInputChange()
{
    if (!opnInputasCharAuto->isChecked())
        return;
    const std::uint8_t typed = LastTyped.Value();
    if (typed >= 0x20 && typed <= 0x7F)
        send_.SendByte(typed);
}

void NormalInputPage::actSendNormalExecute()
{
    const int count = mpeNormalInput->ByteCount();
    if (count == 0)
        return;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(count));
    mpeNormalInput->ReadBytes(block.data(), 0, count);
    send_.SendBytes(block.data(), count);
    if (chkClearAfterSend->isChecked())
        mpeNormalInput->ClearData();
}

void NormalInputPage::actClearNormalInputExecute()
{
    LastTyped.Reset();
    mpeNormalInput->ClearData();
}

void NormalInputPage::ClearIfClearAfterSend()
{
    if (chkClearAfterSend->isChecked())
        mpeNormalInput->ClearData();
}

void NormalInputPage::AppendSent(const void *bytes, std::int32_t count)
{
    mpeNormalInput->AppendBytes(bytes, count);
}
