// SPDX-License-Identifier: MIT
#include "ModbusRtuDialogs.h"

#include "ModbusRtuRequest.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace modbus_rtu {

namespace {

// Builds and runs two modal dialogs, one for a command's fields and one for the default slave
// address. The wizard creates just the inputs the command's kind needs, and every change in them
// runs a check that turns the typed text into parameter bytes and shows either the resulting frame
// or the error. OK closes the wizard only when that check finds no error. What the caller passed
// in by reference is overwritten only after OK, so cancelling leaves it as it was.
QString HexText(const Bytes &bytes)
{
    QString text;
    // The first byte finds the text empty and gets no blank before it, so 01 03 becomes "01 03".
    for (const uint8_t byte : bytes)
        text += QString::asprintf(text.isEmpty() ? "%02X" : " %02X", byte);
    return text;
}

// The new edit has no parent yet; the dialog takes it over, and later deletes it, once the form is
// part of the dialog's layout.
QLineEdit *AddLine(QFormLayout *form, const char *objectName, const QString &caption, const std::string &text,
                   const QString &placeholder)
{
    auto *edit = new QLineEdit(QString::fromStdString(text));
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setPlaceholderText(placeholder);
    form->addRow(caption, edit);
    return edit;
}

} // namespace

std::optional<Bytes> RunWizard(QWidget *parent, const Command &command, WizardFields &remembered)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ModbusRtuWizard"));
    dialog.setWindowTitle(QString::asprintf("Modbus RTU: %s (%02X)", command.name, command.functionCode));

    auto *form = new QFormLayout;
    const QString number = QStringLiteral("decimal, or hex as 0x1F or 1Fh");
    QLineEdit *slave = AddLine(form, "edtSlave", QStringLiteral("Slave address"), remembered.slave, number);
    QLineEdit *address =
        AddLine(form, "edtAddress",
                command.kind == RequestKind::WriteSingleCoil       ? QStringLiteral("Coil address")
                : command.kind == RequestKind::WriteSingleRegister ? QStringLiteral("Register address")
                                                                   : QStringLiteral("Start address"),
                remembered.address, number);
    // Inputs the command does not use stay null; the code below tests these pointers instead of
    // asking for the kind again.
    QLineEdit *quantity = nullptr;
    QLineEdit *value = nullptr;
    QLineEdit *values = nullptr;
    QComboBox *coilState = nullptr;
    switch (command.kind) {
    case RequestKind::ReadBits:
    case RequestKind::ReadRegisters:
        quantity = AddLine(form, "edtQuantity", QStringLiteral("Quantity"), remembered.quantity, number);
        break;
    case RequestKind::WriteSingleCoil:
        coilState = new QComboBox;
        coilState->setObjectName(QStringLiteral("cmbCoilState"));
        coilState->addItems({QStringLiteral("ON (FF 00)"), QStringLiteral("OFF (00 00)")});
        // Index 0 is ON, in the order of the items above; the fields lambda reads the state back
        // by the same order.
        coilState->setCurrentIndex(remembered.coilOn ? 0 : 1);
        form->addRow(QStringLiteral("Coil state"), coilState);
        break;
    case RequestKind::WriteSingleRegister:
        value = AddLine(form, "edtValue", QStringLiteral("Value"), remembered.value, number);
        break;
    case RequestKind::WriteMultipleCoils:
        values = AddLine(form, "edtValues", QStringLiteral("Coil states"), remembered.values,
                         QStringLiteral("0 and 1 from the start address on, such as 1 0 1 1"));
        break;
    case RequestKind::WriteMultipleRegisters:
        values = AddLine(form, "edtValues", QStringLiteral("Register values"), remembered.values,
                         QStringLiteral("from the start address on, such as 100 0x1F4 7"));
        break;
    }

    // What will be sent, or what is wrong, while the user types.
    auto *frame = new QLabel;
    frame->setObjectName(QStringLiteral("lblFrame"));
    frame->setWordWrap(true);
    frame->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttons"));

    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(frame);
    layout->addWidget(buttons);

    const auto fields = [&] {
        // Starting from the remembered fields keeps the content of those that have no input for
        // this command.
        WizardFields typed = remembered;
        typed.slave = slave->text().toStdString();
        typed.address = address->text().toStdString();
        if (quantity)
            typed.quantity = quantity->text().toStdString();
        if (value)
            typed.value = value->text().toStdString();
        if (values)
            typed.values = values->text().toStdString();
        if (coilState)
            typed.coilOn = coilState->currentIndex() == 0;
        return typed;
    };
    // Holds the outcome of the latest check; the OK handler tests it and the function returns its
    // bytes after the dialog closes.
    ParametersResult result;
    const auto check = [&] {
        result = ParametersFromFields(command, fields());
        if (result.error) {
            frame->setStyleSheet(QStringLiteral("color: #b00000"));
            frame->setText(QString::fromStdString(*result.error));
        } else {
            // The parameters have passed the field checks, so the request is encoded here just to
            // show its whole frame, CRC included.
            const EncodeResult encoded =
                EncodeRequest(command.functionCode, result.params.data(), result.params.size());
            // Takes away the red that an earlier error may have left.
            frame->setStyleSheet(QString());
            frame->setText(QStringLiteral("Frame: ") + HexText(encoded.frame));
        }
    };
    for (QLineEdit *edit : {slave, address, quantity, value, values})
        if (edit)
            QObject::connect(edit, &QLineEdit::textChanged, &dialog, check);
    if (coilState)
        QObject::connect(coilState, &QComboBox::currentIndexChanged, &dialog, check);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // Checks the current text once more, so the result belongs to what is accepted. With an
        // error the dialog stays open and the label says why.
        check();
        if (!result.error)
            dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Fills the label for the proposed values, before any change signal has come.
    check();

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The inputs still exist here: exec only hides the dialog, which is destroyed when the
    // function returns.
    remembered = fields();
    return result.params;
}

bool RunConfig(QWidget *parent, int &defaultSlave)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ModbusRtuConfig"));
    dialog.setWindowTitle(QStringLiteral("Modbus RTU settings"));
    auto *slave = new QSpinBox;
    slave->setObjectName(QStringLiteral("edtDefaultSlave"));
    // The range has to come before the value: a new spin box ends at 99 and would cut a stored 200
    // down to that.
    slave->setRange(1, MaxUnitAddress);
    slave->setValue(defaultSlave);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Default slave address"), slave);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttons"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    defaultSlave = slave->value();
    return true;
}

} // namespace modbus_rtu
