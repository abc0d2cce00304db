// SPDX-License-Identifier: MIT
#pragma once

#include "serial/NetAddress.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

// The reasons a connection fails, as the error names them.
namespace NetErrorText {
inline constexpr const char *NameNotFound = "name not found";
inline constexpr const char *Refused = "connection refused";
inline constexpr const char *TimedOut = "no answer (timed out)";
inline constexpr const char *Unreachable = "host unreachable";
inline constexpr const char *ResetBy = "connection reset by "; // + HOST:PORT
inline constexpr const char *ClosedBy = "connection closed by ";
inline constexpr const char *StoppedReading = "stopped reading";
} // namespace NetErrorText

// The reason an errno value (or, with fromResolver, a getaddrinfo code) gives
// for a failed connection.
std::string NetFailureReason(int code, bool fromResolver);
// The line that names the server and the reason when a connection made
// fails: "connection reset by lab-pi:3001", "lab-pi:3001: host unreachable".
std::string NetLossReason(int code, const std::string &where);

// What a connection attempt ends with: a connected non-blocking socket, or
// none with the errno value (a getaddrinfo code for a name not found) and the
// reason.
struct NetConnected {
    int Fd = -1;
    int Code = 0;
    std::string Reason;
};

// Connects to a network port without blocking the thread that asks: the name
// is looked up and each of its addresses tried on a thread of its own, within
// one time-out. The result comes back through the event loop of the thread
// that called Start. An attempt given up (Cancel, or the object going) closes
// its socket itself, however late the lookup returns.
class NetConnector : public QObject {
    Q_OBJECT
public:
    explicit NetConnector(QObject *parent = nullptr);
    ~NetConnector() override;

    static constexpr std::chrono::milliseconds kTimeout{5000};

    void Start(const NetAddress &address, std::function<void(NetConnected)> done);
    void Cancel();
    bool Running() const { return attempt_ != nullptr; }

private:
    struct Attempt;
    void finished();

    std::shared_ptr<Attempt> attempt_;
    QSocketNotifier *notifier_ = nullptr;
    std::function<void(NetConnected)> done_;
};
