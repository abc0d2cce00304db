#pragma once

#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The "Protocol" settings page: the library box, Start/Stop/Config and the
// library's information. Its buttons show the window's actions.
class ProtocolPage : public QWidget {
    Q_OBJECT
public:
    explicit ProtocolPage(QWidget *parent = nullptr);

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
};
