/*
 * Turns Modbus RTU parameters into checked request frames and finds the answers to them in a
 * received byte stream. Typed text goes through ParseNumber and SplitList into parameter bytes,
 * and EncodeRequest applies the protocol limits to these as it does to bytes given to it directly,
 * so the rules for both ways in stand in one place. On the receiving side AnswerLength judges from
 * the first bytes how long an answer would be, and CrcMatches confirms it once it is whole. The
 * decoder carries an unfinished start, and what it knows about that start, from one Feed to the
 * next. ExpectAnswerTo has to be called before the answer's bytes are fed if the request is to
 * help recognise them.
 */
#include "ModbusRtuCodec.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace modbus_rtu {

// The pointer leads into the Commands table itself, so callers may keep it without owning
// anything; null means that the code is not supported.
const Command *FindCommand(int32_t functionCode)
{
    for (const Command &command : Commands)
        if (command.functionCode == functionCode)
            return &command;
    return nullptr;
}

namespace {

// CrcTables[0][b]: the CRC step for byte b. CrcTables[k][b]: the same byte
// followed by k zero bytes, so that eight bytes cost eight independent
// look-ups instead of a chain of eight.
using CrcTable = std::array<uint16_t, 256>;
// Built at compile time. Each further table is derived from the one before it, so table 0 has to
// be complete first.
constexpr std::array<CrcTable, 8> CrcTables = [] {
    std::array<CrcTable, 8> tables{};
    for (unsigned value = 0; value < 256; ++value) {
        auto crc = uint16_t(value);
        // The CRC runs with the lowest bit first, so the register shifts right and uses the
        // mirrored polynomial 0xA001. Value 1 ends as 0xC0C1 after its eight steps.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
        tables[0][value] = crc;
    }
    for (size_t k = 1; k < tables.size(); ++k)
        for (unsigned value = 0; value < 256; ++value) {
            // Appending a zero byte is one ordinary CRC step with no data in it. For k = 1 and
            // value 1, before is 0xC0C1, and 0xC0 ^ tables[0][0xC1] = 0xC0 ^ 0x90C1 gives 0x9001.
            const uint16_t before = tables[k - 1][value];
            tables[k][value] = uint16_t((before >> 8) ^ tables[0][before & 0xFF]);
        }
    return tables;
}();

} // namespace

// Takes eight bytes a round through the tables and the last zero to seven bytes singly; both loops
// give the same CRC. An empty input returns the start value 0xFFFF.
uint16_t Crc16(const uint8_t *data, size_t count)
{
    const auto &t = CrcTables;
    uint16_t crc = 0xFFFF;
    // Only the first two bytes are mixed with the old CRC, because its 16 bits are used up after
    // two bytes. The first byte has seven more behind it in the round and so takes table 7, and
    // the last has none and takes table 0.
    for (; count >= 8; data += 8, count -= 8)
        crc = uint16_t(t[7][(crc ^ data[0]) & 0xFF] ^ t[6][(crc >> 8) ^ data[1]] ^ t[5][data[2]] ^ t[4][data[3]]
                       ^ t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]]);
    for (; count > 0; ++data, --count)
        crc = uint16_t((crc >> 8) ^ t[0][(crc ^ *data) & 0xFF]);
    return crc;
}

namespace {

// "300 (0x012C)": users type the parameters in hex, the dialogs in either.
std::string Number(unsigned value)
{
    char text[32];
    std::snprintf(text, sizeof text, value > 0xFF ? "%u (0x%04X)" : "%u (0x%02X)", value, value);
    return text;
}

// A refusal carries an empty frame, so callers test the error and not the frame.
EncodeResult Refuse(ErrorCode code, std::string text) { return {{}, Message{code, std::move(text)}}; }

bool IsRead(RequestKind kind) { return kind == RequestKind::ReadBits || kind == RequestKind::ReadRegisters; }

bool IsMultipleWrite(RequestKind kind)
{
    return kind == RequestKind::WriteMultipleCoils || kind == RequestKind::WriteMultipleRegisters;
}

// The quantity's unit and upper limit for the commands that carry one.
struct QuantityRule {
    const char *unit;
    int maximum;
};

// Meaningful only for commands with a quantity. The default branch serves the multiple register
// write, but a single write would land there too, so callers test the kind first.
QuantityRule QuantityRuleOf(const Command &command)
{
    switch (command.kind) {
    case RequestKind::ReadBits:
        return {command.functionCode == 0x02 ? "inputs" : "coils", MaxReadBits};
    case RequestKind::ReadRegisters:
        return {"registers", MaxReadRegisters};
    case RequestKind::WriteMultipleCoils:
        return {"coils", MaxWriteBits};
    default:
        return {"registers", MaxWriteRegisters};
    }
}

// Coils are packed eight to a byte and rounded up, registers take two bytes each: 10 coils need 2
// bytes, 10 registers 20.
size_t ValueByteCount(const Command &command, unsigned quantity)
{
    return command.kind == RequestKind::WriteMultipleCoils ? (quantity + 7) / 8 : quantity * 2;
}

} // namespace

