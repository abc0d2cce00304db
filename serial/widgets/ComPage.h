// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <string>

class MessageSink;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class TComComboBox;
class TComPort;
class ComReconnect;

// The "COM" settings page: the six settings boxes, the DTR and RTS buttons,
// "Reconnect", Open/Close and Update, and the handlers that open, close and
// set up the port.
// The page connects its own handlers: to the two actions, to its line buttons
// and to the port's open and close events; errors and messages go to the sink.
class ComPage : public QWidget {
    Q_OBJECT
public:
    // The page links its boxes to the port; the actions are the window's
    // "Open"/"Close" and "Update".
    ComPage(TComPort &ComPort1, QAction &actActive, QAction &actUpdate, MessageSink &sink,
            QWidget *parent = nullptr);
    ~ComPage() override; // the port no longer reaches the page

    QLabel *Label10;
    TComComboBox *cmbPort;
    QLabel *lblWaiting;    // "waiting for <device>" under the port box, while waiting
    QLabel *lblNotPresent; // under the port box while it names a device that is not there
    QLabel *lblNetNote;    // under the port box: a network port connecting, or its server's refusal
    QLabel *Label11;
    TComComboBox *cmbRate;
    QLabel *Label12;
    TComComboBox *cmbData;
    QLabel *Label13;
    TComComboBox *cmbFlow;
    QLabel *Label14;
    TComComboBox *cmbParity;
    QLabel *Label15;
    TComComboBox *cmbStop;
    QFrame *Bevel2;
    QWidget *Panel3;
    QLabel *Label9;
    QRadioButton *opnOpenDTR;
    QRadioButton *opnCloseDTR;
    QWidget *Panel4;
    QLabel *Label24;
    QRadioButton *opnOpenRTS;
    QRadioButton *opnCloseRTS;
    // A device that goes away is waited for and opened again, instead of an error box.
    QCheckBox *chkReconnect;
    QFrame *Bevel3;
    QPushButton *btnActive;
    QPushButton *btnUpdate;

    // Open when closed (after Update), close when open, stop waiting while
    // waiting for a device to return, give up connecting to a network port
    // (the button reads "Close" in both).
    void actActiveExecute();
    // Applies the six boxes to the port in one batch; any failure shows
    // "Setting Port Error" instead of the error's own text.
    void actUpdateExecute();
    void ComPort1AfterOpen();
    void ComPort1AfterClose();
    // Drops DTR and RTS (through their buttons) while the port is still open;
    // a device that is gone while "Reconnect" is checked keeps the choices.
    void ComPort1BeforeClose();
    // The device went away: wait for it when "Reconnect" is checked, else the error box.
    void ComPort1Lost(const std::string &text);
    ComReconnect &Reconnect() { return *reconnect_; }
    void opnOpenDTRClick();
    void opnOpenDTRKeyPress();
    void opnOpenRTSClick();
    void opnOpenRTSKeyPress();

protected:
    // A key typed on a line button applies that line, as a click does.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wire();
    void setLineButtonsEnabled(bool enabled);
    void showWaiting();
    void showNotPresent();
    void showNetState();

    TComPort &ComPort1;
    QAction &actActive;
    QAction &actUpdate;
    MessageSink &sink_;
    ComReconnect *reconnect_;
};

inline constexpr const char *SettingPortErrorText = "Setting Port Error";
inline constexpr const char *OpenCaption = "Open";
inline constexpr const char *CloseCaption = "Close";
inline constexpr const char *WaitingForText = "waiting for ";
inline constexpr const char *NotPresentText = "not present now";
inline constexpr const char *ConnectingToText = "connecting to ";
