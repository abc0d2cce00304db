// SPDX-License-Identifier: MIT
#include "ModbusDevice.h"

#include "ModbusRtuAnswerDecoder.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// Sets up both ends of a serial line for the tests: a libmodbus slave that answers from its own
// thread, and a raw master that sends a request and collects the answer. The slave's map is filled
// before the thread starts; from then on mapLock_ keeps replies and the tests' reads of the map
// apart. Failures to open are kept as an error text or a negative descriptor, so isValid() has to
// be checked before anything else is called.
ModbusDevice::ModbusDevice(const std::string &path)
{
    context_ = modbus_new_rtu(path.c_str(), 9600, 'N', 8, 1);
    if (!context_) {
        error_ = "modbus_new_rtu failed";
        return;
    }
    modbus_set_slave(context_, Slave);
    if (modbus_connect(context_) != 0) {
        error_ = std::string("modbus_connect: ") + modbus_strerror(errno);
        return;
    }
    map_ = modbus_mapping_new(CoilCount, InputBitCount, RegisterCount, InputRegisterCount);
    if (!map_) {
        error_ = "modbus_mapping_new failed";
        return;
    }
    for (int i = 0; i < CoilCount; ++i)
        map_->tab_bits[i] = i % 3 == 0;
    for (int i = 0; i < InputBitCount; ++i)
        map_->tab_input_bits[i] = i % 2 == 1;
    for (int i = 0; i < RegisterCount; ++i)
        map_->tab_registers[i] = uint16_t(0x1000 + i);
    for (int i = 0; i < InputRegisterCount; ++i)
        map_->tab_input_registers[i] = uint16_t(0x2000 + i);
    // Wakes up now and then to see whether it should end.
    modbus_set_indication_timeout(context_, 0, 100000);
    thread_ = std::thread(&ModbusDevice::Serve, this);
}

// The thread must have ended before the map and context it uses are freed. On a quiet line the
// join waits for about one indication timeout, 0.1 s. After a failed constructor the thread and
// the map may not exist, hence the tests.
ModbusDevice::~ModbusDevice()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (map_)
        modbus_mapping_free(map_);
    if (context_) {
        modbus_close(context_);
        modbus_free(context_);
    }
}

void ModbusDevice::Serve()
{
    std::vector<uint8_t> request(MODBUS_RTU_MAX_ADU_LENGTH);
    while (!stop_) {
        const int length = modbus_receive(context_, request.data());
        // A timeout gives -1 and a request for another slave 0; both lead back to the check of
        // stop_.
        if (length > 0) {
            // Taken after the wait, so a reader of the map is not held up while the line is idle.
            std::lock_guard lock(mapLock_);
            modbus_reply(context_, request.data(), length, map_);
        }
    }
}

// Returns a copy. The range is not checked, so first + count must stay within RegisterCount.
std::vector<uint16_t> ModbusDevice::Registers(int first, int count)
{
    std::lock_guard lock(mapLock_);
    return {map_->tab_registers + first, map_->tab_registers + first + count};
}

std::vector<bool> ModbusDevice::Coils(int first, int count)
{
    std::lock_guard lock(mapLock_);
    return std::vector<bool>(map_->tab_bits + first, map_->tab_bits + first + count);
}

MasterLine::MasterLine(const std::string &path)
{
    // Reads and writes must not block, or Exchange could not keep its deadline.
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0)
        return;
    termios settings{};
    tcgetattr(fd_, &settings);
    // Without raw mode the terminal could echo bytes or translate 0x0A and 0x0D inside a frame.
    cfmakeraw(&settings);
    tcsetattr(fd_, TCSANOW, &settings);
}

MasterLine::~MasterLine()
{
    if (fd_ >= 0)
        close(fd_);
}

std::vector<uint8_t> MasterLine::Exchange(const std::vector<uint8_t> &request)
{
    // Drops what an earlier exchange left behind, so it is not taken for this answer.
    tcflush(fd_, TCIOFLUSH);
    size_t written = 0;
    while (written < request.size()) {
        const ssize_t n = write(fd_, request.data() + written, request.size() - written);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return {};
        if (n > 0)
            written += size_t(n);
    }
    std::vector<uint8_t> answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd waiting{fd_, POLLIN, 0};
        // Short waits let the deadline be checked again.
        if (poll(&waiting, 1, 100) <= 0)
            continue;
        uint8_t block[256];
        const ssize_t n = read(fd_, block, sizeof block);
        if (n <= 0)
            continue;
        answer.insert(answer.end(), block, block + n);
        // A new decoder gets all the bytes so far, so nothing carries over between reads.
        modbus_rtu::AnswerDecoder whole;
        if (!whole.Feed(answer.data(), answer.size()).frames.empty())
            return answer;
    }
    return answer;
}