std::string ParameterLayout(const Command &command)
{
    switch (command.kind) {
    case RequestKind::ReadBits:
    case RequestKind::ReadRegisters:
        return "slave, start address (2), quantity (2)";
    case RequestKind::WriteSingleCoil:
        return "slave, coil address (2), value (2): FF 00 on, 00 00 off";
    case RequestKind::WriteSingleRegister:
        return "slave, register address (2), value (2)";
    case RequestKind::WriteMultipleCoils:
        return "slave, start address (2), quantity (2), byte count, coil bytes (first coil in bit 0)";
    case RequestKind::WriteMultipleRegisters:
        return "slave, start address (2), quantity (2), byte count, values (2 each)";
    }
    return {};
}

// Checks from the outside in: command, length, slave, values, then byte count. Each check makes
// the reads after it valid, so their order matters. The first failure decides the message, and no
// frame is built before all have passed. For function code 03 the parameters 01 00 00 00 0A become
// 01 03 00 00 00 0A C5 CD.
EncodeResult EncodeRequest(int32_t functionCode, const uint8_t *params, size_t count)
{
    const Command *command = FindCommand(functionCode);
    if (!command)
        return Refuse(UnknownCommand, "Unknown command code " + std::to_string(functionCode));
    const std::string name = command->name;
    // Modbus sends 16-bit fields with the high byte first: 01 2C is 300.
    const auto word = [params](size_t at) { return unsigned(params[at]) << 8 | params[at + 1]; };

    // Slave, address and one more word make 5 bytes; a multiple write adds its byte count as the
    // sixth. For a multiple write this is only the minimum, since the values follow, and their
    // length is checked once the byte count is known to be right.
    const size_t headerLength = IsMultipleWrite(command->kind) ? 6 : 5;
    if (count < headerLength || (!IsMultipleWrite(command->kind) && count != headerLength))
        return Refuse(WrongLength, name + " takes " + std::to_string(headerLength) + " parameter bytes ("
                                       + ParameterLayout(*command) + "), not " + std::to_string(count));

    const unsigned slave = params[0];
    if (slave > MaxUnitAddress)
        return Refuse(BadSlaveAddress,
                      "Slave address " + std::to_string(slave) + " is reserved: use 1 to 247");
    // A broadcast stays allowed for writes, which take effect without an answer.
    if (slave == 0 && IsRead(command->kind))
        return Refuse(BadSlaveAddress,
                      "Slave address 0 is the broadcast, which no slave answers: use 1 to 247 for " + name);

    const unsigned address = word(1);
    const unsigned second = word(3); // the quantity, or the value of a single write
    if (command->kind == RequestKind::WriteSingleCoil && second != CoilOn && second != CoilOff)
        return Refuse(BadCoilValue, "Coil value " + Number(second) + " must be FF 00 (on) or 00 00 (off)");

    if (IsRead(command->kind) || IsMultipleWrite(command->kind)) {
        const QuantityRule rule = QuantityRuleOf(*command);
        if (second < 1 || second > unsigned(rule.maximum))
            return Refuse(BadQuantity, "Quantity " + Number(second) + " is outside 1 to "
                                           + std::to_string(rule.maximum) + " " + rule.unit + " for " + name);
        // The sum is one past the last address used, so 0x10000 itself is still allowed: start
        // 0xFFFF with quantity 1 passes, with quantity 2 it is refused.
        if (address + second > 0x10000)
            return Refuse(AddressOverflow, "Start address " + Number(address) + " with quantity "
                                               + std::to_string(second)
                                               + " runs past the last address 65535 (0xFFFF)");
    }

    if (IsMultipleWrite(command->kind)) {
        // The byte count has to agree with the quantity first and with the bytes really given
        // second. Three registers need byte count 6 and thus 12 parameter bytes in all.
        const size_t byteCount = params[5];
        const size_t needed = ValueByteCount(*command, second);
        if (byteCount != needed)
            return Refuse(BadByteCount, "Byte count " + std::to_string(byteCount)
                                            + " does not match quantity " + std::to_string(second)
                                            + ", which needs " + std::to_string(needed));
        if (count != headerLength + byteCount)
            return Refuse(WrongLength, name + " with byte count " + std::to_string(byteCount) + " takes "
                                           + std::to_string(headerLength + byteCount)
                                           + " parameter bytes, not " + std::to_string(count));
    }

    Bytes frame;
    // Three bytes are added to the parameters: the function code and the two of the CRC.
    frame.reserve(count + 3);
    frame.push_back(params[0]);
    frame.push_back(command->functionCode);
    // The parameters already have the order of the frame; only the function code goes in between
    // the slave and the rest.
    frame.insert(frame.end(), params + 1, params + count);
    const uint16_t crc = Crc16(frame.data(), frame.size());
    // Unlike the other 16-bit fields, the CRC goes out with its low byte first; CrcMatches reads
    // it in the same order.
    frame.push_back(uint8_t(crc & 0xFF));
    frame.push_back(uint8_t(crc >> 8));
    return {std::move(frame), std::nullopt};
}

