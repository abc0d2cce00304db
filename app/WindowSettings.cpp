// SPDX-License-Identifier: MIT
#include "app/WindowSettings.h"

#include "app/OXAport_form.h"
#include "input/NormalInputPage.h"
#include "input/OptionPage.h"
#include "input/StringInputPage.h"
#include "protocol/ProtocolPage.h"
#include "serial/widgets/ComComboBox.h"
#include "serial/widgets/ComPage.h"
#include "views/ViewPages.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// The file keeps single bytes: Latin-1 maps each to one character and back.
std::string bytesOf(const QString &text)
{
    return text.toLatin1().toStdString();
}

QString textOf(const std::string &bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The box's text setter ignores case, and leaves the box alone for a text it
// neither lists nor (the port box) finds as a device.
TextBinding comboBox(TComComboBox *box)
{
    return {[box] { return bytesOf(box->Text()); },
            [box](const std::string &text) { box->SetText(textOf(text)); }};
}

TextBinding lineEdit(QLineEdit *edit)
{
    return {[edit] { return bytesOf(edit->text()); },
            [edit](const std::string &text) { edit->setText(textOf(text)); }};
}

CheckBinding checkBox(QAbstractButton *box)
{
    return {[box] { return box->isChecked(); }, [box](bool checked) { box->setChecked(checked); }};
}

} // namespace

SettingsControls WindowSettingsControls(TfrmOXAport &Window)
{
    SettingsControls c;
    ComPage &com = *Window.tabCOMsetting;
    c.Port = comboBox(com.cmbPort);
    c.Rate = comboBox(com.cmbRate);
    c.Data = comboBox(com.cmbData);
    c.Flow = comboBox(com.cmbFlow);
    c.Parity = comboBox(com.cmbParity);
    c.Stop = comboBox(com.cmbStop);
    c.Reconnect = checkBox(com.chkReconnect);

    c.SyncStringView = checkBox(Window.tabStringView->chkSyncStringView);
    c.SyncProtocolView = checkBox(Window.tabProtocolView->chkSyncProtocolView);
    c.AutoClearOldProtocolView = checkBox(Window.tabProtocolView->chkAutoClearOldProtocolView);

    NormalInputPage &normal = *Window.tabNormalInput;
    const QList<QRadioButton *> inputAs = {normal.opnInputasCharAuto, normal.opnInputasCharManual,
                                           normal.opnInputAsHex};
    c.InputAs.Choices = {"CharAuto", "CharManual", "HexManual"};
    c.InputAs.CheckedIndex = [inputAs] {
        for (int i = 0; i < inputAs.size(); ++i)
            if (inputAs[i]->isChecked())
                return i;
        return -1;
    };
    // Checking from code runs the button's handler, as a user's click does.
    c.InputAs.Check = [inputAs](int index) { inputAs[index]->setChecked(true); };
    c.InputAs.AfterLoad = [&normal] { normal.opnInputasCharAutoClick(); };
    c.ClearNormal = checkBox(normal.chkClearAfterSend);
    c.NormalEnterKey = checkBox(normal.chkSendWhenEnterKey);

    StringInputPage &string = *Window.tabStringInput;
    c.Prefix = checkBox(string.chkPrefixChar);
    c.PrefixChar = lineEdit(string.edtPrefixChar);
    c.Suffix = checkBox(string.chkSuffixChar);
    c.SuffixChar = lineEdit(string.edtSuffixChar);
    c.ClearString = checkBox(string.chkClearAfterSend2);
    c.StringlEnterKey = checkBox(string.chkSendWhenEnterKey2);

    c.AutoStartProtocol = checkBox(Window.tabOption->chkAutoStartProtocol);
    QComboBox *encoding = Window.tabOption->cmbTextEncoding;
    c.Encoding.Control = {[encoding] { return bytesOf(encoding->currentText()); },
                          [encoding](const std::string &text) {
                              // Letter case aside; a text it does not list leaves the box alone.
                              const int index = encoding->findText(textOf(text), Qt::MatchFixedString);
                              if (index >= 0)
                                  encoding->setCurrentIndex(index);
                          }};
    c.Encoding.Default = TextEncodingChoices[0];
    c.TerminalEscapes = checkBox(Window.tabStringView->chkTerminalEscapes);

    ProtocolPage &protocol = *Window.tabProtocolSetting;
    c.Libraries.SetLibraries = [&protocol](const std::vector<LibraryEntry> &entries, int selected) {
        protocol.cmbProtocolLibrary->clear();
        protocol.LibraryPaths.clear();
        for (const LibraryEntry &entry : entries) {
            protocol.cmbProtocolLibrary->addItem(textOf(entry.Caption));
            protocol.LibraryPaths.append(
                QString::fromLocal8Bit(entry.Path.data(), static_cast<qsizetype>(entry.Path.size())));
        }
        protocol.cmbProtocolLibrary->setCurrentIndex(selected);
    };
    QAction *start = Window.actStartProtocol;
    c.Libraries.StartSelected = [start] { start->trigger(); };
    return c;
}
