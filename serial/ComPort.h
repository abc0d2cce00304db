#pragma once

#include "common/AppError.h"
#include "serial/ComLineWatch.h"
#include "serial/ComTypes.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

class QSocketNotifier;
class QTimer;

// Texts of the serial layer's errors; EComPort adds the error code.
namespace ComErrorText {
inline constexpr const char *Open = "Unable to open com port";
inline constexpr const char *SetState = "SetCommState function failed";
inline constexpr const char *SetupComm = "SetupComm function failed";     // buffer sizes: nothing here can fail
inline constexpr const char *SetTimeouts = "SetCommTimeouts failed";      // part of the line settings here
inline constexpr const char *Escape = "EscapeCommFunction function failed";
inline constexpr const char *ModemStatus = "GetCommModemStatus function failed";
inline constexpr const char *Purge = "PurgeComm function failed";
inline constexpr const char *Write = "WriteFile function failed";
inline constexpr const char *Read = "ReadFile function failed";
} // namespace ComErrorText

// A failure of the serial layer: what() is the text followed by
// " (win error code: N)" with N the errno value.
class EComPort : public AppError {
public:
    EComPort(const char *text, int code);
    int Code() const { return code_; }

private:
    int code_;
};

// One serial port on a POSIX tty, opened for exclusive use.
//
// Events run on the GUI thread from Qt's event loop: a socket notifier reports
// received bytes, and a short timer reads the modem lines, the ring/break/line
// error counters and the transmit queue. While OnRxChar runs no further receive
// event is delivered, so a modal box opened inside it holds received bytes back;
// timer events and lamp changes go on.
class TComPort : public QObject {
    Q_OBJECT
public:
    explicit TComPort(QObject *parent = nullptr);
    // Closes the port without calling the handlers: their owner may be going too.
    ~TComPort() override;

    // Handlers. Each may be left empty.
    std::function<void()> OnAfterOpen;   // the port is open and connected
    std::function<void()> OnBeforeClose; // the port is about to close; still connected
    std::function<void()> OnAfterClose;  // the port is closed; no longer connected
    std::function<void(int count)> OnRxChar; // count >= 1 bytes wait to be read
    // The device failed while open (unplugged, hung up) and the port has closed
    // itself, or a handler run from an event threw; text as the error box shows it.
    // Runs once per failure, after the close events.
    std::function<void(const std::string &text)> OnError;

    // Opens the device named by Port(): exclusive, line settings applied (inside
    // a batch they wait for its end), then OnAfterOpen. Throws EComPort; after a
    // failure the port is closed and no event has run. Does nothing when open.
    void Open();
    // OnBeforeClose, pending I/O discarded, events stopped, device released,
    // OnAfterClose. Does nothing when closed. A failure to discard is thrown
    // after the close has completed.
    void Close();
    // True from the moment the device is open until it is released.
    bool Connected() const;

    // Settings batches nest; changes made inside reach an open port when the
    // outermost batch ends. EndUpdate throws EComPort if the port refuses them;
    // a port opened inside the batch then closes (with the close events).
    void BeginUpdate();
    void EndUpdate();

    // Settings. Outside a batch a change reaches an open port at once (throws
    // EComPort "SetCommState function failed" when refused; the value is kept).
    // A different port name while open closes and reopens at once, also inside a batch.
    QString Port() const;                 // device path; "/dev/ttyS0" at start
    void SetPort(const QString &port);
    TBaudRate BaudRate() const;           // br9600 at start
    void SetBaudRate(TBaudRate rate);
    std::uint32_t CustomBaudRate() const; // 9600; the line rate for brCustom
    void SetCustomBaudRate(std::uint32_t rate);
    TDataBits DataBits() const;           // dbEight at start
    void SetDataBits(TDataBits bits);
    TStopBits StopBits() const;           // sbOneStopBit at start
    void SetStopBits(TStopBits bits);
    TParityBits Parity() const;           // prNone at start
    void SetParity(TParityBits parity);
    TFlowControl FlowControl() const;     // what FlowFlags() reads as; fcNone at start
    void SetFlowControl(TFlowControl flow); // fcCustom keeps the flags
    TComFlowFlags FlowFlags() const;
    void SetFlowFlags(const TComFlowFlags &flags);

    // Raise or drop DTR / RTS on the open port; does nothing when closed and on
    // devices without modem lines (pseudo-terminals). Throws EComPort
    // "EscapeCommFunction function failed" on any other failure.
    void SetDTR(bool on);
    void SetRTS(bool on);

    // Writes count bytes; returns when all are written or after the write
    // time-out of 100 ms per byte plus 1000 ms, with the count written.
    // Returns 0 when closed. Throws EComPort "WriteFile function failed".
    int Write(const void *buffer, int count);
    // Returns at once with at most count of the bytes waiting, and their number.
    // Returns 0 when closed. Throws EComPort "ReadFile function failed".
    int Read(void *buffer, int count);
    // Bytes waiting to be read (0 when closed).
    int InputCount() const;
    // The device's file descriptor while open, else -1 (for diagnostics and tests).
    int Handle() const { return fd_; }

    // Current state of what a lamp shows (all off while closed). lsRing always
    // reads false: a ring is only reported, through LedChanged.
    bool LedState(TComLedSignal signal) const;

    // The write time-out for a block of count bytes, in milliseconds.
    static std::int64_t WriteTimeoutMs(int count);

Q_SIGNALS:
    // A lamp's state changed; lsRing comes as on only, once per ring.
    void LedChanged(TComLedSignal signal, bool on);
    void Ring();
    void Break();
    void LineError(); // framing, parity or overrun error seen by the driver
    void TxEmpty();   // the output queue has run empty

private:
    void ApplyLine(); // throws EComPort
    void ApplyIfOpen();
    void ReleaseDevice();
    void StopEvents();
    int CloseSteps(std::exception_ptr &handlerError); // returns the purge error
    void HandleReadable();
    void ReadableSteps();
    void DeliverRx(int waiting);
    void PollLines();
    TComLineSample SampleLines(int *error) const;
    void DeviceLost(const char *text, int code);
    void SetLed(TComLedSignal signal, bool on);
    void SetModemLine(int bit, bool on);
    void RunGuarded(const std::function<void()> &handler);
    void ReportError(const std::string &text);

    QString port_ = QStringLiteral("/dev/ttyS0");
    TBaudRate baudRate_ = TBaudRate::br9600;
    std::uint32_t customBaudRate_ = 9600;
    TDataBits dataBits_ = TDataBits::dbEight;
    TStopBits stopBits_ = TStopBits::sbOneStopBit;
    TParityBits parity_ = TParityBits::prNone;
    TComFlowFlags flow_;

    int fd_ = -1;
    int updateDepth_ = 0;
    bool pendingApply_ = false;
    bool rtsDropPending_ = false; // lines still as the kernel's open left them
    bool rtsHandshake_ = false;   // RTS under handshake as last applied
    bool closing_ = false;
    bool lost_ = false;
    int inRxHandler_ = 0;
    bool inNotifier_ = false;
    int unreadCount_ = 0;         // bytes a receive handler left unread
    std::uint64_t readTotal_ = 0; // bytes read since construction
    unsigned session_ = 0;        // changes whenever events stop
    bool leds_[7] = {};
    TComLineSample lastSample_;
    QSocketNotifier *notifier_ = nullptr;
    QTimer *lineTimer_ = nullptr;
};
