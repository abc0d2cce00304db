// SPDX-License-Identifier: MIT
#include "EngineDriver.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

// Carries bytes between a TransferEngine and a terminal in a single-threaded poll loop, and can
// spoil one byte on the way. Each round of Run writes pending output, checks for the end, waits
// for input or the deadline, hands over what came and ticks if due. written_ and read_ count the
// bytes of each direction and place the fault in its stream; they carry on across calls of Run. A
// failure leaves its text in error_ and Run returns false.
EngineDriver::EngineDriver(const std::string &terminalPath)
{
    fd_ = ::open(terminalPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = "cannot open " + terminalPath + ": " + std::strerror(errno);
        return;
    }
    // Raw mode keeps the terminal from echoing, translating line ends or acting on control bytes,
    // which would change binary blocks.
    termios settings{};
    ::tcgetattr(fd_, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(fd_, TCSANOW, &settings);
}

EngineDriver::~EngineDriver()
{
    Close();
}

void EngineDriver::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Lets the destructor run after an explicit Close without closing the descriptor twice.
    fd_ = -1;
}

bool EngineDriver::WriteAll(TransferEngine &engine)
{
    const auto out = engine.Output();
    std::vector<std::uint8_t> bytes(out.begin(), out.end());
    // The range is half open, so the fault falls into one write only. With 133 bytes written and
    // position 200, it hits index 67 of the next block.
    if (fault.kind != LineFault::Kind::None && fault.towardDevice && fault.position >= written_
        && fault.position < written_ + bytes.size()) {
        const auto at = static_cast<std::ptrdiff_t>(fault.position - written_);
        if (fault.kind == LineFault::Kind::Drop)
            bytes.erase(bytes.begin() + at);
        else
            bytes[static_cast<std::size_t>(at)] ^= 0x5A;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        // The descriptor does not block, so a full line shows up as EAGAIN; wait for room and try
        // the rest again.
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd wait{fd_, POLLOUT, 0};
            ::poll(&wait, 1, 100);
            continue;
        }
        if (n < 0) {
            error_ = std::string("write: ") + std::strerror(errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Counts what the engine gave, not what was written: after a drop that is one byte less, yet
    // the engine must see its whole output as gone.
    written_ += out.size();
    engine.Sent(out.size(), TransferClock::now());
    return true;
}

bool EngineDriver::Run(TransferEngine &engine, std::chrono::seconds limit)
{
    const TransferTime end = TransferClock::now() + limit;
    engine.Start(TransferClock::now());
    std::vector<std::uint8_t> buffer(16 * 1024);
    for (;;) {
        if (!engine.Output().empty() && !WriteAll(engine))
            return false;
        // Checked after the write, so an engine that has ended still gets its last bytes out, such
        // as a cancel.
        if (engine.State() != TransferState::Running && engine.Output().empty())
            return true;
        TransferTime now = TransferClock::now();
        if (now >= end) {
            error_ = "the transfer did not end in time";
            return false;
        }
        // A deadline already past gives a wait of zero. Rounding up turns 0.4 ms into 1 ms;
        // rounding down would spin until the deadline came.
        const TransferTime wake = std::min(engine.Deadline(), end);
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(std::max(wake - now, TransferTime::duration()));
        pollfd line{fd_, POLLIN, 0};
        // The cap of one second keeps a far deadline within int; waking early just costs another
        // round.
        if (::poll(&line, 1, static_cast<int>(std::min<long long>(wait.count(), 1000))) < 0
            && errno != EINTR) {
            error_ = std::string("poll: ") + std::strerror(errno);
            return false;
        }
        // Input is taken before a hang-up is looked at, so bytes sent just before the line closed
        // are not lost.
        if (line.revents & POLLIN) {
            const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
            if (n > 0) {
                auto got = static_cast<std::size_t>(n);
                if (fault.kind != LineFault::Kind::None && !fault.towardDevice && fault.position >= read_
                    && fault.position < read_ + got) {
                    const auto at = static_cast<std::size_t>(fault.position - read_);
                    if (fault.kind == LineFault::Kind::Drop) {
                        std::memmove(buffer.data() + at, buffer.data() + at + 1, got - at - 1);
                        --got;
                    } else {
                        buffer[at] ^= 0x5A;
                    }
                }
                // Uses n, not got, so a dropped byte still counts in the stream's position.
                read_ += static_cast<std::uint64_t>(n);
                engine.Received(std::span<const std::uint8_t>(buffer.data(), got), TransferClock::now());
            }
        } else if (line.revents & (POLLHUP | POLLERR)) {
            error_ = "the line hung up";
            return false;
        }
        now = TransferClock::now();
        if (now >= engine.Deadline())
            engine.Tick(now);
        // Runs before the next write, so the callback can see an answer that is still in Output().
        if (afterRound)
            afterRound(engine);
    }
}
