// SPDX-License-Identifier: MIT
#pragma once

#include "serial/ComError.h"
#include "serial/ComHeldBytes.h"
#include "serial/ComLineWatch.h"
#include "serial/ComReader.h"
#include "serial/ComTypes.h"
#include "serial/NetAddress.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class ComNetLink;
class NetConnector;
struct ComServerLine;
struct NetConnected;
class QSocketNotifier;
class QTimer;

// The note a network port shows while its server will not set the line.
inline constexpr const char *ComPortRefusedNote =
    "The server refused RFC 2217: raw TCP, line settings not sent";
// The note a network port shows once its server has sent a Telnet
// subnegotiation too long to be one (or a plain port's stray FF FA).
inline constexpr const char *ComPortOverlongNote =
    "The server sent an over-long Telnet subnegotiation: dropped, the bytes after it shown as data";

// One serial port on a POSIX tty, opened for exclusive use, or a serial line
// across the network (rfc2217://HOST:PORT, tcp://HOST:PORT) that behaves as one.
//
// Events run on the GUI thread from Qt's event loop: a notifier reports bytes
// that the port's reader thread has received, and a short timer reads the
// modem lines, the ring/break/line error counters and the transmit queue. The
// port takes received bytes into an input buffer of its own and offers them to
// OnRxChar, all at once. While
// OnRxChar runs no further receive event is delivered, so a modal box opened
// inside it holds received bytes back; timer events and lamp changes go on.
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
    // count >= 1 bytes wait to be read: the port holds them, so a Read of count
    // bytes returns them all without asking the device.
    std::function<void(int count)> OnRxChar;
    // The device failed while open (unplugged, hung up) and the port has closed
    // itself, or a handler run from an event threw; text as the error box shows it.
    // Runs once per failure, after the close events.
    std::function<void(const std::string &text)> OnError;
    // When set, a device gone while open (unplugged, hung up) is reported here
    // instead of to OnError, with the same text and at the same moment.
    std::function<void(const std::string &text)> OnLost;

    // Opens the device named by Port(): exclusive, line settings applied (inside
    // a batch they wait for its end), then OnAfterOpen. Throws EComPort; after a
    // failure the port is closed and no event has run. Does nothing when open.
    //
    // A network port only starts connecting here (Connecting() turns true) and
    // returns; a malformed name throws at once. Once connected the port opens
    // as above (OnAfterOpen, settings sent, never waited for); a connection
    // that fails closes nothing and goes to OnError naming the host and the
    // reason. Close while connecting gives up.
    void Open();
    // Open for a reconnect: a connection that fails says nothing, as the caller tries again.
    void OpenAgain();
    // A network port's connection is being made.
    bool Connecting() const;
    // Notes on a network port's state for the user, a line each, empty when all is well.
    QString NetNote() const { return netNote_; }
    // What an RFC 2217 server has said of the line while open; null for other ports.
    const ComServerLine *ServerLine() const;
    // OnBeforeClose, pending I/O discarded, events stopped, device released,
    // OnAfterClose. Does nothing when closed. A failure to discard is thrown
    // after the close has completed.
    void Close();
    // True from the moment the device is open until it is released.
    bool Connected() const;
    // True from the moment the device is found gone until the next Open, so
    // the handlers of the close it causes can tell a loss from a Close.
    bool Lost() const { return delivery_.Lost; }

    // Settings batches nest; changes made inside reach an open port when the
    // outermost batch ends. EndUpdate throws EComPort if the port refuses them;
    // a port opened inside the batch then closes (with the close events).
    void BeginUpdate();
    void EndUpdate();

    // Settings. Outside a batch a change reaches an open port at once (throws
    // EComPort "SetCommState function failed" when refused; the value is kept).
    // A different port name while open closes and reopens at once, also inside a batch.
    QString Port() const; // device path; "/dev/ttyS0" at start
    void SetPort(const QString &port);
    TBaudRate BaudRate() const; // br9600 at start
    void SetBaudRate(TBaudRate rate);
    std::uint32_t CustomBaudRate() const; // 9600; the line rate for brCustom
    void SetCustomBaudRate(std::uint32_t rate);
    TDataBits DataBits() const; // dbEight at start
    void SetDataBits(TDataBits bits);
    TStopBits StopBits() const; // sbOneStopBit at start
    void SetStopBits(TStopBits bits);
    TParityBits Parity() const; // prNone at start
    void SetParity(TParityBits parity);
    TFlowControl FlowControl() const;       // what FlowFlags() reads as; fcNone at start
    void SetFlowControl(TFlowControl flow); // fcCustom keeps the flags
    ComFlowFlags FlowFlags() const;
    void SetFlowFlags(const ComFlowFlags &flags);

    // Raise or drop DTR / RTS on the open port; does nothing when closed and on
    // devices without modem lines (pseudo-terminals). Throws EComPort
    // "EscapeCommFunction function failed" on any other failure.
    void SetDTR(bool on);
    void SetRTS(bool on);
    // The levels last asked for through SetDTR / SetRTS while open, also on
    // devices without modem lines; false after Open, which drops both. A loss
    // keeps them, so the lines can be raised again on the device's return.
    bool DTR() const { return dtr_; }
    bool RTS() const { return rts_; }

    // Writes count bytes; returns when all are written or after the write
    // time-out of 100 ms per byte plus 1000 ms, with the count written.
    // Returns 0 when closed. Throws EComPort "WriteFile function failed".
    int Write(const void *buffer, int count);
    // Writes what the line takes now, at most count bytes, without waiting;
    // returns their number (0 when the line is full or the port closed).
    // Throws EComPort "WriteFile function failed".
    int WriteSome(const void *buffer, int count);
    // Waits, for at most timeoutMs, until what was written has left the port
    // (a close discards what is still queued); false when time ran out or the
    // port is closed.
    bool WaitSent(int timeoutMs);
    // Returns at once with at most count of the bytes waiting, and their number:
    // first those the port holds, then, for more, what its reader has taken
    // from the device (bytes still in the device come with a later call).
    // Returns 0 when closed. Throws EComPort "ReadFile function failed".
    int Read(void *buffer, int count);
    // The bytes the port holds, in place: what OnRxChar was offered when it
    // runs. Stays readable until the handler returns, also after a Consume;
    // empty when closed.
    std::span<const std::uint8_t> Held() const;
    // The first count held bytes are taken, as a Read of them would take them.
    void Consume(std::size_t count);
    // Bytes a Read can give now: held by the port, or taken from the device
    // by its reader (0 when closed). Bytes still in the device are not counted.
    int InputCount() const;
    // Received bytes are offered as each read brings them rather than in
    // batches up to a millisecond late: for dialogues that wait for short
    // answers. Kept across a close.
    void SetPromptDelivery(bool prompt) { reader_.SetPrompt(prompt); }
    bool PromptDelivery() const { return reader_.Prompt(); }
    // The device's (or socket's) file descriptor while open, else -1 (for diagnostics and tests).
    int Handle() const { return fd_; }

    // Current state of what a lamp shows (all off while closed). lsRing always
    // reads false: a ring is only reported, through LedChanged. lsRx is on
    // from a read that brought bytes until none is held and a read found the
    // line empty.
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
    void ConnectingChanged(bool connecting);
    void NetNoteChanged();

