// SPDX-License-Identifier: MIT
#pragma once

#include "support/WaitFor.h"

#include <QString>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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
    void send(const Bytes &bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t result = ::send(client_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            ASSERT_GT(result, 0);
            sent += static_cast<std::size_t>(result);
        }
    }
    void dropClient()
    {
        if (client_ >= 0)
            ::close(client_);
        client_ = -1;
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
