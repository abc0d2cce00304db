// SPDX-License-Identifier: MIT
#include "serial/widgets/ComComboBox.h"

#include "serial/ComPort.h"
#include "serial/ComPortList.h"
#include "serial/NetAddress.h"

namespace {
// A name the port box keeps when typed, although it is in no list: a device
// path that is there, or a network port.
bool namesPort(const QString &text)
{
    return IsNetPort(text) || IsCharacterDevice(text);
}
} // namespace

TComComboBox::TComComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    connect(this, &QComboBox::currentTextChanged, this, [this] { showWhetherPresent(); });
}

void TComComboBox::showWhetherPresent()
{
    const QString text = property_ == TComProperty::cpPort ? Text() : QString();
    const bool missing = !text.isEmpty() && findItem(text) < 0 && !namesPort(text);
    setToolTip(missing ? QString::fromUtf8(PortNotPresentText).arg(text) : QString());
    if (missing != missing_) {
        missing_ = missing;
        Q_EMIT MissingDeviceChanged();
    }
}

TComPort *TComComboBox::ComPort() const
{
    return port_;
}

void TComComboBox::SetComPort(TComPort *port)
{
    port_ = port;
    UpdateSettings();
}

TComProperty TComComboBox::ComProperty() const
{
    return property_;
}

void TComComboBox::SetComProperty(TComProperty property)
{
    property_ = property;
    fillItems();
    UpdateSettings();
}

void TComComboBox::fillItems()
{
    clear();
    setEditable(property_ == TComProperty::cpPort);
    setInsertPolicy(QComboBox::NoInsert); // the list stays the system's
    switch (property_) {
    case TComProperty::cpNone:
        break;
    case TComProperty::cpPort:
        addItems(ComPortNames());
        break;
    case TComProperty::cpBaudRate:
        addItems(BaudRateItems());
        break;
    case TComProperty::cpDataBits:
        addItems(DataBitsItems());
        break;
    case TComProperty::cpStopBits:
        addItems(StopBitsItems());
        break;
    case TComProperty::cpParity:
        addItems(ParityItems());
        break;
    case TComProperty::cpFlowControl:
        addItems(FlowControlItems());
        break;
    }
    setCurrentIndex(-1);
}

void TComComboBox::SetPortList(const QStringList &ports)
{
    if (property_ != TComProperty::cpPort)
        return;
    clear();
    addItems(SortPortNames(ports));
    setCurrentIndex(-1);
    setEditText(QString());
    typedPath_.clear();
    UpdateSettings();
}

int TComComboBox::findItem(const QString &text) const
{
    // An exact match first: device paths differ in case only on purpose.
    const int exact = findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    return exact >= 0 ? exact : findText(text, Qt::MatchFixedString);
}

QString TComComboBox::Text() const
{
    if (isEditable())
        return currentText();
    return currentIndex() >= 0 ? itemText(currentIndex()) : QString();
}

void TComComboBox::SetText(const QString &text)
{
    const int index = findItem(text);
    if (index >= 0) {
        setCurrentIndex(index);
    } else if (property_ == TComProperty::cpPort && !text.isEmpty()) {
        // Kept also while its device is missing (an adapter unplugged at
        // start), so the same port is saved and opened next time.
        setCurrentIndex(-1);
        setEditText(text);
        typedPath_ = text;
    }
    showWhetherPresent();
}

QString TComComboBox::portValueText() const
{
    if (!port_)
        return {};
    switch (property_) {
    case TComProperty::cpNone:
        break;
    case TComProperty::cpPort:
        return port_->Port();
    case TComProperty::cpBaudRate:
        return BaudRateToStr(port_->BaudRate());
    case TComProperty::cpDataBits:
        return DataBitsToStr(port_->DataBits());
    case TComProperty::cpStopBits:
        return StopBitsToStr(port_->StopBits());
    case TComProperty::cpParity:
        return ParityToStr(port_->Parity());
    case TComProperty::cpFlowControl:
        return FlowControlToStr(port_->FlowControl());
    }
    return {};
}

void TComComboBox::UpdateSettings()
{
    if (!port_ || property_ == TComProperty::cpNone)
        return;
    const QString value = portValueText();
    const int index = findText(value, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index >= 0) {
        setCurrentIndex(index);
        return;
    }
    // A device path given to the box (typed or set) stays its choice, also
    // while its device is unplugged; any other unlisted name, such as the
    // start port on a machine without it, is none.
    const bool given = property_ == TComProperty::cpPort && !value.isEmpty()
                       && (value == typedPath_ || (value == currentText() && namesPort(value)));
    setCurrentIndex(-1);
    if (isEditable())
        setEditText(given ? value : QString());
    showWhetherPresent();
}

void TComComboBox::ApplySettings()
{
    if (!port_)
        return;
    const QString text = Text();
    switch (property_) {
    case TComProperty::cpNone:
        break;
    case TComProperty::cpPort:
        if (findItem(text) < 0 && namesPort(text))
            typedPath_ = text; // typed by the user
        port_->SetPort(text);
        break;
    case TComProperty::cpBaudRate:
        if (const auto value = StrToBaudRate(text))
            port_->SetBaudRate(*value);
        break;
    case TComProperty::cpDataBits:
        if (const auto value = StrToDataBits(text))
            port_->SetDataBits(*value);
        break;
    case TComProperty::cpStopBits:
        if (const auto value = StrToStopBits(text))
            port_->SetStopBits(*value);
        break;
    case TComProperty::cpParity:
        if (const auto value = StrToParity(text))
            port_->SetParity(*value);
        break;
    case TComProperty::cpFlowControl:
        if (const auto value = StrToFlowControl(text))
            port_->SetFlowControl(*value);
        break;
    }
}