// Accepts decimal, 0x1F and 1Fh, with blanks around them. Hex digits without a mark are refused,
// so "10" is ten and "10h" sixteen, while "1F" is no number. A sign, an inner blank or a bare "0x"
// gives nullopt as well.
std::optional<unsigned> ParseNumber(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    std::string digits = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    int base = 10;
    // The length tests leave at least one character after the mark is removed, so an empty rest
    // can't pass as 0.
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
        // Tested after every digit, so the value can't overflow however long the text is. The
        // callers apply the narrower limit of their field.
        if (value > 0xFFFFFF)
            return std::nullopt; // far beyond any Modbus field
    }
    return unsigned(value);
}

namespace {

// Splits at blanks, tabs, commas and semicolons; several in a row yield no empty items, so "1,
// 2;;3" gives three.
std::vector<std::string> SplitList(const std::string &text)
{
    std::vector<std::string> items;
    std::string item;
    // The added blank closes the last item, which would otherwise be lost.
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

ParametersResult Wrong(std::string text) { return {{}, std::move(text)}; }

} // namespace

// Builds the same parameter bytes a user could type in hex, then has EncodeRequest judge them. The
// fields are checked here only for being numbers that fit their width, and for the list sizes that
// the byte count depends on.
ParametersResult ParametersFromFields(const Command &command, const WizardFields &fields)
{
    // Reports through error and still returns a number, so that it can stand inside push. What was
    // pushed after a failure is never used, because error is tested before the parameters are
    // returned. A good field doesn't clear an earlier error, so one test after several fields is
    // enough.
    const auto field = [](const char *caption, const std::string &text, unsigned maximum,
                          std::optional<std::string> &error) -> unsigned {
        const std::optional<unsigned> value = ParseNumber(text);
        if (!value)
            error = std::string(caption) + ": \"" + text + "\" is no number (decimal, or hex as 0x1F or 1Fh)";
        else if (*value > maximum)
            error = std::string(caption) + " " + Number(*value) + " is above " + std::to_string(maximum);
        return value.value_or(0);
    };
    std::optional<std::string> error;
    Bytes params;
    const auto push = [&params](unsigned value, int width) {
        if (width == 2)
            params.push_back(uint8_t(value >> 8));
        params.push_back(uint8_t(value & 0xFF));
    };

    // The limit is what fits the byte. An address such as 250 passes here and is refused by
    // EncodeRequest, with its message about reserved addresses.
    push(field("Slave address", fields.slave, 0xFF, error), 1);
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
        // The items are joined, so grouping is free: "1011 0000 01" and "1011000001" mean the same
        // ten coils.
        for (const std::string &item : SplitList(fields.values)) {
            if (item.find_first_not_of("01") != std::string::npos)
                return Wrong("Coil states: \"" + item + "\" is not made of 0 and 1");
            states += item;
        }
        if (states.empty())
            return Wrong("Coil states: give at least one state, 0 or 1");
        // Comes before the pushes, because push cuts a number to its width without a word.
        if (states.size() > size_t(MaxWriteBits))
            return Wrong("Coil states: " + std::to_string(states.size()) + " are more than "
                         + std::to_string(MaxWriteBits));
        push(unsigned(states.size()), 2);
        push(unsigned(states.size() + 7) / 8, 1);
        // The first state goes into bit 0. "1011000001" has bits 0, 2 and 3 set in the first byte
        // and bit 1 in the second, which gives 0D 02; the unused high bits stay 0.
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
        // Like the coil limit, this has to hold before the byte count is pushed into its single
        // byte.
        if (items.size() > size_t(MaxWriteRegisters))
            return Wrong("Register values: " + std::to_string(items.size()) + " are more than "
                         + std::to_string(MaxWriteRegisters));
        push(unsigned(items.size()), 2);
        push(unsigned(items.size()) * 2, 1);
        for (const std::string &item : items)
            push(field("Register value", item, 0xFFFF, error), 2);
        break;
    }
    }
    if (error)
        return Wrong(*error);

    // Encoded only for its checks: the quantity range, the end of the address space and a read
    // sent to the broadcast address are refused here. The frame is dropped, and the parameters are
    // what is returned.
    EncodeResult checked = EncodeRequest(command.functionCode, params.data(), params.size());
    if (checked.error)
        return Wrong(checked.error->text);
    return {std::move(params), std::nullopt};
}

