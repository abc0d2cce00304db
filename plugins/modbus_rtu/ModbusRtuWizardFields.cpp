// SPDX-License-Identifier: MIT
#include "ModbusRtuWizardFields.h"

#include "ModbusRtuRequest.h"

namespace modbus_rtu {

// Turns the wizard's text fields into the parameter bytes of one command. ParametersFromFields
// reads numbers through ParseNumber and lists through SplitList, and appends the bytes in the
// order EncodeRequest expects. It finishes by running EncodeRequest on them, so the protocol's own
// rules, such as reserved slave addresses, are not repeated here. A failure at any stage gives a
// message and no bytes.
std::optional<unsigned> ParseNumber(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    std::string digits = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    int base = 10;
    // More than two characters are required, so a bare "0x" stays decimal and is refused at the x.
    // In the same way a lone "h" is no number.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.erase(0, 2);
        base = 16;
    } else if (digits.size() > 1 && (digits.back() == 'h' || digits.back() == 'H')) {
        digits.pop_back();
        base = 16;
    }
    unsigned long value = 0;
    for (const char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * unsigned(base) + unsigned(digit);
        // Testing after each digit keeps the next step from overflowing: 0xFFFFFF * 16 + 15 still
        // fits in 32 bits, however long the text is.
        if (value > 0xFFFFFF)
            return std::nullopt; // far beyond any Modbus field
    }
    return unsigned(value);
}

namespace {

std::vector<std::string> SplitList(const std::string &text)
{
    std::vector<std::string> items;
    std::string item;
    // The added blank ends the last item, which would otherwise never be stored. Empty items are
    // skipped, so "1, 2;;3" gives three.
    for (const char c : text + ' ') {
        if (c == ' ' || c == '\t' || c == ',' || c == ';') {
            if (!item.empty())
                items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    return items;
}

ParametersResult Wrong(std::string text)
{
    return {{}, std::move(text)};
}

// The quantity and byte count that lead a multiple write's values, or why
// there are too many values for one request.
std::optional<std::string> AddQuantity(const Command &command, const char *caption, size_t quantity,
                                       Bytes &params)
{
    const int most = QuantityRuleOf(command).maximum;
    // Must come before the casts below, which would silently cut a larger quantity.
    if (quantity > size_t(most))
        return std::string(caption) + ": " + std::to_string(quantity) + " are more than "
               + std::to_string(most);
    params.push_back(uint8_t(quantity >> 8));
    params.push_back(uint8_t(quantity & 0xFF));
    params.push_back(uint8_t(DataByteCount(command.kind, quantity)));
    return std::nullopt;
}

} // namespace

ParametersResult ParametersFromFields(const Command &command, const WizardFields &fields)
{
    // Reports through error and still returns a number, 0 for unreadable text, so the caller
    // appends bytes either way. The bytes mean nothing until error has been looked at.
    const auto field = [](const char *caption, const std::string &text, unsigned maximum,
                          std::optional<std::string> &error) -> unsigned {
        const std::optional<unsigned> value = ParseNumber(text);
        if (!value)
            error = std::string(caption) + ": \"" + text + "\" is no number (decimal, or hex as 0x1F or 1Fh)";
        else if (*value > maximum)
            error = std::string(caption) + " " + NumberText(*value) + " is above " + std::to_string(maximum);
        return value.value_or(0);
    };
    std::optional<std::string> error;
    Bytes params;
    // Width 2 writes the high byte first; any other width writes just the low byte.
    const auto push = [&params](unsigned value, int width) {
        if (width == 2)
            params.push_back(uint8_t(value >> 8));
        params.push_back(uint8_t(value & 0xFF));
    };

    // The limit is what fits in the byte. Addresses from 248 to 255 get past here and are refused
    // by EncodeRequest with its own message.
    push(field("Slave address", fields.slave, 0xFF, error), 1);
    // Looked at before the next field is read, as a later failure would overwrite the message.
    if (error)
        return Wrong(*error);
    push(field(command.kind == RequestKind::WriteSingleCoil       ? "Coil address"
               : command.kind == RequestKind::WriteSingleRegister ? "Register address"
                                                                  : "Start address",
               fields.address, 0xFFFF, error),
         2);
    if (error)
        return Wrong(*error);

    switch (command.kind) {
    case RequestKind::ReadBits:
    case RequestKind::ReadRegisters:
        push(field("Quantity", fields.quantity, 0xFFFF, error), 2);
        break;
    case RequestKind::WriteSingleCoil:
        push(fields.coilOn ? CoilOn : CoilOff, 2);
        break;
    case RequestKind::WriteSingleRegister:
        push(field("Value", fields.value, 0xFFFF, error), 2);
        break;
    case RequestKind::WriteMultipleCoils: {
        std::string states;
        // Items are joined, so "1011 0" and "10110" mean the same; the separators just help the
        // reader.
        for (const std::string &item : SplitList(fields.values)) {
            if (item.find_first_not_of("01") != std::string::npos)
                return Wrong("Coil states: \"" + item + "\" is not made of 0 and 1");
            states += item;
        }
        if (states.empty())
            return Wrong("Coil states: give at least one state, 0 or 1");
        if (auto tooMany = AddQuantity(command, "Coil states", states.size(), params))
            return Wrong(*tooMany);
        // Eight states go into each byte, the first in bit 0, and unused high bits stay 0.
        // "1011000001" becomes 0D 02: states 0, 2 and 3 give 1 + 4 + 8, and state 9 is bit 1 of
        // the second byte.
        for (size_t i = 0; i < states.size(); i += 8) {
            uint8_t byte = 0;
            for (size_t bit = 0; bit < 8 && i + bit < states.size(); ++bit)
                if (states[i + bit] == '1')
                    byte |= uint8_t(1u << bit);
            params.push_back(byte);
        }
        break;
    }
    case RequestKind::WriteMultipleRegisters: {
        const std::vector<std::string> items = SplitList(fields.values);
        if (items.empty())
            return Wrong("Register values: give at least one value");
        if (auto tooMany = AddQuantity(command, "Register values", items.size(), params))
            return Wrong(*tooMany);
        // A bad item does not end the loop; the test after the switch discards the bytes.
        for (const std::string &item : items)
            push(field("Register value", item, 0xFFFF, error), 2);
        break;
    }
    }
    if (error)
        return Wrong(*error);

    // Run for its checks alone: the finished frame is dropped and the parameter bytes are
    // returned.
    EncodeResult checked = EncodeRequest(command.functionCode, params.data(), params.size());
    if (checked.error)
        return Wrong(checked.error->text);
    return {std::move(params), std::nullopt};
}

} // namespace modbus_rtu
