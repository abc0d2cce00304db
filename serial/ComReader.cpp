// SPDX-License-Identifier: MIT
#include "serial/ComReader.h"

#include "serial/ComErrno.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// What a fast line brings while the GUI thread paints a few frames.
constexpr std::size_t RingBytes = 4 * 1024 * 1024;
// The GUI thread is woken for a batch of bytes, not for each read: bytes wait
// for their wake-up at most a millisecond, so the time a line is shown with is
// that close to its arrival. A line that brings more than any serial line can
// in that millisecond floods: its bytes are shown in batches up to 5 ms apart,
// well within a frame.
constexpr std::size_t SignalAfterBytes = 128 * 1024;
constexpr std::chrono::microseconds SignalAfter{1000};
constexpr std::size_t FloodBytesPerSignal = 32 * 1024;
constexpr std::chrono::microseconds SignalAfterInFlood{5000};

int makeEventFd()
{
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    return fd;
}

} // namespace

ComReader::ComReader() : capacity_(RingBytes) {}

ComReader::~ComReader()
{
    Stop();
    for (const int fd : {wakeGui_, wakeReader_})
        if (fd >= 0)
            ::close(fd);
}

void ComReader::Start(int fd, Filter filter, bool zeroReadEnds)
{
    if (Running())
        return;
    if (wakeGui_ < 0)
        wakeGui_ = makeEventFd();
    if (wakeReader_ < 0)
        wakeReader_ = makeEventFd();
    if (!ring_)
        ring_.reset(new std::uint8_t[capacity_]); // left unset: pages are touched as bytes come
    drain(wakeGui_);
    drain(wakeReader_);
    head_ = 0;
    signaledHead_ = 0;
    tail_ = 0;
    error_ = 0;
    stop_ = false;
    roomWanted_ = false;
    thread_ =
        std::thread([this, fd, filter = std::move(filter), zeroReadEnds] { run(fd, filter, zeroReadEnds); });
    ::pthread_setname_np(thread_.native_handle(), ComReaderThreadName);
}

void ComReader::Stop()
{
    if (!Running())
        return;
    stop_ = true;
    signal(wakeReader_);
    thread_.join();
}

void ComReader::signal(int eventFd)
{
    const std::uint64_t one = 1;
    // Fails only when the counter is near its limit, and then it is set anyway.
    [[maybe_unused]] const ssize_t written = ::write(eventFd, &one, sizeof one);
}

void ComReader::drain(int eventFd)
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(eventFd, &count, sizeof count);
}

void ComReader::run(int fd, const Filter &filter, bool zeroReadEnds)
{
    bool hungUp = false;
    bool ready = false; // poll said the device has bytes, or has hung up
    while (!stop_) {
        if (!ready) {
            // A driver hands over a few KiB a read, and the next are rarely
            // there at once: wait first, then read.
            pollfd wait[2] = {{wakeReader_, POLLIN, 0}, {fd, POLLIN, 0}};
            timespec left{};
            const bool waiting = unsignaled() > 0;
            if (waiting) {
                const auto now = Clock::now();
                if (now >= signalBy_) {
                    signalGui();
                    continue;
                }
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(signalBy_ - now).count();
                left = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            }
            const int woke = ::ppoll(wait, 2, waiting ? &left : nullptr, nullptr);
            if (woke <= 0)
                continue; // the time to show what came is up, or interrupted
            if (wait[0].revents & POLLIN)
                drain(wakeReader_);
            hungUp = wait[1].revents & (POLLHUP | POLLERR | POLLNVAL);
            ready = wait[1].revents != 0;
            continue;
        }
        const std::uint64_t head = head_.load(std::memory_order_relaxed);
        const std::size_t held = static_cast<std::size_t>(head - tail_.load());
        if (held == capacity_) {
            waitForRoom();
            continue;
        }
        const std::size_t at = static_cast<std::size_t>(head % capacity_);
        const std::size_t room = std::min(capacity_ - held, capacity_ - at);
        const ssize_t got = ::read(fd, ring_.get() + at, room);
        if (got > 0) {
            const std::size_t kept = filter ? filter(ring_.get() + at, static_cast<std::size_t>(got))
                                            : static_cast<std::size_t>(got);
            if (kept > 0)
                publish(kept);
            // Only a read that filled the room may have left bytes behind.
            ready = static_cast<std::size_t>(got) == room;
            continue;
        }
        if (got == 0 && zeroReadEnds) {
            finish(ECONNRESET);
            return;
        }
        if (got < 0) {
            const int error = errno;
            const ComErrnoKind kind = ClassifyComErrno(error);
            if (kind == ComErrnoKind::Interrupted)
                continue;
            if (kind != ComErrnoKind::NothingNow) {
                finish(error);
                return;
            }
        }
        // Nothing now. A device that has hung up says so to poll at once and
        // for good; once a read after that finds nothing, reading ends.
        if (hungUp) {
            finish(EIO);
            return;
        }
        ready = false;
    }
}

