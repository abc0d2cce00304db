// SPDX-License-Identifier: MIT
#pragma once

#include "input/transfer/TransferEngine.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// One byte of the stream between the engine and the device, lost or changed
// on its way, as a noisy line does.
struct LineFault {
    enum class Kind { None, Drop, Corrupt };
    Kind kind = Kind::None;
    bool towardDevice = true;   // in what the engine writes, or in what it reads
    std::uint64_t position = 0; // counted from the first byte in that direction
};

// Drives an engine on a terminal with poll() and the real clock, as the page
// does on the port: writes Output(), feeds what comes in, ticks at Deadline().
class EngineDriver {
public:
    explicit EngineDriver(const std::string &terminalPath); // opens it raw
    ~EngineDriver();
    EngineDriver(const EngineDriver &) = delete;
    EngineDriver &operator=(const EngineDriver &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    std::string error() const { return error_; }
    int descriptor() const { return fd_; }

    LineFault fault;
    // Called after each round, e.g. to cancel once some blocks are through.
    std::function<void(TransferEngine &)> afterRound;

    // Runs until the engine has ended and its last bytes are written, the
    // line hangs up, or limit passes. False with error() when it did not end.
    bool Run(TransferEngine &engine, std::chrono::seconds limit);
    // Closes the terminal: the peer sees the line go away.
    void Close();

private:
    bool WriteAll(TransferEngine &engine);

    int fd_ = -1;
    std::string error_;
    std::uint64_t written_ = 0;
    std::uint64_t read_ = 0;
};
