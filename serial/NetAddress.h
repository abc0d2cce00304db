// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>
#include <string>

// A port name that reaches a serial line across the network:
// "rfc2217://HOST:PORT" (Telnet with the Com Port option) or "tcp://HOST:PORT"
// (the bytes alone). HOST is a name, an IPv4 address or a bracketed IPv6 one.
enum class NetScheme { None, Tcp, Rfc2217 };

struct NetAddress {
    NetScheme Scheme = NetScheme::None; // None: a device path
    std::string Host;                   // without the brackets
    std::uint16_t Port = 0;
    std::string Error; // why a network name is malformed; empty when it is not
    // "HOST:PORT" as the name gave it, for messages.
    std::string Where() const;
};

NetAddress ParseNetAddress(const QString &name);
bool IsNetPort(const QString &name);

// Why a network name is malformed.
inline constexpr const char *NetAddressFormText = "a network port is rfc2217://HOST:PORT or tcp://HOST:PORT";
