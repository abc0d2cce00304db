// SPDX-License-Identifier: MIT
#include "serial/NetConnect.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

// Makes a TCP connection on a detached thread and hands the outcome to a callback through the Qt
// event loop. Start creates an Attempt that both sides share; its thread looks the name up, tries
// the addresses in turn, stores the result and writes to the done descriptor. That wakes the
// notifier, and finished takes the socket over and calls back. Cancel marks the attempt abandoned
// and lets go of it without waiting for the thread. The two text functions word the failures.
std::string NetFailureReason(int code, bool fromResolver)
{
    if (fromResolver)
        return code == EAI_NONAME || code == EAI_NODATA || code == EAI_AGAIN || code == EAI_FAIL
                   ? NetErrorText::NameNotFound
                   : ::gai_strerror(code);
    switch (code) {
    case ECONNREFUSED:
        return NetErrorText::Refused;
    case ETIMEDOUT:
        return NetErrorText::TimedOut;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENETDOWN:
        return NetErrorText::Unreachable;
    default:
        return std::strerror(code);
    }
}

std::string NetLossReason(int code, const std::string &where)
{
    switch (code) {
    case ECONNRESET: // also the reader's word for the server's end of the stream
        return NetErrorText::ResetBy + where;
    case EPIPE:
        return NetErrorText::ClosedBy + where;
    default:
        return where + ": " + NetFailureReason(code, false);
    }
}

// Shared by the connecting thread and the connector; whoever is last frees it.
struct NetConnector::Attempt {
    int done = -1;   // the thread says: finished (read by the connector's notifier)
    int cancel = -1; // the connector says: give up
    // Guards abandoned and result, which both threads touch.
    std::mutex lock;
    bool abandoned = false;
    NetConnected result;

    Attempt()
    {
        done = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        cancel = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    ~Attempt()
    {
        // Closes a socket nobody took over, such as one connected after Cancel.
        if (result.Fd >= 0)
            ::close(result.Fd);
        for (const int fd : {done, cancel})
            if (fd >= 0)
                ::close(fd);
    }
    // The socket connected to one address, or the errno value; waits at most until deadline.
    int tryAddress(const addrinfo &address, std::chrono::steady_clock::time_point deadline, int *fd);
    void run(const NetAddress &address);
};

int NetConnector::Attempt::tryAddress(const addrinfo &address, std::chrono::steady_clock::time_point deadline,
                                      int *fd)
{
    // Non-blocking, so that connect returns at once and the wait happens in poll, where cancel can
    // end it.
    const int socketFd =
        ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (socketFd < 0)
        return errno;
    if (::connect(socketFd, address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS) {
        // Saved first, since close may change errno.
        const int error = errno;
        ::close(socketFd);
        return error;
    }
    for (;;) {
        // Worked out anew each round, so an interrupted poll does not extend the deadline. Less
        // than a millisecond left rounds down to 0 and counts as timed out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::close(socketFd);
            return ETIMEDOUT;
        }
        pollfd wait[2] = {{socketFd, POLLOUT, 0}, {cancel, POLLIN, 0}};
        const int woke = ::poll(wait, 2, static_cast<int>(left.count()));
        if (woke < 0 && errno == EINTR)
            continue;
        // Looked at before the socket, so a cancel wins when both are ready.
        if (wait[1].revents != 0) {
            ::close(socketFd);
            return ECANCELED;
        }
        if (woke > 0)
            break;
    }
    // Becoming writable only says the attempt is over; SO_ERROR tells whether it succeeded.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socketFd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    if (error != 0) {
        ::close(socketFd);
        return error;
    }
    // Short requests and keystrokes go out at once.
    const int on = 1;
    ::setsockopt(socketFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    *fd = socketFd;
    return 0;
}

void NetConnector::Attempt::run(const NetAddress &address)
{
    // One deadline covers all addresses, and the lookup uses up part of it.
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo *found = nullptr;
    NetConnected outcome;
    const std::string service = std::to_string(address.Port);
    if (const int code = ::getaddrinfo(address.Host.c_str(), service.c_str(), &hints, &found); code != 0) {
        // With EAI_SYSTEM the real cause is in errno, so the code is then worded as an errno value
        // and not as a resolver one.
        outcome.Code = code == EAI_SYSTEM ? errno : code;
        outcome.Reason = NetFailureReason(outcome.Code, code != EAI_SYSTEM);
    } else {
        int error = EHOSTUNREACH;
        for (const addrinfo *at = found; at; at = at->ai_next) {
            int fd = -1;
            error = tryAddress(*at, deadline, &fd);
            if (error == 0) {
                outcome.Fd = fd;
                break;
            }
            // Cancelled or timed out ends the search. Other errors, such as a refusal, move on to
            // the next address, and the last one is reported.
            if (error == ECANCELED || error == ETIMEDOUT)
                break;
        }
        ::freeaddrinfo(found);
        if (outcome.Fd < 0) {
            outcome.Code = error;
            outcome.Reason = NetFailureReason(error, false);
        }
    }
    // Holding the lock over both steps means the result is complete before done is signalled, and
    // that nothing is signalled once Cancel has set abandoned.
    const std::lock_guard hold(lock);
    result = std::move(outcome);
    if (!abandoned) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(done, &one, sizeof one);
    }
}

NetConnector::NetConnector(QObject *parent) : QObject(parent) {}

NetConnector::~NetConnector()
{
    Cancel();
}

void NetConnector::Start(const NetAddress &address, std::function<void(NetConnected)> done)
{
    // One attempt at a time: the callback of an earlier one is dropped uncalled.
    Cancel();
    auto attempt = std::make_shared<Attempt>();
    if (attempt->done < 0 || attempt->cancel < 0) {
        NetConnected failed;
        failed.Code = errno;
        failed.Reason = std::strerror(failed.Code);
        // In this case the callback runs before Start returns; otherwise it comes from the event
        // loop.
        done(failed);
        return;
    }
    attempt_ = attempt;
    done_ = std::move(done);
    notifier_ = new QSocketNotifier(attempt->done, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &NetConnector::finished);
    // Detached: a lookup cannot be interrupted, and nobody should wait for it.
    std::thread([attempt, address] { attempt->run(address); }).detach();
}

void NetConnector::Cancel()
{
    if (!attempt_)
        return;
    {
        const std::lock_guard hold(attempt_->lock);
        // A thread still in the lookup does not see this until later. The cancel descriptor is
        // never read, so it stays readable and ends the first poll after that.
        attempt_->abandoned = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(attempt_->cancel, &one, sizeof one);
    }
    // Goes before the attempt is released, because the last release closes the descriptor the
    // notifier watches.
    delete notifier_;
    notifier_ = nullptr;
    attempt_.reset();
    done_ = nullptr;
}

void NetConnector::finished()
{
    NetConnected outcome;
    {
        const std::lock_guard hold(attempt_->lock);
        outcome = attempt_->result;
        // Without this the Attempt's destructor would close the socket being handed on.
        attempt_->result.Fd = -1; // now ours
    }
    notifier_->setEnabled(false);
    notifier_->deleteLater(); // its signal is running
    notifier_ = nullptr;
    attempt_.reset();
    // The members are cleared and the callback moved to a local before the call, so it may call
    // Start again or delete the connector; nothing here touches a member afterwards.
    const auto done = std::move(done_);
    done_ = nullptr;
    done(outcome);
}
