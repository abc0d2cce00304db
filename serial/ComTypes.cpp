// SPDX-License-Identifier: MIT
#include "serial/ComTypes.h"

#include <array>
#include <utility>

namespace {

// Translates line settings between enum values, box texts, flow-control flags and bits per second.
// Texts and enums are tied by position: apart from data bits, a value is turned into text by
// indexing its item list, and a text is turned back by adding its index in that list to the first
// enumerator. The baud items are built from this table, so its rows must keep TBaudRate's order.
constexpr std::array<std::pair<TBaudRate, std::uint32_t>, 15> kRates{{
    {TBaudRate::br110, 110},
    {TBaudRate::br300, 300},
    {TBaudRate::br600, 600},
    {TBaudRate::br1200, 1200},
    {TBaudRate::br2400, 2400},
    {TBaudRate::br4800, 4800},
    {TBaudRate::br9600, 9600},
    {TBaudRate::br14400, 14400},
    {TBaudRate::br19200, 19200},
    {TBaudRate::br38400, 38400},
    {TBaudRate::br56000, 56000},
    {TBaudRate::br57600, 57600},
    {TBaudRate::br115200, 115200},
    {TBaudRate::br128000, 128000},
    {TBaudRate::br256000, 256000},
}};

// Items and values share an index.
template <typename T>
std::optional<T> FindItem(const QStringList &items, const QString &text, T first)
{
    // The enumerators must be consecutive from first on: "6" is found at index 1 of the data bits,
    // and dbFive (5) + 1 gives dbSix.
    for (int i = 0; i < items.size(); ++i)
        if (items[i].compare(text, Qt::CaseInsensitive) == 0)
            return static_cast<T>(static_cast<int>(first) + i);
    return std::nullopt;
}

} // namespace

ComFlowFlags FlowFlagsFor(TFlowControl flow, const ComFlowFlags &current)
{
    switch (flow) {
    case TFlowControl::fcHardware:
        return {true, true, false, false};
    case TFlowControl::fcSoftware:
        return {false, false, true, true};
    case TFlowControl::fcNone:
        return {};
    case TFlowControl::fcCustom:
        break;
    }
    return current;
}

TFlowControl FlowControlOf(const ComFlowFlags &flags)
{
    // fcCustom is left out because it hands back the flags it was given and would match anything.
    // RtsHandshake alone equals none of the three sets and so reads as fcCustom.
    for (TFlowControl flow : {TFlowControl::fcHardware, TFlowControl::fcSoftware, TFlowControl::fcNone})
        if (FlowFlagsFor(flow, flags) == flags)
            return flow;
    return TFlowControl::fcCustom;
}

std::uint32_t BaudRateValue(TBaudRate rate, std::uint32_t customRate)
{
    for (const auto &[value, bits] : kRates)
        if (value == rate)
            return bits;
    // brCustom has no row in the table, so it ends up here.
    return customRate;
}

QStringList BaudRateItems()
{
    // "Custom" takes index 0, the value of brCustom, which moves each table row up by one: br9600
    // is 7, and item 7 is "9600".
    QStringList items{QStringLiteral("Custom")};
    for (const auto &entry : kRates)
        items << QString::number(entry.second);
    return items;
}

QStringList DataBitsItems()
{
    return {"5", "6", "7", "8"};
}
QStringList StopBitsItems()
{
    return {"1", "1.5", "2"};
}
QStringList ParityItems()
{
    return {"None", "Odd", "Even", "Mark", "Space"};
}
QStringList FlowControlItems()
{
    return {"Hardware", "Software", "None", "Custom"};
}

QString BaudRateToStr(TBaudRate value)
{
    // QStringList::value gives an empty string for an index outside the list, where operator[]
    // would need a valid one.
    return BaudRateItems().value(static_cast<int>(value));
}
QString DataBitsToStr(TDataBits value)
{
    // These enumerators are the bit counts themselves, starting at 5, so they cannot index the
    // item list.
    return QString::number(static_cast<int>(value));
}
QString StopBitsToStr(TStopBits value)
{
    return StopBitsItems().value(static_cast<int>(value));
}
QString ParityToStr(TParityBits value)
{
    return ParityItems().value(static_cast<int>(value));
}
QString FlowControlToStr(TFlowControl value)
{
    return FlowControlItems().value(static_cast<int>(value));
}

std::optional<TBaudRate> StrToBaudRate(const QString &text)
{
    return FindItem(BaudRateItems(), text, TBaudRate::brCustom);
}
std::optional<TDataBits> StrToDataBits(const QString &text)
{
    return FindItem(DataBitsItems(), text, TDataBits::dbFive);
}
std::optional<TStopBits> StrToStopBits(const QString &text)
{
    return FindItem(StopBitsItems(), text, TStopBits::sbOneStopBit);
}
std::optional<TParityBits> StrToParity(const QString &text)
{
    return FindItem(ParityItems(), text, TParityBits::prNone);
}
std::optional<TFlowControl> StrToFlowControl(const QString &text)
{
    return FindItem(FlowControlItems(), text, TFlowControl::fcHardware);
}
