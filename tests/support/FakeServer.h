// SPDX-License-Identifier: MIT
#pragma once

#include "support/WaitFor.h"

#include <QString>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

// A server of our own on a localhost port, driven from the test: it records
// what the port sends and sends what the test gives it.
class FakeServer {
public:
    using Bytes = std::vector<std::uint8_t>;
    FakeServer() { listen(); }
    ~FakeServer()
    {
        dropClient();
        if (listener_ >= 0)
            ::close(listener_);
    }
    std::uint16_t port() const { return port_; }
    QString url(const char *scheme) const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port_);
    }

    // Accepts and reads what has come; for WaitFor conditions.
    void pump()
    {
        if (client_ < 0 && listener_ >= 0)
            client_ = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        std::uint8_t buffer[65536];
        while (client_ >= 0) {
            const ssize_t got = ::recv(client_, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            received.insert(received.end(), buffer, buffer + got);
        }
    }
    bool connected() { return pump(), client_ >= 0; }
    // Waits until what the port has sent contains `wanted`.
    bool waitForReceived(const Bytes &wanted)
    {
        return WaitFor([&] {
            pump();
            return std::search(received.begin(), received.end(), wanted.begin(), wanted.end())
                   != received.end();
        });
    }
    // Sends it all, waiting while the port's side is full.
    void send(const Bytes &bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t result = ::send(client_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (result < 0 && errno == EAGAIN) {
                pollfd room{client_, POLLOUT, 0};
                ASSERT_EQ(::poll(&room, 1, 30000), 1) << "the port took nothing for 30 s";
                continue;
            }
            ASSERT_GT(result, 0);
            sent += static_cast<std::size_t>(result);
        }
    }
    // Sends what goes now, without waiting; returns its count.
    std::size_t sendSome(const std::uint8_t *bytes, std::size_t count)
    {
        const ssize_t result = ::send(client_, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
        return result > 0 ? static_cast<std::size_t>(result) : 0;
    }
    void dropClient()
    {
        if (client_ >= 0)
            ::close(client_);
        client_ = -1;
    }
    // Drops the connection with a reset instead of an orderly end.
    void resetClient()
    {
        const linger now{1, 0};
        ::setsockopt(client_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        dropClient();
    }
    // A small receive buffer for the next connection: a server that stops
    // reading then holds the port's bytes back soon.
    void shrinkReceiving()
    {
        const int size = 4096;
        ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    void stopListening()
    {
        ::close(listener_);
        listener_ = -1;
    }
    void listen()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port_);
        socklen_t size = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(listener_, 4);
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size);
        port_ = ntohs(address.sin_port);
    }

    Bytes received;

private:
    int listener_ = -1;
    int client_ = -1;
    std::uint16_t port_ = 0;
};
