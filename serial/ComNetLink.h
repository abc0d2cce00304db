// SPDX-License-Identifier: MIT
#pragma once

#include "serial/ComLineCalls.h"
#include "serial/ComLineSetup.h"
#include "serial/NetAddress.h"
#include "serial/TelnetCodec.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// What Service found besides an error, each told once for the connection's
// life (a stall once until the server reads again).
struct ComNetEvents {
    bool RefusedNow = false;  // the server has just refused the Com Port option
    bool OverlongNow = false; // it sent a subnegotiation too long to hold
    bool StalledNow = false;  // it takes nothing more: answers were dropped
};

// The line of a network port: a connected socket, plain for tcp://, Telnet
// with the Com Port option for rfc2217://. The port's reader thread reads the
// socket and passes each read through Decode; everything else runs on the GUI
// thread. Requests are sent and never waited for: answers are used when
// Service finds them. Owns the socket.
//
// A server may send commands faster than they are answered and read nothing:
// what waits in either direction is bounded. A command repeated in a row is
// kept once (its answer would not change), at most MaxFound wait for Service,
// and at most MaxQueued bytes wait to be sent; more is dropped.
class ComNetLink {
public:
    static constexpr std::size_t MaxFound = 4096;
    static constexpr std::size_t MaxQueued = 64 * 1024;

    ComNetLink(const NetAddress &address, int fd);
    ~ComNetLink();
    ComNetLink(const ComNetLink &) = delete;
    ComNetLink &operator=(const ComNetLink &) = delete;

    int Fd() const { return fd_; }
    const NetAddress &Address() const { return address_; }
    bool Telnet() const { return address_.Scheme == NetScheme::Rfc2217; }

    // Reader thread: takes the Telnet commands out of count bytes in place and
    // returns how many data bytes are left at the front.
    std::size_t Decode(std::uint8_t *bytes, std::size_t count);

    // The opening negotiation, with the settings and line levels to send once
    // the server agrees. Returns the errno value of a failed send, else 0.
    int Start(const ComLineSettings &settings, bool dtr, bool rts);
    // New settings: sent at once when the option is agreed, else when it is.
    int Apply(const ComLineSettings &settings);
    int SetLevel(bool dtr, bool on);
    // Data, escaped as the option needs, within timeoutMs (0: what goes now).
    TComWritten Write(const void *buffer, int count, std::int64_t timeoutMs);
    // Answers what the reader found and sends what waits. Returns the errno
    // value of a failed send, else 0; `events` says what else happened.
    int Service(ComNetEvents &events);
    // Bytes waiting to be sent before any other.
    std::size_t Queued() const { return pending_.size(); }
    // Commands the reader found that wait for Service.
    std::size_t Found();

    // The modem lines as the server last told them (all low until it does).
    ComLineSample Sample() const;
    const ComServerLine &ServerLine() const { return line_; }
    bool ComPortRefused() const { return options_.ComPortRefused(); }

private:
    int sendControl(const std::vector<std::uint8_t> &bytes);
    int flushPending(std::chrono::steady_clock::time_point deadline);
    int sendLine();

    NetAddress address_;
    int fd_;
    TelnetReceiver receiver_;             // the reader thread's
    std::vector<TelnetCommand> commands_; // the reader thread's, found in one slice
    std::size_t overlongPassed_ = 0;      // the reader thread's: what overlong_ was given
    std::mutex foundLock_;
    std::vector<TelnetCommand> found_; // from the reader thread to Service
    std::size_t overlong_ = 0;         // subnegotiations the reader dropped, under foundLock_
    bool overlongTold_ = false;
    bool queueFull_ = false; // a control sequence found no room
    bool stallTold_ = false; // until the queue runs empty again
    TelnetOptions options_;
    ComServerLine line_;
    ComLineSettings settings_;
    bool dtr_ = false;
    bool rts_ = false;
    bool agreedSent_ = false;           // the settings went out since the option was agreed
    std::vector<std::uint8_t> pending_; // bytes that must go out before any other
    std::vector<std::uint8_t> encoded_;
};
