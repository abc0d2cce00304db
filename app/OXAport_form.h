#pragma once

#include "serial/SerialTraffic.h"

#include <QList>
#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>

class ComPage;
class MessageSink;
class NormalInputPage;
class NormalViewPage;
class NormalViewStrip;
class OptionPage;
class ProtocolInputPage;
class ProtocolPage;
class ProtocolViewPage;
class QAction;
class QTabWidget;
class QTimer;
class StringInputPage;
class StringViewPage;
class TComPort;
class TMPHexEditorEx;

// The main window. It owns the port, the pages with their controls, the
// actions and the window's state, and wires each page's handlers to its
// controls and to the port. Every handler runs through the error box.
class TfrmOXAport : public QMainWindow, private ReceivedBlockSink {
    Q_OBJECT
public:
    // Messages and errors go to `sink` when given, to message boxes otherwise.
    explicit TfrmOXAport(MessageSink *sink = nullptr, QWidget *parent = nullptr);
    ~TfrmOXAport() override; // runs FormDestroy

    // Non-visual components.
    std::unique_ptr<TComPort> ComPort1;
    QTimer *Timer1;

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
    QTabWidget *PageControl2;
    ComPage *tabCOMsetting;
    ProtocolPage *tabProtocolSetting;
    OptionPage *tabOption;
    QTabWidget *pgcInput;
    NormalInputPage *tabNormalInput;
    StringInputPage *tabStringInput;
    ProtocolInputPage *tabProtocolInput;
    NormalViewStrip *normalViewStrip;

    // The receive path, the send routine and the byte counters.
    SerialTraffic &Traffic() { return *traffic_; }
    ByteCounters &Counters();

    // Window state beyond the controls.
    char LastTypedChar = 0;
    std::int32_t ReceivedPackets = 0;
    std::int32_t SentPackets = 0;
    std::string PendingLine;
    std::unique_ptr<QStringList> LibraryPaths;

    void actClearNormalViewExecute();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateActions();
    void CreatePages();
    void ArrangePages();
    void ApplyTextStyles();
    void Wire();
    void FormCreate();
    void FormDestroy();
    void ConfigureHexEditors();

    void ReceivedBlock(const std::uint8_t *bytes, std::int32_t count) override;
    void AssembleStringViewLines(const std::uint8_t *bytes, std::int32_t count);
    void DecodeProtocolPackets(const std::uint8_t *bytes, std::int32_t count);

    std::unique_ptr<MessageSink> ownSink_;
    MessageSink &sink_;
    std::unique_ptr<SerialTraffic> traffic_;
};
