// SPDX-License-Identifier: MIT
#include "protocol/ProtocolPage.h"

#include "common/widgets/BindButton.h"
#include "common/HandlerGuard.h"
#include "common/widgets/NamedWidget.h"
#include "protocol/ProtocolSession.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The page holds session and cmbCommand by reference and uses them in its handlers, so both must
// outlive it. The command box sits on another page; this one only fills and empties it.
ProtocolPage::ProtocolPage(ProtocolSession &session, QComboBox &cmbCommand, QAction &actStartProtocol,
                           QAction &actStopProtocol, QAction &actConfigProtocol, MessageSink &sink,
                           QWidget *parent)
    : QWidget(parent)
    , Label5(named<QLabel>("Label5", QStringLiteral("Protocol Library")))
    , cmbProtocolLibrary(named<QComboBox>("cmbProtocolLibrary"))
    , btnStartProtocol(named<QPushButton>("btnStartProtocol"))
    , btnStopProtocol(named<QPushButton>("btnStopProtocol"))
    , btnConfigProtocol(named<QPushButton>("btnConfigProtocol"))
    , Label16(named<QLabel>("Label16", QStringLiteral("Protocol Infomation")))
    , edtProtocolInfo(named<QPlainTextEdit>("edtProtocolInfo"))
    , session_(session)
    , cmbCommand_(cmbCommand)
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
    // The style wants 80 pixels for a button with a caption; these share the
    // column's designed width instead (0 would leave the style's minimum).
    for (QPushButton *button : {btnStartProtocol, btnStopProtocol, btnConfigProtocol})
        button->setMinimumWidth(1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    column->addWidget(Label5);
    column->addWidget(cmbProtocolLibrary);
    column->addLayout(buttons);
    column->addWidget(Label16);
    // The stretch of 1 gives the information box the column's spare height, while the other rows
    // keep their own.
    column->addWidget(edtProtocolInfo, 1);

    bindButton(btnStartProtocol, &actStartProtocol);
    bindButton(btnStopProtocol, &actStopProtocol);
    bindButton(btnConfigProtocol, &actConfigProtocol);
    // Naming the page as the context object lets Qt drop the connection when the page is
    // destroyed, so an action that outlives it cannot run a lambda holding a dead pointer.
    connect(&actStartProtocol, &QAction::triggered, this,
            guarded(sink, [this] { actStartProtocolExecute(); }));
    connect(&actStopProtocol, &QAction::triggered, this, guarded(sink, [this] { actStopProtocolExecute(); }));
    connect(&actConfigProtocol, &QAction::triggered, this,
            guarded(sink, [this] { actConfigProtocolExecute(); }));
}

void ProtocolPage::actStartProtocolExecute()
{
    // currentIndex() is -1 when nothing is chosen. An empty box ends the start silently; otherwise
    // the first item is selected, so the box shows which library was used.
    if (cmbProtocolLibrary->currentIndex() < 0) {
        if (cmbProtocolLibrary->count() == 0)
            return;
        cmbProtocolLibrary->setCurrentIndex(0);
    }
    // value() yields an empty path when LibraryPaths is shorter than the box, where indexing with
    // [] would be out of range.
    const QString path = LibraryPaths.value(cmbProtocolLibrary->currentIndex());
    // The path counts only when no library is loaded. With one loaded, choosing another item and
    // starting again lists the loaded one; Stop has to come first.
    const ProtocolListing listing = session_.Start(path);
    if (!listing.started) {
        edtProtocolInfo->setPlainText(listing.loadError);
        return;
    }
    // A second Start lists the same library again: it replaces, never adds.
    edtProtocolInfo->setPlainText(listing.info.join(QLatin1Char('\n')));
    // The items keep the order of listing.commands, so a position in the box is the 0-based
    // command number that Encode and Wizard take. Sorting or filtering the box would select the
    // wrong command. With no commands the index is -1, which the session answers with a request to
    // choose one.
    cmbCommand_.clear();
    cmbCommand_.addItems(listing.commands);
    cmbCommand_.setCurrentIndex(listing.commands.isEmpty() ? -1 : 0);
}

void ProtocolPage::actStopProtocolExecute()
{
    // When the release fails the library still counts as loaded: its lists stay.
    if (!session_.Stop())
        return;
    edtProtocolInfo->clear();
    cmbCommand_.clear();
}

void ProtocolPage::actConfigProtocolExecute()
{
    session_.Config();
}