namespace {

// Real lengths start at 5, so 0 and SIZE_MAX are free as marks. NeedMore has to be ruled out
// before a length is compared with the bytes at hand, since 0 would pass as a frame that is
// already there.
constexpr size_t NeedMore = 0;
constexpr size_t NoFrame = SIZE_MAX;

// What a slave echoes to a write is a request it accepted: a coil value
// FF 00 or 00 00, a quantity within the command's limits.
bool EchoFieldsValid(const Command &command, const uint8_t *bytes)
{
    // The sum is formed in unsigned, so an echo reaching past address 0xFFFF shows as more than
    // 0x10000 instead of wrapping round.
    const unsigned address = unsigned(bytes[2]) << 8 | bytes[3];
    const unsigned second = unsigned(bytes[4]) << 8 | bytes[5];
    switch (command.kind) {
    case RequestKind::WriteSingleCoil:
        return second == CoilOn || second == CoilOff;
    case RequestKind::WriteMultipleCoils:
    case RequestKind::WriteMultipleRegisters:
        return second >= 1 && second <= unsigned(QuantityRuleOf(command).maximum) && address + second <= 0x10000;
    default:
        return true;
    }
}

// The length of the answer that would begin at bytes, as far as the bytes
// there tell it: NoFrame when they begin no answer, NeedMore when the length
// is not known yet.
size_t AnswerLength(const uint8_t *bytes, size_t available)
{
    // Each byte is judged as soon as it is there, so noise is rejected early. A length may be
    // returned before all of these checks were possible: two bytes of an exception already give 5,
    // and a bad third byte can still turn the verdict into NoFrame on the next call.
    if (available < 1)
        return NeedMore;
    if (bytes[0] < 1 || bytes[0] > MaxUnitAddress)
        return NoFrame;
    if (available < 2)
        return NeedMore;
    const uint8_t functionCode = bytes[1];
    // An exception answer repeats the function code with the top bit set and has five bytes:
    // slave, code, exception code and two of CRC.
    if (functionCode & 0x80) {
        if (!FindCommand(functionCode & 0x7F))
            return NoFrame;
        // Exception codes run from 01 (illegal function) to 0B (gateway target failed).
        if (available >= 3 && (bytes[2] < 0x01 || bytes[2] > 0x0B))
            return NoFrame;
        return 5;
    }
    const Command *command = FindCommand(functionCode);
    if (!command)
        return NoFrame;
    if (!IsRead(command->kind)) {
        if (available >= 6 && !EchoFieldsValid(*command, bytes))
            return NoFrame;
        return 8; // slave, code, address, quantity or value, CRC
    }
    if (available < 3)
        return NeedMore;
    const size_t byteCount = bytes[2];
    // A byte count above what the largest read can return rules the frame out at once, so noise
    // doesn't make the decoder wait for a long answer.
    const size_t most = command->kind == RequestKind::ReadBits ? (MaxReadBits + 7) / 8 : 2 * MaxReadRegisters;
    if (byteCount < 1 || byteCount > most || (command->kind == RequestKind::ReadRegisters && byteCount % 2))
        return NoFrame;
    // Slave, code and byte count come before the data, the CRC after it: ten registers give byte
    // count 20 and a length of 25.
    return 3 + byteCount + 2;
}

// Needs the whole frame in memory and a length of at least 2, which the lengths from AnswerLength
// meet.
bool CrcMatches(const uint8_t *frame, size_t length)
{
    const uint16_t crc = Crc16(frame, length - 2);
    return frame[length - 2] == (crc & 0xFF) && frame[length - 1] == (crc >> 8);
}

} // namespace

