// SPDX-License-Identifier: MIT
#include "app/OXAport_form.h"

#include "app/ErrorBox.h"
#include "app/WindowSettings.h"
#include "common/HandlerGuard.h"
#include "common/widgets/BindButton.h"
#include "input/FileTransferPage.h"
#include "input/NormalInputPage.h"
#include "input/OptionPage.h"
#include "input/SendLock.h"
#include "input/StringInputPage.h"
#include "input/TimedSending.h"
#include "placement/DKWinPos.h"
#include "protocol/OXAport_Library.h"
#include "protocol/ProtocolDecoder.h"
#include "protocol/ProtocolInputPage.h"
#include "protocol/ProtocolPage.h"
#include "protocol/ProtocolSession.h"
#include "serial/widgets/ComPage.h"
#include "serial/ComPort.h"
#include "serial/widgets/NormalViewStrip.h"
#include "views/FileNameChooser.h"
#include "views/FindBar.h"
#include "views/PlotViewPage.h"
#include "views/SaveView.h"
#include "views/StringLineView.h"
#include "views/TMPHexEditorEx.h"
#include "views/ViewPages.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

// Builds the main window around one serial port and runs its start and end sequences. The
// constructor works in a fixed order: actions, pages, layout, styles, connections, geometry and at
// last FormCreate(), with later steps using the pointers that earlier ones set. Received blocks
// reach the views through traffic_, whose followers are registered in wire(), and the input pages
// are given the same object for sending. The action handlers connected here run guarded, with
// their errors going to sink_. At the end the port is closed and the settings are saved while the
// pages still exist; then pages, traffic and port go in that order.
constexpr int DesignLeft = 314;
constexpr int DesignTop = 222;
constexpr int DesignClientWidth = 854;
constexpr int DesignClientHeight = 595;
constexpr int SettingsColumnWidth = 177;
constexpr int InputPagesHeight = 193;

// Drop-down items of a fixed height, drawn as plain text.
class FixedHeightItems : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Keeps the width the base class works out and fixes the height at 16, whatever the font.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 16};
    }
};

// Fields that show or take data: white fixed-pitch text on black.
void styleDataField(QWidget *field, const QFont &font)
{
    field->setFont(font);
    // Works on a copy of the field's palette, so the colour roles not set here stay as they were.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, Qt::white);
    field->setPalette(palette);
}

// The page control is made without a parent; it gets one in arrangePages(), when the layouts are
// set on the central widget.
QTabWidget *pageControl(const char *name)
{
    auto *pages = new QTabWidget;
    pages->setObjectName(QString::fromLatin1(name));
    return pages;
}

} // namespace

// A sink passed in must outlive the window, because the destructor still reports to it. ownSink_
// is declared before sink_, and ownChooser_ before chooser_, so what the second of each pair
// refers to already exists when it is set. Without stores, settingsFile_ stays empty, and loading
// and saving the settings do nothing.
TfrmOXAport::TfrmOXAport(MessageSink *sink, QWidget *parent, const WindowStores *stores)
    : QMainWindow(parent)
    , ComPort1(std::make_unique<TComPort>())
    , Timer1(new QTimer(this))
    , ownSink_(sink ? nullptr : std::make_unique<MessageBoxSink>(this))
    , sink_(sink ? *sink : *ownSink_)
    , ownChooser_(std::make_unique<DialogFileNameChooser>(this))
    , chooser_(ownChooser_.get())
{
    setObjectName(QStringLiteral("frmOXAport"));
    setWindowTitle(QString::fromLatin1(ApplicationTitle));
    ComPort1->setObjectName(QStringLiteral("ComPort1"));
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);

    createActions();
    createPages();
    arrangePages();
    applyTextStyles();
    wire();

    resize(DesignClientWidth, DesignClientHeight);
    move(DesignLeft, DesignTop);
    // Has to be set before FormCreate(), whose loading step reads it.
    if (stores)
        settingsFile_ = stores->Settings;
    DKWinPos1 = std::make_unique<TDKWinPos>(this);
    DKWinPos1->setObjectName(QStringLiteral("DKWinPos1"));
    DKWinPos1->SetActive(stores && stores->Placement);

    FormCreate();
}

