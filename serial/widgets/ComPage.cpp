// SPDX-License-Identifier: MIT
#include "serial/widgets/ComPage.h"

#include "serial/widgets/ComComboBox.h"
#include "serial/ComPort.h"
#include "serial/ComReconnect.h"
#include "common/widgets/BindButton.h"
#include "common/HandlerGuard.h"
#include "common/MessageSink.h"
#include "common/widgets/NamedWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {
// Builds the port settings page and turns its buttons, boxes and keys into calls on the port. The
// constructor makes and lays out the widgets, links the boxes to the port and calls wire() last,
// when everything the handlers touch exists. Open first runs Update, so the boxes' choices reach
// the port before it opens. Port events come back through the On... handlers and the signals, and
// set the button caption, the line buttons and the notes under the port box. Whether the page is
// waiting for a lost device is kept in the ComReconnect object, which most of these paths ask
// first.
QFrame *separator(const char *name)
{
    auto *line = named<QFrame>(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A borderless panel with a caption and an "Open"/"Close" pair of radio
// buttons, exclusive within the panel.
QWidget *linePanel(const char *name, QLabel *caption, QRadioButton *open, QRadioButton *close)
{
    // The layout makes the two radio buttons children of this panel. Radio buttons exclude each
    // other among siblings, so the DTR pair and the RTS pair stay independent.
    auto *panel = named<QWidget>(name);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(caption);
    row->addWidget(open);
    row->addWidget(close);
    row->addStretch(1);
    caption->setMinimumWidth(28);
    // Checked before wire() connects the toggled signals, so this first choice sends nothing to
    // the port.
    close->setChecked(true);
    open->setEnabled(false);
    close->setEnabled(false);
    return panel;
}

// "waiting for <device>" in the room there is: a long by-id name loses its
// beginning, so the distinctive end stays in sight. text() stays whole.
class WaitingLabel : public QLabel {
public:
    // The ignored width and the zero minimum below keep a long device name from widening the page;
    // the label takes whatever width the column has.
    WaitingLabel() { setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed); }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QString prefix = QString::fromLatin1(WaitingForText);
        // Relies on showWaiting() having put WaitingForText in front of the name. When the text is
        // empty the label is hidden, so the bare prefix is not painted.
        const QString device = text().mid(prefix.size());
        const QRect room = contentsRect();
        const int deviceRoom = room.width() - fontMetrics().horizontalAdvance(prefix);
        QPainter painter(this);
        // The prefix is never shortened. With 200 pixels of room and a prefix of 70, the name gets
        // 130; with 50 the difference is -20, which is raised to 0 before eliding.
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                         prefix + fontMetrics().elidedText(device, Qt::ElideLeft, std::max(deviceRoom, 0)));
    }
};
} // namespace

