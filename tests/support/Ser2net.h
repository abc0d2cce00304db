// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>

// ser2net in front of a device, on a free localhost port, with a YAML
// configuration file of its own in a temporary folder; ends with the object.
//
//     Ser2net server(pair.first(), Ser2net::Mode::Rfc2217);
//     ASSERT_TRUE(server.isValid()) << server.error().toStdString();
//     port.SetPort(server.url());
class Ser2net {
public:
    enum class Mode { Raw, Rfc2217 };
    Ser2net(const QString &device, Mode mode); // starts it and waits until it listens
    ~Ser2net();
    Ser2net(const Ser2net &) = delete;
    Ser2net &operator=(const Ser2net &) = delete;

    bool isValid() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    std::uint16_t port() const { return port_; }
    QString url() const;           // rfc2217://127.0.0.1:PORT or tcp://127.0.0.1:PORT
    QString configuration() const; // the YAML text it runs with
    void stop();                   // ends it and waits: its clients lose the connection
    bool restart();                // starts it again on the same port

private:
    bool start();

    QTemporaryDir dir_;
    QProcess process_;
    QString device_;
    Mode mode_;
    std::uint16_t port_ = 0;
    QString error_;
};

// True while something listens on the localhost TCP port.
bool ListensOn(std::uint16_t port);
// A TCP port nothing listens on now.
std::uint16_t FreeTcpPort();
