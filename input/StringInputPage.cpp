#include "input/StringInputPage.h"

#include "common/NamedWidget.h"
#include "input/InputPageLayout.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

namespace {
// Typed letters become upper case, as the hex fields expect.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};
}

StringInputPage::StringInputPage(QWidget *parent)
    : QWidget(parent)
    , Panel1(named<QWidget>("Panel1"))
    , edtStringInputList(named<QPlainTextEdit>("edtStringInputList"))
    , Input(named<QLabel>("Input", QStringLiteral("Input")))
    , edtStringInput(named<QLineEdit>("edtStringInput"))
    , chkPrefixChar(named<QCheckBox>("chkPrefixChar", QStringLiteral("Prefix Char")))
    , edtPrefixChar(named<QLineEdit>("edtPrefixChar", QStringLiteral("1B")))
    , chkSuffixChar(named<QCheckBox>("chkSuffixChar", QStringLiteral("Suffix Char")))
    , edtSuffixChar(named<QLineEdit>("edtSuffixChar", QStringLiteral("0A")))
    , Label2(named<QLabel>("Label2", QStringLiteral("*Prefix and Suffix is HEX format")))
    , chkClearAfterSend2(named<QCheckBox>("chkClearAfterSend2", QStringLiteral("Clear after send")))
    , chkSendWhenEnterKey2(named<QCheckBox>("chkSendWhenEnterKey2", QStringLiteral("Send when [ENTER] press")))
    , btnSendString(named<QPushButton>("btnSendString"))
    , btnClearString(named<QPushButton>("btnClearString"))
{
    setObjectName(QStringLiteral("tabStringInput"));

    edtStringInputList->setReadOnly(true);
    edtStringInputList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edtStringInputList->setAccessibleName(QStringLiteral("String Input"));
    edtStringInput->setAccessibleName(Input->text());
    Input->setBuddy(edtStringInput);

    for (QLineEdit *hex : {edtPrefixChar, edtSuffixChar})
        hex->setValidator(new UpperCaseValidator(hex));
    edtPrefixChar->setAccessibleName(chkPrefixChar->text());
    edtSuffixChar->setAccessibleName(chkSuffixChar->text());

    QPalette warning = Label2->palette();
    warning.setColor(QPalette::WindowText, Qt::red);
    Label2->setPalette(warning);
    Label2->setWordWrap(true);

    auto *inputLine = new QHBoxLayout;
    inputLine->addWidget(Input);
    inputLine->addWidget(edtStringInput, 1);
    auto *panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(2);
    panel->addWidget(edtStringInputList, 1);
    panel->addLayout(inputLine);

    auto *affixes = new QGridLayout;
    affixes->setContentsMargins(0, 0, 0, 0);
    affixes->addWidget(chkPrefixChar, 0, 0);
    affixes->addWidget(edtPrefixChar, 0, 1);
    affixes->addWidget(chkSuffixChar, 1, 0);
    affixes->addWidget(edtSuffixChar, 1, 1);
    LayOutInputPage(this, Panel1, {affixes, Label2, chkClearAfterSend2, chkSendWhenEnterKey2}, btnSendString,
                    btnClearString);
}