// The pages are deleted by hand because the base class would delete them only after the members
// are gone, when the port and the protocol session they refer to no longer exist. For the same
// reason traffic_, which was built on the port, goes before ComPort1.
TfrmOXAport::~TfrmOXAport()
{
    FormDestroy();     // closes the port while the pages that follow its events exist
    DKWinPos1.reset(); // stores the place while the window is whole
    // The pages hold on to the port: they go first.
    delete takeCentralWidget();
    traffic_.reset();
    ComPort1.reset();
}

void TfrmOXAport::createActions()
{
    // Creates an action owned by the window and appends it to ActionList1, so the order of the
    // calls below is the order of that list.
    auto make = [this](const char *name, const char *caption, bool enabled = true) {
        auto *action = new QAction(QString::fromLatin1(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(enabled);
        ActionList1.append(action);
        return action;
    };
    actActive = make("actActive", OpenCaption);
    actUpdate = make("actUpdate", "Update");
    actStartProtocol = make("actStartProtocol", "Start");
    actStopProtocol = make("actStopProtocol", "Stop");
    actConfigProtocol = make("actConfigProtocol", "Config");
    actLoadConfig = make("actLoadConfig", "Load Config");
    actSaveConfig = make("actSaveConfig", "Save Config");
    actClearNormalView = make("actClearNormalView", "Clear");
    actClearStringView = make("actClearStringView", "Clear");
    actSaveAsFile = make("actSaveAsFile", "Save");
    // The one action made disabled: it cannot fire until something enables it.
    actSendNormal = make("actSendNormal", "Send", false);
    actClearNormalInput = make("actClearNormalInput", "Clear");
    actSendString = make("actSendString", "Send");
    actClearStringInput = make("actClearStringInput", "Clear");
    actClearProtocolView = make("actClearProtocolView", "Clear");
    actSendProtocol = make("actSendProtocol", "Send");
    actClearProtocolInput = make("actClearProtocolInput", "Clear");
    actWizageDialog = make("actWizageDialog", "Wizage Dialog");
    actTimeInput = make("actTimeInput", "TimeInput");
}

// The order follows what each page is given: the strip before the traffic, the traffic before the
// input pages, and the protocol session before the two pages that share it. The actions must
// already exist, as the pages take them by reference.
void TfrmOXAport::createPages()
{
    pgcView = pageControl("pgcView");
    tabNormalView = new NormalViewPage;
    tabStringView = new StringViewPage;
    tabProtocolView = new ProtocolViewPage;
    tabPlotView = new PlotViewPage;
    // The strip holds the two byte counters that traffic_ is given, so it has to be made first.
    normalViewStrip = new NormalViewStrip(*ComPort1);
    traffic_ = std::make_unique<SerialTraffic>(*ComPort1, normalViewStrip->ReceivedBytes,
                                               normalViewStrip->SentBytes);
    tabNormalView->SetStrip(normalViewStrip);
    // The order of these tabs matters beyond looks: saving passes the current index along with the
    // Normal, String and Protocol views in this same order, so index 1 has to be the String View.
    pgcView->addTab(tabNormalView, QStringLiteral("Normal View"));
    pgcView->addTab(tabStringView, QStringLiteral("String View"));
    pgcView->addTab(tabProtocolView, QStringLiteral("Protocol View"));
    pgcView->addTab(tabPlotView, QStringLiteral("Plot View"));
    findBar = new FindBar(*pgcView, *tabNormalView->mpeNormal, *tabStringView->edtStringView,
                          *tabProtocolView->mpeProtocol);

    // The Protocol page fills the Protocol Input page's commands: inputs first.
    pgcInput = pageControl("pgcInput");
    // Made before the String and Protocol input pages, which both take a reference to it.
    tabNormalInput = new NormalInputPage(*traffic_, *actSendNormal, *actClearNormalInput, sink_);
    tabStringInput = new StringInputPage(*traffic_, *tabNormalInput, tabStringView->TXLines, *actSendString,
                                         *actClearStringInput, sink_);
    protocolSession_ = std::make_unique<ProtocolSession>(sink_);
    tabProtocolInput =
        new ProtocolInputPage(*protocolSession_, *traffic_, *tabNormalInput, tabProtocolView->SentPackets,
                              *actSendProtocol, *actClearProtocolInput, *actWizageDialog, sink_);
    pgcInput->addTab(tabNormalInput, QStringLiteral("Normal Input"));
    pgcInput->addTab(tabStringInput, QStringLiteral("String Input"));
    // The page receives the chooser in use at this moment, which is why SetFileNameChooser() has
    // to tell it about a later one.
    tabFileTransfer = new FileTransferPage(*ComPort1, *traffic_, *chooser_, sink_);
    pgcInput->addTab(tabProtocolInput, QStringLiteral("Protocol Input"));
    pgcInput->addTab(tabFileTransfer, QStringLiteral("File Transfer"));

    PageControl2 = pageControl("PageControl2");
    tabCOMsetting = new ComPage(*ComPort1, *actActive, *actUpdate, sink_);
    tabProtocolSetting = new ProtocolPage(*protocolSession_, *tabProtocolInput->cmbCommand, *actStartProtocol,
                                          *actStopProtocol, *actConfigProtocol, sink_);
    tabOption = new OptionPage;
    PageControl2->addTab(tabCOMsetting, QStringLiteral("COM"));
    PageControl2->addTab(tabProtocolSetting, QStringLiteral("Protocol"));
    PageControl2->addTab(tabOption, QStringLiteral("Option"));

    for (TMPHexEditorEx *editor : {tabNormalView->mpeNormal, tabProtocolView->mpeProtocol,
                                   tabNormalInput->mpeNormalInput, tabProtocolInput->mpeProtocolInput})
        ApplyWindowEditorSettings(*editor);
    // Only the two views become read-only; the two input editors from the loop above stay
    // editable.
    tabNormalView->mpeNormal->SetReadOnlyView(true);
    tabProtocolView->mpeProtocol->SetReadOnlyView(true);
}

// The views take the room the window gains; the settings column keeps its
// width and the input pages their height.
void TfrmOXAport::arrangePages()
{
    auto *client = new QWidget;
    client->setObjectName(QStringLiteral("client"));
    // The designed width, or what the captions need in the desktop's font.
    int settingsWidth = std::max(SettingsColumnWidth, PageControl2->tabBar()->sizeHint().width() + 6);
    // The widest need wins. If the tab bar fits, a page that needs 190 makes the column 196, while
    // one that needs 150 asks for 156 and leaves it at 177.
    for (int i = 0; i < PageControl2->count(); ++i)
        settingsWidth = std::max(settingsWidth, PageControl2->widget(i)->minimumSizeHint().width() + 6);
    PageControl2->setFixedWidth(settingsWidth);
    pgcInput->setFixedHeight(InputPagesHeight);

    auto *views = new QVBoxLayout;
    views->setSpacing(0);
    // The stretch of 1 here, and on the layouts around it, gives all spare room to the views. The
    // find bar has none, so it takes its height from them while it is shown.
    views->addWidget(pgcView, 1);
    views->addWidget(findBar);
    auto *top = new QHBoxLayout;
    top->setSpacing(4);
    top->addLayout(views, 1);
    top->addWidget(PageControl2);

    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    column->addLayout(top, 1);
    column->addWidget(pgcInput);
    // The window now owns client and, through it, the page controls, until the destructor takes it
    // back.
    setCentralWidget(client);

    pgcView->setCurrentWidget(tabNormalView);
    PageControl2->setCurrentWidget(tabCOMsetting);
    pgcInput->setCurrentWidget(tabNormalInput);
}

void TfrmOXAport::applyTextStyles()
{
    // Fixedsys comes in one size, so memos and one-line fields show the same cell.
    const QFont fixed = FixedsysFont();
    // The list type is spelled out because the fields are of different widget classes, from which
    // no common type could be deduced.
    for (QWidget *field : std::initializer_list<QWidget *>{
             tabStringView->edtStringView, tabStringInput->edtStringInputList, normalViewStrip->edtTX,
             normalViewStrip->edtRX, tabStringView->edtEndOfString, tabStringView->edtTXLine,
             tabStringView->edtRXLine, tabProtocolView->edtTXPack, tabProtocolView->edtRXPack,
             tabStringInput->edtStringInput})
        styleDataField(field, fixed);
    // A combo box does not take ownership of its delegate, so each box is made the parent of its
    // own.
    for (QComboBox *box : {tabProtocolSetting->cmbProtocolLibrary, tabProtocolInput->cmbCommand})
        box->setItemDelegate(new FixedHeightItems(box));
}

// Runs before FormCreate() loads the settings, so a loaded value that toggles a box or changes a
// choice already reaches the handlers connected here.
void TfrmOXAport::wire()
{
    const struct {
        QAbstractButton *button;
        QAction *action;
    } bindings[] = {
        // The pages bind their own buttons to the actions they are given.
        {normalViewStrip->Button2, actClearNormalView},
        {tabOption->btnSaveAsFile, actSaveAsFile},
        {tabProtocolView->btnClearProtocolView, actClearProtocolView},
    };
    for (const auto &binding : bindings)
        bindButton(binding.button, binding.action);

    connect(actLoadConfig, &QAction::triggered, this, guarded(sink_, [this] { actLoadConfigExecute(); }));
    connect(actSaveConfig, &QAction::triggered, this, guarded(sink_, [this] { actSaveConfigExecute(); }));
    connect(actClearNormalView, &QAction::triggered, this,
            guarded(sink_, [this] { actClearNormalViewExecute(); }));
    // The library test is passed as a function, not as a result, because a library can be loaded
    // after the window is wired.
    const TimedSending::Sends timedSends{*actSendNormal, *actSendString, *actSendProtocol,
                                         [] { return OXAport_Library::ProtocolLibraryLoaded(); }};
    new TimedSending(
        *tabOption, *Timer1, *actTimeInput, timedSends,
        {tabNormalInput->mpeNormalInput, tabStringInput->edtStringInput, tabProtocolInput->mpeProtocolInput},
        sink_, this);
    tabStringView->Connect(*actClearStringView, sink_);
    tabPlotView->Connect(*chooser_, sink_);
    connect(tabStringView->chkTime, &QCheckBox::toggled, tabPlotView, &PlotViewPage::SetShowTime);
    connect(actSaveAsFile, &QAction::triggered, this, guarded(sink_, [this] {
                // The plot is written as its own Export writes it.
                if (pgcView->currentWidget() == tabPlotView)
                    return tabPlotView->btnExportPlotClick();
                // The Plot View has returned above, so the index is 0 to 2 here and fits the three
                // views listed. The chooser is read through chooser_ at each save, so one set
                // later is used.
                SaveViewToFile(
                    *chooser_,
                    {*tabNormalView->mpeNormal, *tabStringView->edtStringView, *tabProtocolView->mpeProtocol},
                    pgcView->currentIndex(), tabOption->opnAsHex->isChecked());
            }));

    // The Normal View shows every block; the String View, the decoder and
    // the Plot View follow while their sync boxes are checked.
    traffic_->Follow(*tabNormalView);
    traffic_->Follow(*tabStringView);
    traffic_->Follow(
        *new ProtocolDecoder(*protocolSession_, *tabProtocolView, *actClearProtocolView, sink_, this));
    traffic_->Follow(*tabPlotView);
    // The port reports these errors by a callback and not by an exception, so they go straight to
    // the sink instead of through guarded().
    ComPort1->OnError = [this](const std::string &text) { sink_.ShowError(text); };

    // A transfer has the line: the other ways of sending wait for its end,
    // and a port that closes (the Close button, the window) cancels it
    // first, so the device hears of it.
    transferLock_ = std::make_unique<SendLock>(
        std::vector<QAction *>{actSendNormal, actSendString, actSendProtocol, actTimeInput},
        std::vector<QWidget *>{tabNormalInput, tabStringInput, tabProtocolInput, tabOption->chkEnabledTime});
    connect(tabFileTransfer, &FileTransferPage::TransferStarted, this, [this] { transferLock_->Lock(); });
    connect(tabFileTransfer, &FileTransferPage::TransferEnded, this, [this] { transferLock_->Unlock(); });
    // The handler already stored in OnBeforeClose is moved into the new one before the assignment
    // replaces it, so both run: first the transfer is told, then the earlier handler, if there was
    // one. A plain assignment would drop it, and this has to come after the COM page is created.
    ComPort1->OnBeforeClose = [this, comPageBeforeClose = std::move(ComPort1->OnBeforeClose)] {
        tabFileTransfer->PortClosing();
        if (comPageBeforeClose)
            comPageBeforeClose();
    };
    tabOption->AttachCaptureLog(traffic_->Log(), sink_);
    findBar->AddShortcuts(*this);
    // One encoding for what is typed, sent and shown as text; the choices are in TextEncoding's order.
    connect(tabOption->cmbTextEncoding, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A box with no selection reports -1, which max() turns into 0, the first encoding. The
        // same value goes to all four users, so what is typed, shown and searched for stays in
        // step.
        const auto encoding = static_cast<TextEncoding>(std::max(index, 0));
        tabNormalInput->SetTextEncoding(encoding);
        tabStringInput->SetTextEncoding(encoding);
        tabStringView->SetTextEncoding(encoding);
        findBar->SetTextEncoding(encoding);
    });
}

// The steps build on each other: the counters start at zero, the settings are loaded into the
// controls, and only then does Update run, so that it works on the loaded values.
void TfrmOXAport::FormCreate()
{
    // An error ends the sequence in the error box; the window still opens.
    runGuarded(sink_, [this] {
        normalViewStrip->ReceivedBytes.SetValue(0);
        normalViewStrip->SentBytes.SetValue(0);
        tabProtocolView->ReceivedPackets.SetValue(0);
        tabProtocolView->SentPackets.SetValue(0);
        QGuiApplication::setApplicationDisplayName(windowTitle());
        // Run as trigger() would, but so that a failure skips the steps below
        // without crossing Qt's signal code.
        if (actLoadConfig->isEnabled())
            actLoadConfigExecute();
        actUpdate->trigger();
        configureHexEditors();
        // Left until the editors have their final configuration.
        tabNormalInput->mpeNormalInput->SettleCaret();
    });
}

// Goes over the same four editors as createPages(), this time after the settings are loaded, so an
// editor added to one list belongs in the other too.
void TfrmOXAport::configureHexEditors()
{
    for (TMPHexEditorEx *editor : {tabNormalView->mpeNormal, tabProtocolView->mpeProtocol,
                                   tabNormalInput->mpeNormalInput, tabProtocolInput->mpeProtocolInput})
        ApplyStartupEditorConfiguration(*editor);
}

// Called from the destructor, where an exception that got out would end the program, hence the
// guard. Closing comes first and runs OnBeforeClose, which lets a running transfer cancel while
// its page exists.
void TfrmOXAport::FormDestroy()
{
    runGuarded(sink_, [this] {
        if (ComPort1->Connected())
            ComPort1->Close();
        if (actSaveConfig->isEnabled())
            actSaveConfigExecute();
    });
}

// Stores a pointer only, so the chooser must live as long as the window uses it. The File Transfer
// and Plot View pages were given the earlier chooser and have to be told; the window's own Save
// reads chooser_ each time.
void TfrmOXAport::SetFileNameChooser(FileNameChooser &chooser)
{
    chooser_ = &chooser;
    tabFileTransfer->SetFileNameChooser(chooser);
    tabPlotView->SetFileNameChooser(chooser);
}

// An empty notice means there is nothing to tell the user. An exception is not caught here: it
// goes to the caller's guard, which in FormCreate() ends the start sequence.
void TfrmOXAport::actLoadConfigExecute()
{
    if (!settingsFile_)
        return;
    const std::string notice = LoadSettingsFile(*settingsFile_, WindowSettingsControls(*this));
    if (!notice.empty())
        sink_.ShowMessage(notice);
}

// Does nothing without a settings file, as in loading. It reads the controls as they stand, so on
// closing the pages must still exist.
void TfrmOXAport::actSaveConfigExecute()
{
    if (!settingsFile_)
        return;
    const std::string notice = SaveSettingsFile(*settingsFile_, WindowSettingsControls(*this));
    if (!notice.empty())
        sink_.ShowMessage(notice);
}

// Clears the bytes shown and both counters together. They are the counters traffic_ was given, so
// counting goes on from 0.
void TfrmOXAport::actClearNormalViewExecute()
{
    tabNormalView->mpeNormal->ClearData();
    normalViewStrip->ReceivedBytes.SetValue(0);
    normalViewStrip->SentBytes.SetValue(0);
}
