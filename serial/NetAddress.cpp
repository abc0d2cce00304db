// SPDX-License-Identifier: MIT
#include "serial/NetAddress.h"

namespace {
// Tells network port names from device paths by their prefix, ignoring case, and splits a network
// name into scheme, host and port. A name that does not fit comes back with Error set instead of
// an exception.
constexpr const char *kRfc2217Prefix = "rfc2217://";
constexpr const char *kTcpPrefix = "tcp://";
} // namespace

std::string NetAddress::Where() const
{
    // Only an IPv6 host holds a colon. Parsing took its brackets off, so they are put back: host
    // ::1 with port 23 gives "[::1]:23".
    const bool v6 = Host.find(':') != std::string::npos;
    return (v6 ? "[" + Host + "]" : Host) + ":" + std::to_string(Port);
}

bool IsNetPort(const QString &name)
{
    return name.startsWith(QLatin1String(kRfc2217Prefix), Qt::CaseInsensitive)
           || name.startsWith(QLatin1String(kTcpPrefix), Qt::CaseInsensitive);
}

NetAddress ParseNetAddress(const QString &name)
{
    NetAddress address;
    QString rest;
    if (name.startsWith(QLatin1String(kRfc2217Prefix), Qt::CaseInsensitive)) {
        address.Scheme = NetScheme::Rfc2217;
        rest = name.mid(QLatin1String(kRfc2217Prefix).size());
    } else if (name.startsWith(QLatin1String(kTcpPrefix), Qt::CaseInsensitive)) {
        address.Scheme = NetScheme::Tcp;
        rest = name.mid(QLatin1String(kTcpPrefix).size());
    } else {
        // A device path is no error: Scheme stays None and Error empty.
        return address;
    }
    // Scheme is kept, so a malformed network name can still be told from a device path.
    const auto malformed = [&address] {
        address.Host.clear();
        address.Port = 0;
        address.Error = NetAddressFormText;
        return address;
    };
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    QString host;
    QString port;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0 || rest.mid(close + 1, 1) != QLatin1String(":"))
            return malformed();
        // For "[::1]:23" close is 4: the host is the 3 characters from 1, the port starts at 6.
        host = rest.mid(1, close - 1);
        port = rest.mid(close + 2);
    } else {
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            return malformed();
        host = rest.left(colon);
        port = rest.mid(colon + 1);
        if (host.contains(QLatin1Char(':')))
            return malformed(); // an IPv6 address needs its brackets
    }
    bool number = false;
    const uint value = port.toUInt(&number);
    if (host.isEmpty() || host.contains(QLatin1Char('/')) || !number || value == 0 || value > 65535)
        return malformed();
    address.Host = host.toStdString();
    address.Port = static_cast<std::uint16_t>(value);
    return address;
}