ComPage::ComPage(TComPort &port, QAction &active, QAction &update, MessageSink &sink, QWidget *parent)
    : QWidget(parent)
    , Label10(named<QLabel>("Label10", QStringLiteral("Port")))
    , cmbPort(named<TComComboBox>("cmbPort"))
    , lblWaiting(named<WaitingLabel>("lblWaiting"))
    , lblNotPresent(named<QLabel>("lblNotPresent", QString::fromLatin1(NotPresentText)))
    , lblNetNote(named<QLabel>("lblNetNote"))
    , Label11(named<QLabel>("Label11", QStringLiteral("BaudRate")))
    , cmbRate(named<TComComboBox>("cmbRate"))
    , Label12(named<QLabel>("Label12", QStringLiteral("DataBits")))
    , cmbData(named<TComComboBox>("cmbData"))
    , Label13(named<QLabel>("Label13", QStringLiteral("FlowControl")))
    , cmbFlow(named<TComComboBox>("cmbFlow"))
    , Label14(named<QLabel>("Label14", QStringLiteral("Parity")))
    , cmbParity(named<TComComboBox>("cmbParity"))
    , Label15(named<QLabel>("Label15", QStringLiteral("StopBits")))
    , cmbStop(named<TComComboBox>("cmbStop"))
    , Bevel2(separator("Bevel2"))
    , Panel3(nullptr)
    , Label9(named<QLabel>("Label9", QStringLiteral("DTR")))
    , opnOpenDTR(named<QRadioButton>("opnOpenDTR", QString::fromLatin1(OpenCaption)))
    , opnCloseDTR(named<QRadioButton>("opnCloseDTR", QString::fromLatin1(CloseCaption)))
    , Panel4(nullptr)
    , Label24(named<QLabel>("Label24", QStringLiteral("RTS")))
    , opnOpenRTS(named<QRadioButton>("opnOpenRTS", QString::fromLatin1(OpenCaption)))
    , opnCloseRTS(named<QRadioButton>("opnCloseRTS", QString::fromLatin1(CloseCaption)))
    , chkReconnect(named<QCheckBox>("chkReconnect", QStringLiteral("Reconnect")))
    , Bevel3(separator("Bevel3"))
    , btnActive(named<QPushButton>("btnActive"))
    , btnUpdate(named<QPushButton>("btnUpdate"))
    , ComPort1(port)
    , actActive(active)
    , actUpdate(update)
    , sink_(sink)
    , reconnect_(new ComReconnect(port, this))
{
    setObjectName(QStringLiteral("tabCOMsetting"));
    // The panels are built here and not in the initializer list because members are initialized in
    // the order of their declaration, and each panel is declared before the label and buttons it
    // takes in.
    Panel3 = linePanel("Panel3", Label9, opnOpenDTR, opnCloseDTR);
    Panel4 = linePanel("Panel4", Label24, opnOpenRTS, opnCloseRTS);

    auto *boxes = new QGridLayout;
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->setVerticalSpacing(4);
    const struct {
        QLabel *label;
        TComComboBox *box;
        TComProperty property;
    } rows[] = {
        {Label10, cmbPort, TComProperty::cpPort},     {Label11, cmbRate, TComProperty::cpBaudRate},
        {Label12, cmbData, TComProperty::cpDataBits}, {Label13, cmbFlow, TComProperty::cpFlowControl},
        {Label14, cmbParity, TComProperty::cpParity}, {Label15, cmbStop, TComProperty::cpStopBits},
    };
    int row = 0;
    for (const auto &setting : rows) {
        // The property comes before the port, so the items are already filled when linking chooses
        // the port's current value among them.
        setting.box->SetComProperty(setting.property);
        setting.box->SetComPort(&ComPort1);
        setting.box->setAccessibleName(setting.label->text());
        setting.box->setMinimumContentsLength(6);
        setting.box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        setting.label->setBuddy(setting.box);
        boxes->addWidget(setting.label, row, 0);
        boxes->addWidget(setting.box, row, 1);
        ++row;
        // Three rows under the port box are reserved for its notes: the port is in row 0, the
        // notes in 1 to 3, and the baud rate follows in row 4. Hidden notes take up no height of
        // their own.
        if (setting.box == cmbPort) {
            boxes->addWidget(lblWaiting, row++, 0, 1, 2);
            boxes->addWidget(lblNotPresent, row++, 1);
            boxes->addWidget(lblNetNote, row++, 0, 1, 2);
        }
    }
    lblWaiting->hide();
    lblNotPresent->hide();
    lblNetNote->hide();
    lblNetNote->setWordWrap(true);
    boxes->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnActive);
    buttons->addStretch(1);
    buttons->addWidget(btnUpdate);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 6, 4, 4);
    column->setSpacing(4);
    column->addLayout(boxes);
    column->addWidget(Bevel2);
    column->addWidget(Panel3);
    column->addWidget(Panel4);
    column->addWidget(chkReconnect);
    column->addWidget(Bevel3);
    column->addStretch(1);
    column->addLayout(buttons);

    wire();
}

ComPage::~ComPage()
{
    // These handlers capture the page, and the port is held by reference and may outlive it. The
    // signal connections need no such step, as Qt drops them with the page, their context object.
    ComPort1.OnAfterOpen = nullptr;
    ComPort1.OnBeforeClose = nullptr;
    ComPort1.OnAfterClose = nullptr;
    ComPort1.OnLost = nullptr;
}

