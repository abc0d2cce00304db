/*
 * Builds two input pages as bare widget trees: each constructor creates its controls, gives them
 * their starting state and passes the editor to editorWithOptions, which lays out the page and
 * returns the still empty options column. The constructor then fills that column from top to
 * bottom, so the order of the calls is the order on screen, and a stretch before the button row
 * keeps the buttons at the foot. No signals are connected here; the public pointers are the way to
 * the controls.
 */
#include "input/InputPages.h"

#include "common/NamedWidget.h"
#include "views/TMPHexEditorEx.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The row is returned without a parent. The caller's addLayout takes ownership of it and gives
// both buttons their parent widget.
QHBoxLayout *buttonRow(QPushButton *send, QPushButton *clear)
{
    auto *row = new QHBoxLayout;
    row->addWidget(send);
    row->addWidget(clear);
    return row;
}

// The editor (or its panel) at the left, stretching; the options column at the right.
QVBoxLayout *editorWithOptions(QWidget *page, QWidget *editor)
{
    auto *options = new QWidget;
    // The designed width, or what the captions need in the desktop's font.
    options->setMinimumWidth(InputOptionsWidth);
    // Fixed holds the panel to its size hint, with the minimum as the floor: captions needing 190
    // pixels get 190, captions needing 120 still get 160.
    options->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(options);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);

    // Constructing the row with the page installs it as the page's layout, so this can be done
    // only once for each page.
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(editor, 1);
    row->addWidget(options);
    return column;
}
}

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
    // These two cursor settings belong to the automatic character mode and must agree with the
    // radio button checked below.
    mpeNormalInput->SetLockCursorAtField(lcCharField);
    mpeNormalInput->SetLockCursorInAppendMode(true);
    opnInputasCharAuto->setChecked(true);

    QVBoxLayout *column = editorWithOptions(this, mpeNormalInput);
    column->addWidget(opnInputasCharAuto);
    column->addWidget(opnInputasCharManual);
    column->addWidget(opnInputAsHex);
    column->addWidget(chkClearAfterSend);
    column->addWidget(chkSendWhenEnterKey);
    column->addStretch(1);
    column->addLayout(buttonRow(btnSend, btnClear));
}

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
    // Here the editor sits inside Panel2, and it is the panel that goes into the page's row. With
    // no margins the editor fills it to the edge.
    auto *panel = new QVBoxLayout(Panel2);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(mpeProtocolInput);

    cmbCommand->setEditable(false);
    cmbCommand->setAccessibleName(Label4->text());
    // A buddy lets the label's mnemonic, if its text has one, move the focus to the combo box.
    Label4->setBuddy(cmbCommand);

    auto *command = new QHBoxLayout;
    command->addWidget(Label4);
    command->addWidget(cmbCommand, 1);

    QVBoxLayout *column = editorWithOptions(this, Panel2);
    column->addLayout(command);
    column->addWidget(Button1);
    column->addWidget(chkClearAfterSend3);
    column->addWidget(chkSendWhenEnterKey3);
    column->addStretch(1);
    column->addLayout(buttonRow(btnSendProtocol, btnClearProtocol));
}
