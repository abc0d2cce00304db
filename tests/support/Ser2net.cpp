// SPDX-License-Identifier: MIT
#include "support/Ser2net.h"

#include "support/WaitFor.h"

#include <QFile>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Picks a localhost port, writes a configuration that names it, starts ser2net and waits until the
// kernel's tables show the port listening. The port is chosen once, in the constructor, so url()
// stays the same through stop() and restart(). A failed start leaves its reason in error_, which
// isValid() reads.
std::uint16_t FreeTcpPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so sin_port is 0 and bind lets the kernel choose a port; getsockname then tells
    // which. Closing the socket gives the port up again, so it is not reserved.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Read from the kernel's table, so that no probing connection reaches the server.
bool ListensOn(std::uint16_t port)
{
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The tables write the port as four hexadecimal digits: 8080 becomes ":1F90 ". The colon
        // and the space keep it from matching part of a longer field.
        const QString local = QStringLiteral(":%1 ").arg(port, 4, 16, QLatin1Char('0')).toUpper();
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Field 1 is the local address and field 3 the state, where 0A means listening; a
            // connection on the same port has another state. The size test drops the empty last
            // line.
            if (fields.size() > 3 && (fields[1] + ' ').toUpper().endsWith(local.toLatin1())
                && fields[3] == "0A")
                return true;
        }
    }
    return false;
}

Ser2net::Ser2net(const QString &device, Mode mode) : device_(device), mode_(mode)
{
    port_ = FreeTcpPort();
    start();
}

Ser2net::~Ser2net()
{
    stop();
}

QString Ser2net::url() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(mode_ == Mode::Raw ? "tcp" : "rfc2217").arg(port_);
}

QString Ser2net::configuration() const
{
    const QString accepter =
        mode_ == Mode::Raw ? QStringLiteral("tcp") : QStringLiteral("telnet(rfc2217),tcp");
    return QStringLiteral("connection: &line\n"
                          "  accepter: %1,127.0.0.1,%2\n"
                          "  connector: serialdev,%3,9600n81,local\n")
        .arg(accepter)
        .arg(port_)
        .arg(device_);
}

bool Ser2net::start()
{
    error_.clear();
    const QString config = dir_.filePath(QStringLiteral("ser2net.yaml"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(configuration().toUtf8()) < 0) {
        error_ = QStringLiteral("cannot write ") + config;
        return false;
    }
    // Closed first, so that buffered text is in the file when ser2net reads it.
    file.close();
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // With -n ser2net stays in the foreground, so process_ is the server itself and stop() reaches
    // it.
    process_.start(QStringLiteral("ser2net"),
                   {QStringLiteral("-n"), QStringLiteral("-c"), config, QStringLiteral("-P"),
                    dir_.filePath(QStringLiteral("ser2net.pid"))});
    if (!process_.waitForStarted()) {
        error_ = QStringLiteral("ser2net did not start: ") + process_.errorString();
        return false;
    }
    // The wait also ends when the process does, so a refused configuration fails early; the second
    // ListensOn() tells the two outcomes apart.
    if (!WaitFor([this] { return ListensOn(port_) || process_.state() != QProcess::Running; })
        || !ListensOn(port_)) {
        error_ = QStringLiteral("ser2net does not listen: ") + QString::fromLocal8Bit(process_.readAll());
        return false;
    }
    return true;
}

void Ser2net::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished();
}

bool Ser2net::restart()
{
    stop();
    return start();
}