void ComPage::wire()
{
    bindButton(btnActive, &actActive);
    bindButton(btnUpdate, &actUpdate);
    connect(&actActive, &QAction::triggered, this, guarded(sink_, [this] { actActiveExecute(); }));
    connect(&actUpdate, &QAction::triggered, this, guarded(sink_, [this] { actUpdateExecute(); }));

    // Checking a line button from code runs its handler as a click does.
    for (QRadioButton *button : {opnOpenDTR, opnCloseDTR})
        connect(button, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                runGuarded(sink_, [this] { opnOpenDTRClick(); });
        });
    for (QRadioButton *button : {opnOpenRTS, opnCloseRTS})
        connect(button, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                runGuarded(sink_, [this] { opnOpenRTSClick(); });
        });
    // The filter catches keys on a button that is already checked, where toggled would not fire;
    // the line's state is then sent again.
    for (QRadioButton *button : {opnOpenDTR, opnCloseDTR, opnOpenRTS, opnCloseRTS})
        button->installEventFilter(this);

    ComPort1.OnAfterOpen = [this] { ComPort1AfterOpen(); };
    ComPort1.OnBeforeClose = [this] { ComPort1BeforeClose(); };
    ComPort1.OnAfterClose = [this] { ComPort1AfterClose(); };
    ComPort1.OnLost = [this](const std::string &text) { ComPort1Lost(text); };

    connect(reconnect_, &ComReconnect::WaitingChanged, this, [this] { showWaiting(); });
    connect(&ComPort1, &TComPort::ConnectingChanged, this, [this] { showNetState(); });
    connect(&ComPort1, &TComPort::NetNoteChanged, this, [this] { showNetState(); });
    connect(cmbPort, &TComComboBox::MissingDeviceChanged, this, [this] { showNotPresent(); });
    // Unchecking the box gives up waiting, as Close does.
    connect(chkReconnect, &QCheckBox::toggled, this, [this](bool checked) {
        if (!checked)
            reconnect_->Stop();
    });
}

bool ComPage::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested before the cast, as other events are not QKeyEvent objects. Keys without
    // text, such as Shift or the arrows, are passed over, and the event goes on to the button in
    // either case.
    if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent *>(event)->text().isEmpty()) {
        if (watched == opnOpenDTR || watched == opnCloseDTR)
            runGuarded(sink_, [this] { opnOpenDTRKeyPress(); });
        else if (watched == opnOpenRTS || watched == opnCloseRTS)
            runGuarded(sink_, [this] { opnOpenRTSKeyPress(); });
    }
    return QWidget::eventFilter(watched, event);
}

void ComPage::actActiveExecute()
{
    // Waiting is tested first because the port may be connecting during a wait; the press must
    // then end the waiting itself and not just close the port.
    if (reconnect_->Waiting()) {
        reconnect_->Stop();
        return;
    }
    if (ComPort1.Connected() || ComPort1.Connecting()) {
        ComPort1.Close();
        return;
    }
    // The trigger runs actUpdateExecute() before it returns, so Open() sees the new settings. A
    // setting that fails is reported there and does not keep Open() from being tried.
    actUpdate.trigger();
    ComPort1.Open();
}

void ComPage::actUpdateExecute()
{
    bool failed = false;
    ComPort1.BeginUpdate();
    try {
        // The first box that throws skips the ones after it. Reading the port box back makes it
        // show the name the port now holds.
        cmbPort->ApplySettings();
        cmbPort->UpdateSettings();
        for (TComComboBox *box : {cmbRate, cmbData, cmbFlow, cmbParity, cmbStop})
            box->ApplySettings();
    } catch (const std::exception &) {
        failed = true;
    }
    // EndUpdate() has its own try block so that the batch is closed even after a box has failed.
    // Failures in both blocks still give a single message.
    try {
        ComPort1.EndUpdate();
    } catch (const std::exception &) {
        failed = true;
    }
    if (failed)
        sink_.ShowMessage(SettingPortErrorText);
    if (reconnect_->Waiting())
        showWaiting(); // the port box may name another device now
}

