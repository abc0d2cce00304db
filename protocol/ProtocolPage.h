// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>
#include <QWidget>

class MessageSink;
class ProtocolSession;
class QAction;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The "Protocol" settings page: the library box, Start/Stop/Config and the
// library's information. Its buttons show the window's actions, whose
// handlers the page connects; Start fills the command box of the Protocol
// Input page and Stop empties it. Errors and messages go to the sink.
class ProtocolPage : public QWidget {
    Q_OBJECT
public:
    ProtocolPage(ProtocolSession &session, QComboBox &cmbCommand, QAction &actStartProtocol,
                 QAction &actStopProtocol, QAction &actConfigProtocol, MessageSink &sink,
                 QWidget *parent = nullptr);

    QLabel *Label5;
    QComboBox *cmbProtocolLibrary;
    QPushButton *btnStartProtocol;
    QPushButton *btnStopProtocol;
    QPushButton *btnConfigProtocol;
    QLabel *Label16;
    QPlainTextEdit *edtProtocolInfo;

    // The file path of each protocol library, parallel to the items of
    // cmbProtocolLibrary.
    QStringList LibraryPaths;

    // Loads the chosen library (the first when none is chosen) unless one is
    // loaded, and shows its info and commands in place of what was shown.
    void actStartProtocolExecute();
    // Releases the library and empties the info and the commands.
    void actStopProtocolExecute();
    void actConfigProtocolExecute();

private:
    ProtocolSession &session_;
    QComboBox &cmbCommand_;
};
