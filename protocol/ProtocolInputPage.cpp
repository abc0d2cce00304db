#include "protocol/ProtocolInputPage.h"

#include "common/NamedWidget.h"
#include "input/InputPageLayout.h"
#include "views/TMPHexEditorEx.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ProtocolInputPage::ProtocolInputPage(QWidget *parent)
    : QWidget(parent)
    , Panel2(named<QWidget>("Panel2"))
    , mpeProtocolInput(named<TMPHexEditorEx>("mpeProtocolInput"))
    , Label4(named<QLabel>("Label4", QStringLiteral("Cmd")))
    , cmbCommand(named<QComboBox>("cmbCommand"))
    , Button1(named<QPushButton>("Button1"))
    , chkClearAfterSend3(named<QCheckBox>("chkClearAfterSend3", QStringLiteral("Clear after send")))
    , chkSendWhenEnterKey3(named<QCheckBox>("chkSendWhenEnterKey3", QStringLiteral("Send when [ENTER] press")))
    , btnSendProtocol(named<QPushButton>("btnSendProtocol"))
    , btnClearProtocol(named<QPushButton>("btnClearProtocol"))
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

    LayOutInputPage(this, Panel2, {command, Button1, chkClearAfterSend3, chkSendWhenEnterKey3}, btnSendProtocol,
                    btnClearProtocol);
}
