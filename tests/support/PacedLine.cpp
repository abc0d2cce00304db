// SPDX-License-Identifier: MIT
#include "support/PacedLine.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr auto Step = std::chrono::milliseconds(2);

bool makeRaw(int fd)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return false;
    ::cfmakeraw(&settings);
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

// One way of the line: bytes are read only as the pace allows and written on
// whole; what the far side does not take yet waits here.
struct Way {
    int from = -1;
    int to = -1;
    // The master in packet mode: each read starts with a status byte.
    bool packet = false;
    double allowance = 0; // bytes the pace allows now
    std::vector<std::uint8_t> pending;

    void turn(double add, double most)
    {
        allowance = std::min(allowance + add, most);
        if (pending.empty() && allowance >= 1)
            take();
        while (!pending.empty()) {
            const ssize_t n = ::write(to, pending.data(), pending.size());
            if (n <= 0)
                return; // full, or gone: tried again next turn
            pending.erase(pending.begin(), pending.begin() + n);
        }
    }

    void take()
    {
        std::uint8_t buffer[4097];
        const std::size_t lead = packet ? 1 : 0;
        const auto wanted = std::min(sizeof buffer - lead, static_cast<std::size_t>(allowance)) + lead;
        const ssize_t n = ::read(from, buffer, wanted);
        if (n <= static_cast<ssize_t>(lead)) {
            if (n == 1 && packet && (buffer[0] & TIOCPKT_FLUSHWRITE))
                discardQueued();
            return;
        }
        pending.assign(buffer + lead, buffer + n);
        allowance -= static_cast<double>(n) - static_cast<double>(lead);
    }

    // The side under test discarded its output (a close does): like a UART's
    // queue, what the line has not carried yet is gone.
    void discardQueued()
    {
        pending.clear();
        std::uint8_t buffer[4097];
        while (::read(from, buffer, sizeof buffer) > 1) {}
    }
};

} // namespace

PacedLine::PacedLine(std::string farPath, int bytesPerSecond)
    : farPath_(std::move(farPath))
    , rate_(std::max(bytesPerSecond, 1))
{
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) {
        error_ = std::string("openpty: ") + std::strerror(errno);
        return;
    }
    const char *name = ::ptsname(master_);
    path_ = name ? name : "";
    // The settings stay with the terminal while the master is open.
    const bool raw = makeRaw(slave);
    ::close(slave);
    if (!raw || path_.empty()) {
        error_ = "cannot set up the pseudo-terminal";
        return;
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Packet mode tells of a flush of the output, which a UART's queue obeys.
    int on = 1;
    if (::ioctl(master_, TIOCPKT, &on) != 0) {
        error_ = std::string("TIOCPKT: ") + std::strerror(errno);
        return;
    }
    thread_ = std::thread([this] { carry(); });
}

PacedLine::~PacedLine()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (master_ >= 0)
        ::close(master_);
}

void PacedLine::carry()
{
    // Until the side under test opens its end, the master hangs up.
    for (;;) {
        if (stop_)
            return;
        pollfd opened{master_, POLLIN, 0};
        if (::poll(&opened, 1, 0) >= 0 && !(opened.revents & POLLHUP))
            break;
        std::this_thread::sleep_for(Step);
    }
    const int far = ::open(farPath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (far < 0)
        return;
    makeRaw(far);
    Way toDevice{master_, far, true, 0, {}};
    Way fromDevice{far, master_, false, 0, {}};
    // A few bytes a turn; a pause never saves up more than a few turns' worth.
    const double most = std::max(8.0, rate_ * 0.008);
    auto last = std::chrono::steady_clock::now();
    while (!stop_) {
        std::this_thread::sleep_for(Step);
        const auto now = std::chrono::steady_clock::now();
        const double add = rate_ * std::chrono::duration<double>(now - last).count();
        last = now;
        toDevice.turn(add, most);
        fromDevice.turn(add, most);
    }
    ::close(far);
}