void ComPage::setLineButtonsEnabled(bool enabled)
{
    for (QRadioButton *button : {opnOpenDTR, opnCloseDTR, opnOpenRTS, opnCloseRTS})
        button->setEnabled(enabled);
}

void ComPage::ComPort1AfterOpen()
{
    actActive.setText(QString::fromLatin1(CloseCaption));
    // The state is asked of the port and not assumed from the event, so the line buttons are
    // enabled just when the port reports a connection.
    setLineButtonsEnabled(ComPort1.Connected());
}

void ComPage::ComPort1AfterClose()
{
    actActive.setText(QString::fromLatin1(OpenCaption));
    setLineButtonsEnabled(ComPort1.Connected());
}

void ComPage::ComPort1BeforeClose()
{
    // Returning here leaves the radio buttons as the user set them, so the choice outlasts the
    // loss of the device.
    if (ComPort1.Lost() && chkReconnect->isChecked())
        return; // the lines go back up when the device returns
    // Checking from code runs the click handlers, which drop the lines.
    if (!opnCloseDTR->isChecked())
        opnCloseDTR->setChecked(true);
    if (!opnCloseRTS->isChecked())
        opnCloseRTS->setChecked(true);
}

void ComPage::ComPort1Lost(const std::string &text)
{
    if (chkReconnect->isChecked())
        reconnect_->Wait();
    else
        sink_.ShowError(text);
}

// While connecting the port is closed, yet the button offers Close, which gives up.
void ComPage::showNetState()
{
    // An attempt made during a wait is not shown as connecting, since the waiting label already
    // names the device. Otherwise the connecting text takes the place of the port's own note.
    const bool connecting = ComPort1.Connecting() && !reconnect_->Waiting();
    lblNetNote->setText(connecting ? QString::fromLatin1(ConnectingToText) + ComPort1.Port()
                                   : ComPort1.NetNote());
    lblNetNote->setVisible(!lblNetNote->text().isEmpty());
    // An open port and a running wait have their own caption, set by ComPort1AfterOpen() and
    // showWaiting(); this must not overwrite it.
    if (!ComPort1.Connected() && !reconnect_->Waiting())
        actActive.setText(QString::fromLatin1(connecting ? CloseCaption : OpenCaption));
}

// While waiting, "waiting for" says it already.
void ComPage::showNotPresent()
{
    lblNotPresent->setVisible(!reconnect_->Waiting() && cmbPort->NamesMissingDevice());
}

// While waiting the port is closed, yet the button offers Close, which ends the waiting.
void ComPage::showWaiting()
{
    const bool waiting = reconnect_->Waiting();
    lblWaiting->setText(waiting ? QString::fromLatin1(WaitingForText) + ComPort1.Port() : QString());
    lblWaiting->setToolTip(lblWaiting->text());
    lblWaiting->setVisible(waiting);
    // The missing-device note depends on the waiting state too, so it is worked out anew here.
    showNotPresent();
    // When the wait ended because the device came back, the open handler has charge of the
    // caption, and the line choices kept by ComPort1BeforeClose() must not be reset below.
    if (ComPort1.Connected())
        return;
    actActive.setText(QString::fromLatin1(waiting ? CloseCaption : OpenCaption));
    if (!waiting) {
        // Given up: the line buttons show the dropped lines of a closed port.
        opnCloseDTR->setChecked(true);
        opnCloseRTS->setChecked(true);
    }
}

void ComPage::opnOpenDTRClick()
{
    // The handler reads which button is checked and does not flip the line, so clicks, changes
    // from code and key presses can share it, and running it twice sends the same level again.
    if (opnOpenDTR->isChecked())
        ComPort1.SetDTR(true);
    if (opnCloseDTR->isChecked())
        ComPort1.SetDTR(false);
}

void ComPage::opnOpenDTRKeyPress()
{
    opnOpenDTRClick();
}

void ComPage::opnOpenRTSClick()
{
    if (opnOpenRTS->isChecked())
        ComPort1.SetRTS(true);
    if (opnCloseRTS->isChecked())
        ComPort1.SetRTS(false);
}

void ComPage::opnOpenRTSKeyPress()
{
    opnOpenRTSClick();
}
