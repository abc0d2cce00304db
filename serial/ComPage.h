#pragma once

#include <QWidget>

class MessageSink;
class QAction;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class TComComboBox;
class TComPort;

// The "COM" settings page: the six settings boxes, the DTR and RTS buttons,
// Open/Close and Update, and the handlers that open, close and set up the port.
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
    QFrame *Bevel3;
    QPushButton *btnActive;
    QPushButton *btnUpdate;

    // Open when closed (after Update), close when open.
    void actActiveExecute();
    // Applies the six boxes to the port in one batch; any failure shows
    // "Setting Port Error" instead of the error's own text.
    void actUpdateExecute();
    void ComPort1AfterOpen();
    void ComPort1AfterClose();
    // Drops DTR and RTS (through their buttons) while the port is still open.
    void ComPort1BeforeClose();
    void opnOpenDTRClick();
    void opnOpenDTRKeyPress();
    void opnOpenRTSClick();
    void opnOpenRTSKeyPress();

protected:
    // A key typed on a line button applies that line, as a click does.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Wire();
    void SetLineButtonsEnabled(bool enabled);

    TComPort &ComPort1;
    QAction &actActive;
    QAction &actUpdate;
    MessageSink &sink_;
};

inline constexpr const char *SettingPortErrorText = "Setting Port Error";
inline constexpr const char *OpenCaption = "Open";
inline constexpr const char *CloseCaption = "Close";