private:
    // Delivery of received bytes to OnRxChar, and what stops it.
    //
    // A reader thread drains the device into its ring, so the line keeps
    // moving while handlers run and the window paints. The notifier wakes
    // handleReadable when the ring has bytes. A receive turn moves them into
    // Input with one take as large as the free room, offers everything held
    // to OnRxChar, and takes again, until the ring is empty or the turn has
    // run for its time limit; then the event loop runs again, so the window
    // stays responsive under a flood. The count offered is what was taken.
    // What a handler leaves stays held and is offered again with the next bytes.
    //
    // A handler's modal box runs the event loop: a wake-up then turns the
    // notifier off, and the turn turns it on again once the handler returns,
    // so bytes wait in the ring, and then in the device, meanwhile. Every stop
    // of events changes Session; a turn that sees it change returns without
    // touching the port, which the handler may have closed or reopened.
    struct Delivery {
        unsigned Session = 0;  // changes whenever events stop
        int Depth = 0;         // receive turns and handlers running, nested through modal boxes
        bool Closing = false;  // the close steps run: a Close from a handler does nothing
        bool Lost = false;     // the device has gone: nothing more is asked of it
        bool LineEmpty = true; // the last take from the ring found nothing
        // Notifier off because Input is full and its bytes were left; the
        // line timer looks again.
        bool Parked = false;
        ComHeldBytes Input; // read from the device and not yet taken
    };

    void startSession(); // the open device's events and handlers; throws EComPort
    void startConnecting(bool quiet);
    void connectionMade(const NetAddress &address, const NetConnected &outcome);
    ComLineSample sampleLines(int *error);
    void setNetNote(const QString &note);
    void addNetNote(const char *note);
    void applyLine(); // throws EComPort
    void applyIfOpen();
    void releaseDevice();
    void stopEvents();
    int closeSteps(std::exception_ptr &handlerError); // returns the purge error
    void handleReadable();
    void receiveTurn();
    std::size_t takeReceived(std::uint8_t *into, std::size_t room, int *error);
    void discardInput();
    void park();
    void lookAgainIfParked();
    void deliverRx(int count);
    void pollLines();
    void deviceLost(const char *text, int code);
    void setLed(TComLedSignal signal, bool on);
    int writeWithin(const void *buffer, int count, std::int64_t timeoutMs);
    void setModemLine(int bit, bool on);
    void reportError(const std::string &text);

    QString port_ = QStringLiteral("/dev/ttyS0");
    TBaudRate baudRate_ = TBaudRate::br9600;
    std::uint32_t customBaudRate_ = 9600;
    TDataBits dataBits_ = TDataBits::dbEight;
    TStopBits stopBits_ = TStopBits::sbOneStopBit;
    TParityBits parity_ = TParityBits::prNone;
    ComFlowFlags flow_;

    int fd_ = -1;
    std::unique_ptr<ComNetLink> net_; // while a network port is open
    NetConnector *connector_;
    bool quietConnect_ = false;
    QString netNote_;
    std::string netWarning_; // for the error box at the next line poll
    int updateDepth_ = 0;
    bool pendingApply_ = false;
    // From open until the first line setup: the kernel's open raised DTR and
    // RTS, which that setup drops, and a port whose first setup fails closes.
    bool firstLineSetup_ = false;
    bool rtsHandshake_ = false; // RTS under handshake as last applied
    bool dtr_ = false;
    bool rts_ = false;
    Delivery delivery_;
    ComReader reader_;
    std::array<bool, ComLedSignalCount> leds_{};
    ComLineSample lastSample_;
    QSocketNotifier *notifier_ = nullptr;
    QTimer *lineTimer_ = nullptr;
};