// Bytes at the head are there for the GUI thread. It is woken when a batch
// has come, or when the first bytes not yet shown have waited long enough.
void ComReader::publish(std::size_t count)
{
    const auto now = Clock::now();
    if (unsignaled() == 0) {
        firstUnsignaledAt_ = now;
        signalBy_ = now + SignalAfter;
    }
    head_.store(head_.load(std::memory_order_relaxed) + count);
    const std::size_t notTold = unsignaled();
    if (notTold >= SignalAfterBytes || prompt_.load(std::memory_order_relaxed)) {
        signalGui();
    } else if (now >= signalBy_) {
        if (notTold >= FloodBytesPerSignal && signalBy_ < firstUnsignaledAt_ + SignalAfterInFlood)
            signalBy_ = firstUnsignaledAt_ + SignalAfterInFlood;
        else
            signalGui();
    }
}

void ComReader::signalGui()
{
    signaledHead_.store(head_.load(std::memory_order_relaxed));
    signal(wakeGui_);
}

void ComReader::finish(int error)
{
    error_.store(error);
    signalGui();
}

void ComReader::waitForRoom()
{
    roomWanted_.store(true);
    if (head_.load(std::memory_order_relaxed) - tail_.load() < capacity_ || stop_)
        return; // room was made meanwhile
    pollfd wait{wakeReader_, POLLIN, 0};
    ::poll(&wait, 1, -1);
    drain(wakeReader_);
}

std::size_t ComReader::Take(std::uint8_t *into, std::size_t room)
{
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    const std::uint64_t head = head_.load();
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(head - tail, room));
    if (count == 0)
        return 0;
    const std::size_t at = static_cast<std::size_t>(tail % capacity_);
    const std::size_t first = std::min(count, capacity_ - at);
    std::memcpy(into, ring_.get() + at, first);
    std::memcpy(into + first, ring_.get(), count - first);
    tail_.store(tail + count);
    if (roomWanted_.load() && roomWanted_.exchange(false))
        signal(wakeReader_);
    return count;
}

void ComReader::Rest()
{
    // A wake-up is given after the bytes it is for: when one spent here was
    // for bytes not yet taken, it is given again. Bytes not yet told of bring
    // their own in time.
    drain(wakeGui_);
    if (signaledHead_.load() > tail_.load(std::memory_order_relaxed) || error_.load() != 0)
        signal(wakeGui_);
}

std::size_t ComReader::Waiting() const
{
    return static_cast<std::size_t>(head_.load() - tail_.load(std::memory_order_relaxed));
}

void ComReader::Discard()
{
    if (!Running())
        tail_.store(head_.load());
}

int ComReader::Error() const
{
    // The end is stored after the last bytes: read it first.
    const int error = error_.load();
    return error != 0 && Waiting() == 0 ? error : 0;
}
