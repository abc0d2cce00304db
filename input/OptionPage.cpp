#include "input/OptionPage.h"

#include "common/NamedWidget.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

OptionPage::OptionPage(QWidget *parent)
    : QWidget(parent)
    , chkEnabledTime(named<QCheckBox>("chkEnabledTime", QStringLiteral("Enable time")))
    , edtTime(named<QLineEdit>("edtTime", QStringLiteral("100")))
    , Label25(named<QLabel>("Label25", QStringLiteral("ms")))
    , Panel5(named<QWidget>("Panel5"))
    , opnNormalInput(named<QRadioButton>("opnNormalInput", QStringLiteral("Normal Input")))
    , opnStringInput(named<QRadioButton>("opnStringInput", QStringLiteral("String Input")))
    , opnProtocolInput(named<QRadioButton>("opnProtocolInput", QStringLiteral("Protocol Input")))
    , chkAutoStartProtocol(named<QCheckBox>("chkAutoStartProtocol", QStringLiteral("Auto start protocol library")))
    , Bevel1(named<QFrame>("Bevel1"))
    , opnAsChar(named<QRadioButton>("opnAsChar", QStringLiteral("Save view as char to file")))
    , opnAsHex(named<QRadioButton>("opnAsHex", QStringLiteral("Save view as HEX to file")))
    , btnSaveAsFile(named<QPushButton>("btnSaveAsFile"))
{
    setObjectName(QStringLiteral("tabOption"));

    edtTime->setAccessibleName(Label25->text());
    Label25->setBuddy(edtTime);
    opnNormalInput->setChecked(true);
    opnAsChar->setChecked(true);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);

    auto *time = new QHBoxLayout;
    time->addWidget(chkEnabledTime);
    time->addWidget(edtTime, 1);
    time->addWidget(Label25);

    // Radio buttons are exclusive per parent: the timed source and the save
    // form are two separate choices.
    auto *sources = new QVBoxLayout(Panel5);
    sources->setContentsMargins(16, 0, 0, 0);
    sources->setSpacing(2);
    sources->addWidget(opnNormalInput);
    sources->addWidget(opnStringInput);
    sources->addWidget(opnProtocolInput);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    column->addLayout(time);
    column->addWidget(Panel5);
    column->addWidget(chkAutoStartProtocol);
    column->addWidget(Bevel1);
    column->addWidget(opnAsChar);
    column->addWidget(opnAsHex);
    column->addWidget(btnSaveAsFile);
    column->addStretch(1);
}
