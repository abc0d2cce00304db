#include "protocol/ProtocolPage.h"

#include "common/NamedWidget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ProtocolPage::ProtocolPage(QWidget *parent)
    : QWidget(parent)
    , Label5(named<QLabel>("Label5", QStringLiteral("Protocol Library")))
    , cmbProtocolLibrary(named<QComboBox>("cmbProtocolLibrary"))
    , btnStartProtocol(named<QPushButton>("btnStartProtocol"))
    , btnStopProtocol(named<QPushButton>("btnStopProtocol"))
    , btnConfigProtocol(named<QPushButton>("btnConfigProtocol"))
    , Label16(named<QLabel>("Label16", QStringLiteral("Protocol Infomation")))
    , edtProtocolInfo(named<QPlainTextEdit>("edtProtocolInfo"))
{
    setObjectName(QStringLiteral("tabProtocolSetting"));

    cmbProtocolLibrary->setEditable(false);
    cmbProtocolLibrary->setAccessibleName(Label5->text());
    Label5->setBuddy(cmbProtocolLibrary);

    edtProtocolInfo->setReadOnly(true);
    edtProtocolInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    edtProtocolInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edtProtocolInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edtProtocolInfo->setAccessibleName(Label16->text());
    Label16->setBuddy(edtProtocolInfo);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    buttons->addWidget(btnStartProtocol);
    buttons->addWidget(btnStopProtocol);
    buttons->addWidget(btnConfigProtocol);
    for (QPushButton *button : {btnStartProtocol, btnStopProtocol, btnConfigProtocol})
        button->setMinimumWidth(0);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    column->addWidget(Label5);
    column->addWidget(cmbProtocolLibrary);
    column->addLayout(buttons);
    column->addWidget(Label16);
    column->addWidget(edtProtocolInfo, 1);
}
