// SPDX-License-Identifier: MIT
#pragma once

#include "serial/ComTypes.h"

#include <QComboBox>
#include <QPointer>

class TComPort;

// The port box's tooltip while it names a device that is not there; %1 is the name.
inline constexpr const char *PortNotPresentText =
    "%1 is not present now; the name is kept, and Open works once the device is there.";

// A settings box for one setting of a TComPort. Picking an item changes only
// the box's choice; ApplySettings() writes it into the port.
//
// The port box (cpPort) lists the system's ports, read when it gets that
// property, and is editable: a typed device path counts as its choice.
class TComComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TComComboBox(QWidget *parent = nullptr);

    // The linked port; linking re-chooses from its current value.
    TComPort *ComPort() const;
    void SetComPort(TComPort *port);

    // Which setting the box edits; setting it fills the items (the port list
    // for cpPort) and re-chooses from the linked port.
    TComProperty ComProperty() const;
    void SetComProperty(TComProperty property);

    // The chosen item's text, or the typed path in the port box; empty when
    // nothing is chosen.
    QString Text() const;
    // Chooses the item equal to text ignoring case. The port box also takes
    // any other name, as a typed one, even while no device is there (its
    // tooltip says so). An empty text changes nothing.
    void SetText(const QString &text);

    // Writes the choice into the linked port's setting (may throw EComPort as
    // the port's setter does). Nothing happens when no port is linked, or,
    // except in the port box, when nothing is chosen.
    void ApplySettings();
    // Chooses the item equal to the port's current value in its text form, or
    // nothing when no item is. In the port box a device path that was typed or
    // set into the box and is the port's value stays the choice.
    void UpdateSettings();

    // Replaces the port box's list (sorted without regard to case) and
    // re-chooses; the window never needs this, as the list is read when the
    // box gets cpPort.
    void SetPortList(const QStringList &ports);

    // The port box names a device that is not there (neither listed nor a
    // character device), as a saved port whose adapter is unplugged.
    bool NamesMissingDevice() const { return missing_; }

Q_SIGNALS:
    void MissingDeviceChanged();

private:
    void fillItems();
    QString portValueText() const;
    int findItem(const QString &text) const;
    void showWhetherPresent();

    QPointer<TComPort> port_;
    TComProperty property_ = TComProperty::cpNone;
    QString typedPath_; // last unlisted device path set, or typed and applied, in the port box
    bool missing_ = false;
};