void AnswerDecoder::ExpectAnswerTo(const Bytes &request)
{
    // Six bytes reach to the end of the quantity, the last field read here. A request that is too
    // short or unknown also clears the expectation, so that an older one can't claim the next
    // bytes.
    const Command *command = request.size() >= 6 ? FindCommand(request[1]) : nullptr;
    if (!command || request[0] == 0) {
        expected_.reset(); // a broadcast: no slave answers it
        return;
    }
    const unsigned quantity = unsigned(request[4]) << 8 | request[5];
    // The request fixes the size of a read's answer: a quantity of 10 means byte count 20 for
    // registers and 2 for bits. For writes -1 switches that comparison off.
    int byteCount = -1;
    if (command->kind == RequestKind::ReadBits)
        byteCount = int(quantity + 7) / 8;
    else if (command->kind == RequestKind::ReadRegisters)
        byteCount = int(quantity) * 2;
    expected_ = ExpectedAnswer{request[0], command->functionCode, byteCount};
}

// Compares as many bytes as have arrived and says yes while nothing contradicts the request. It
// reads the first byte without a test, so available must be at least 1. An exception to the
// request counts as its answer too.
bool AnswerDecoder::BeginsExpectedAnswer(const uint8_t *bytes, size_t available) const
{
    if (!expected_ || bytes[0] != expected_->slave)
        return false;
    if (available < 2 || bytes[1] == (expected_->functionCode | 0x80))
        return true;
    if (bytes[1] != expected_->functionCode)
        return false;
    return available < 3 || expected_->byteCount < 0 || bytes[2] == expected_->byteCount;
}

// Goes through every later offset and takes the first whole frame with a matching CRC. The search
// starts at 1 because the start itself is incomplete, which also leaves 0 free for "none".
size_t AnswerDecoder::FindLaterAnswer(const uint8_t *start, size_t available) const
{
    // Frames that were complete at the last look have been checked already.
    for (size_t at = 1; at < available; ++at) {
        const size_t length = AnswerLength(start + at, available - at);
        // Offsets count from the held start. With 40 bytes checked before, a candidate at 10 of
        // length 8 ends at 18 and is passed over, while one at 35 ends at 43, was incomplete then
        // and gets its CRC checked now.
        if (length != NoFrame && length != NeedMore && at + length <= available && at + length > lookaheadChecked_
            && CrcMatches(start + at, length))
            return at;
    }
    return 0;
}

bool AnswerDecoder::HeadIsAnswer(const uint8_t *start, size_t available) const
{
    return afterAnswer_ || BeginsExpectedAnswer(start, available);
}

