// SPDX-License-Identifier: MIT
#pragma once

#include "config/SettingsFile.h"
#include "serial/widgets/SerialTraffic.h"

#include <QList>
#include <QMainWindow>

#include <memory>
#include <optional>

class FileNameChooser;
class FileTransferPage;
class FindBar;
class SendLock;

class ComPage;
class MessageSink;
class NormalInputPage;
class NormalViewPage;
class NormalViewStrip;
class OptionPage;
class PlotViewPage;
class ProtocolSession;
class ProtocolInputPage;
class ProtocolPage;
class ProtocolViewPage;
class QAction;
class QTabWidget;
class QTimer;
class StringInputPage;
class StringViewPage;
class TComPort;
class TDKWinPos;
class TMPHexEditorEx;

// The main window. It creates the port, the actions and the pages, passes
// each page what it needs (the port, its actions, the send routine, counters,
// the message sink) and arranges them; each page connects its own handlers.
// Every handler runs through the error box.
// What the window keeps from one run to the next: the settings file and its
// place on the screen. A window made without it (the tests') keeps nothing.
struct WindowStores {
    SettingsPaths Settings;
    bool Placement = true;
};

class TfrmOXAport : public QMainWindow {
    Q_OBJECT
public:
    // Messages and errors go to `sink` when given, to message boxes otherwise.
    explicit TfrmOXAport(MessageSink *sink = nullptr, QWidget *parent = nullptr,
                         const WindowStores *stores = nullptr);
    ~TfrmOXAport() override; // runs FormDestroy

    // Non-visual components.
    std::unique_ptr<TComPort> ComPort1;
    QTimer *Timer1;
    std::unique_ptr<TDKWinPos> DKWinPos1; // stores the place as the window goes

    // Actions, in ActionList1's order.
    QAction *actActive;
    QAction *actUpdate;
    QAction *actStartProtocol;
    QAction *actStopProtocol;
    QAction *actConfigProtocol;
    QAction *actLoadConfig;
    QAction *actSaveConfig;
    QAction *actClearNormalView;
    QAction *actClearStringView;
    QAction *actSaveAsFile;
    QAction *actSendNormal;
    QAction *actClearNormalInput;
    QAction *actSendString;
    QAction *actClearStringInput;
    QAction *actClearProtocolView;
    QAction *actSendProtocol;
    QAction *actClearProtocolInput;
    QAction *actWizageDialog;
    QAction *actTimeInput;
    QList<QAction *> ActionList1;

    // Page controls and their pages.
    QTabWidget *pgcView;
    NormalViewPage *tabNormalView;
    StringViewPage *tabStringView;
    ProtocolViewPage *tabProtocolView;
    PlotViewPage *tabPlotView;
    QTabWidget *PageControl2;
    ComPage *tabCOMsetting;
    ProtocolPage *tabProtocolSetting;
    OptionPage *tabOption;
    QTabWidget *pgcInput;
    NormalInputPage *tabNormalInput;
    StringInputPage *tabStringInput;
    ProtocolInputPage *tabProtocolInput;
    FileTransferPage *tabFileTransfer;
    NormalViewStrip *normalViewStrip;
    FindBar *findBar; // under the view pages, while open

    // The receive path and the send routine.
    SerialTraffic &Traffic() { return *traffic_; }

    void actClearNormalViewExecute();
    // Where Save asks for a file name (a dialog unless set).
    void SetFileNameChooser(FileNameChooser &chooser);

private:
    void createActions();
    void createPages();
    void arrangePages();
    void applyTextStyles();
    void wire();
    void FormCreate();
    void FormDestroy();
    void configureHexEditors();
    void actLoadConfigExecute();
    void actSaveConfigExecute();

    std::optional<SettingsPaths> settingsFile_;
    std::unique_ptr<MessageSink> ownSink_;
    MessageSink &sink_;
    std::unique_ptr<FileNameChooser> ownChooser_;
    FileNameChooser *chooser_;
    std::unique_ptr<ProtocolSession> protocolSession_;
    std::unique_ptr<SerialTraffic> traffic_;
    std::unique_ptr<SendLock> transferLock_;
};
