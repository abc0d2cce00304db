// SPDX-License-Identifier: MIT
#pragma once

#include <modbus.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A Modbus RTU slave made with libmodbus, an implementation independent of
// ours, answering on one end of a serial line from a thread of its own. Its
// map holds known values (see the constructor); tests read it through
// Registers() and Coils() after an exchange.
class ModbusDevice {
public:
    static constexpr int Slave = 17;
    static constexpr int CoilCount = 256;            // coil i is on when i % 3 == 0
    static constexpr int InputBitCount = 64;         // input i is on when i is odd
    static constexpr int RegisterCount = 0x200;      // holding register i holds 0x1000 + i
    static constexpr int InputRegisterCount = 0x100; // input register i holds 0x2000 + i

    explicit ModbusDevice(const std::string &path);
    ~ModbusDevice();
    ModbusDevice(const ModbusDevice &) = delete;
    ModbusDevice &operator=(const ModbusDevice &) = delete;

    bool isValid() const { return error_.empty(); }
    const std::string &error() const { return error_; }

    std::vector<uint16_t> Registers(int first, int count);
    std::vector<bool> Coils(int first, int count);

private:
    void Serve();

    modbus_t *context_ = nullptr;
    modbus_mapping_t *map_ = nullptr;
    std::mutex mapLock_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::string error_;
};

// The master's end of the line: raw bytes, no line discipline.
class MasterLine {
public:
    explicit MasterLine(const std::string &path);
    ~MasterLine();
    MasterLine(const MasterLine &) = delete;
    MasterLine &operator=(const MasterLine &) = delete;

    bool isValid() const { return fd_ >= 0; }

    // Writes the request and reads until the bytes read hold a whole answer
    // frame (as far as its length and CRC tell), or 5 s have passed.
    std::vector<uint8_t> Exchange(const std::vector<uint8_t> &request);

private:
    int fd_ = -1;
};