// Each round skips a byte, takes an answer, jumps to a later one or stops at a start that has to
// wait. Everything before the returned head is dealt with, and the caller holds the rest for the
// next block.
size_t AnswerDecoder::Scan(const uint8_t *bytes, size_t size, Result &result, bool keep)
{
    size_t head = 0;
    while (head < size) {
        const uint8_t *start = bytes + head;
        const size_t available = size - head;
        const size_t length = AnswerLength(start, available);
        if (length == NoFrame) {
            Skipped(NoModbusAnswer, result);
            ++head;
        } else if (length != NeedMore && length <= available) {
            // Only one byte is dropped on a wrong CRC, not the supposed length, because a real
            // answer may begin inside these bytes.
            if (!CrcMatches(start, length)) {
                Skipped(CrcError, result);
                ++head;
                continue;
            }
            // Bytes in pending_ are erased after the scan, so an answer found there has to be
            // copied; one in the caller's block is only pointed to.
            if (keep)
                kept_.insert(kept_.end(), start, start + length);
            else
                result.Add(start, length);
            head += length;
            // The search mark counts from the old start and means nothing for the next one.
            lookaheadChecked_ = 0;
            runReported_ = false;
            afterAnswer_ = true;
        } else if (HeadIsAnswer(start, available)) {
            // Where one answer ended the next begins, and an answer to the
            // request sent is what the slave says next: either is whole only
            // when all its bytes are here, and a run inside it that looks
            // like a frame is its data.
            break;
        } else {
            // Anything else may be noise that only looks like the start of a
            // long answer: a complete good frame further on proves it is, and
            // must not wait behind it.
            const size_t goodAt = FindLaterAnswer(start, available);
            if (!goodAt) {
                // Remembers how far the search came, so that the next block costs CRC checks only
                // for frames that end in its new bytes.
                lookaheadChecked_ = available;
                break;
            }
            Skipped(NoModbusAnswer, result);
            head += goodAt;
        }
    }
    return head;
}

// Called with a start that Scan left waiting, so a known length is larger than what is held and
// the difference is at least 1. With only the slave held it asks for single bytes until the length
// is known; once 01 03 14 is there the length is 25 and it asks for 22.
size_t AnswerDecoder::HeldBytesWanted() const
{
    if (!HeadIsAnswer(pending_.data(), pending_.size()))
        return SIZE_MAX; // the look-ahead searches all there is
    const size_t length = AnswerLength(pending_.data(), pending_.size());
    return length == NeedMore ? 1 : length - pending_.size();
}

AnswerDecoder::Result AnswerDecoder::Feed(const uint8_t *data, size_t count)
{
    Result result;
    // An answer begun in an earlier block is completed in the decoder's own
    // memory, taking from the new bytes only what it lacks; the rest is
    // decoded where it lies.
    kept_.clear();
    size_t used = 0;
    // Runs until the held start is finished or the block is used up. Taking no more than is wanted
    // lets the answers behind it be reported in place instead of being copied.
    while (!pending_.empty() && used < count) {
        const size_t taken = std::min(count - used, HeldBytesWanted());
        pending_.insert(pending_.end(), data + used, data + used + taken);
        used += taken;
        const size_t head = Scan(pending_.data(), pending_.size(), result, true);
        pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(head));
    }
    // Added only after the loop, because kept_ may move in memory while it grows, and a pointer
    // taken earlier would dangle. Adding it before the next scan keeps the answers in their order.
    if (!kept_.empty())
        result.Add(kept_.data(), kept_.size());
    // Bytes are left over only when pending_ is empty, so this scan begins where the last answer
    // ended or the last skipped byte was. The unfinished tail replaces pending_.
    if (used < count) {
        const size_t head = Scan(data + used, count - used, result, false);
        pending_.assign(data + used + head, data + count);
    }
    return result;
}

void AnswerDecoder::Result::Add(const uint8_t *frame, size_t length)
{
    // Answers that touch in memory are merged into one run: two echoes of 8 bytes become a run of
    // 16. The number of runs is therefore not the number of answers.
    if (!frames.empty() && frames.back().data + frames.back().size == frame)
        frames.back().size += length;
    else
        frames.push_back({frame, length});
    size += length;
}

void AnswerDecoder::Skipped(ErrorCode reason, Result &result)
{
    // This state belongs to the held start and is reset for every skip, even when the run has been
    // reported already.
    lookaheadChecked_ = 0;
    afterAnswer_ = false;
    if (runReported_)
        return;
    runReported_ = true;
    // A result has room for one message, so the first run skipped in a Feed is the one reported.
    if (!result.message)
        result.message =
            reason == CrcError
                ? Message{CrcError, "CRC error: bytes skipped up to the next good answer"}
                : Message{NoModbusAnswer, "Received bytes that begin no Modbus RTU answer: skipped up to "
                                          "the next good answer"};
}

void AnswerDecoder::Clear()
{
    // The expectation from ExpectAnswerTo stays, so the answer to the last request is still
    // recognised afterwards.
    pending_.clear();
    lookaheadChecked_ = 0;
    afterAnswer_ = false;
}

} // namespace modbus_rtu
