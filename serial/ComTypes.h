// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>

// The line settings a port runs with, and their text forms as the settings
// boxes and the settings file show them.

enum class TBaudRate {
    brCustom, // runs at TComPort::CustomBaudRate()
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200,
    br128000,
    br256000
};

enum class TDataBits { dbFive = 5, dbSix = 6, dbSeven = 7, dbEight = 8 };

enum class TStopBits { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };

enum class TParityBits { prNone, prOdd, prEven, prMark, prSpace };

// The flow box's choice. fcCustom is what a flag combination matching none of
// the other three reads as; choosing it leaves the flags as they are.
enum class TFlowControl { fcHardware, fcSoftware, fcNone, fcCustom };

// Which setting a settings box edits.
enum class TComProperty { cpNone, cpPort, cpBaudRate, cpDataBits, cpStopBits, cpParity, cpFlowControl };

// What a status lamp shows.
enum class TComLedSignal { lsConn, lsCTS, lsDSR, lsRLSD, lsRing, lsTx, lsRx };
// How many signals there are; lsRx stays the last.
inline constexpr std::size_t ComLedSignalCount = static_cast<std::size_t>(TComLedSignal::lsRx) + 1;

// The flow-control flags behind TFlowControl. DTR control always stays
// "disable" and DSR output flow always off, so they have no fields here.
struct ComFlowFlags {
    bool RtsHandshake = false; // RTS raised and dropped by the driver
    bool OutCTSFlow = false;   // output waits while CTS is low
    bool XonXoffIn = false;    // the driver sends XOFF/XON as its input fills
    bool XonXoffOut = false;   // output stops at a received XOFF until XON
    friend bool operator==(const ComFlowFlags &, const ComFlowFlags &) = default;
};

// The flags a flow choice stands for; fcCustom returns `current` unchanged.
ComFlowFlags FlowFlagsFor(TFlowControl flow, const ComFlowFlags &current);
// The choice a set of flags reads as (fcCustom when it is none of the other three).
TFlowControl FlowControlOf(const ComFlowFlags &flags);

// Line speed in bits per second of a rate; brCustom gives `customRate`.
std::uint32_t BaudRateValue(TBaudRate rate, std::uint32_t customRate);

// Item texts of the settings boxes, in box order ("Custom", "110", ...).
QStringList BaudRateItems();
QStringList DataBitsItems();
QStringList StopBitsItems();
QStringList ParityItems();
QStringList FlowControlItems();

// Text form of each value, as in the item lists above.
QString BaudRateToStr(TBaudRate value);
QString DataBitsToStr(TDataBits value);
QString StopBitsToStr(TStopBits value);
QString ParityToStr(TParityBits value);
QString FlowControlToStr(TFlowControl value);

// Value of an item text, compared ignoring case; nothing for any other text.
std::optional<TBaudRate> StrToBaudRate(const QString &text);
std::optional<TDataBits> StrToDataBits(const QString &text);
std::optional<TStopBits> StrToStopBits(const QString &text);
std::optional<TParityBits> StrToParity(const QString &text);
std::optional<TFlowControl> StrToFlowControl(const QString &text);
