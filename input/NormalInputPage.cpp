#include "input/NormalInputPage.h"

#include "common/NamedWidget.h"
#include "input/InputPageLayout.h"
#include "views/TMPHexEditorEx.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

NormalInputPage::NormalInputPage(QWidget *parent)
    : QWidget(parent)
    , mpeNormalInput(named<TMPHexEditorEx>("mpeNormalInput"))
    , opnInputasCharAuto(named<QRadioButton>("opnInputasCharAuto", QStringLiteral("Input as char (Auto)")))
    , opnInputasCharManual(named<QRadioButton>("opnInputasCharManual", QStringLiteral("Input as char (Manual)")))
    , opnInputAsHex(named<QRadioButton>("opnInputAsHex", QStringLiteral("Input as HEX (Manual)")))
    , chkClearAfterSend(named<QCheckBox>("chkClearAfterSend", QStringLiteral("Clear after send")))
    , chkSendWhenEnterKey(named<QCheckBox>("chkSendWhenEnterKey", QStringLiteral("Send when [ENTER] press")))
    , btnSend(named<QPushButton>("btnSend"))
    , btnClear(named<QPushButton>("btnClear"))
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
}
