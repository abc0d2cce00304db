#pragma once

// Modbus RTU, master side, without any window: the command table, the CRC,
// the checks that turn parameter bytes into a request frame, and the decoder
// that finds answer frames in received bytes however the line cuts them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace modbus_rtu {

using Bytes = std::vector<uint8_t>;

enum class RequestKind {
    ReadBits,
    ReadRegisters,
    WriteSingleCoil,
    WriteSingleRegister,
    WriteMultipleCoils,
    WriteMultipleRegisters
};

struct Command {
    uint8_t functionCode;
    const char *name;
    RequestKind kind;
};

// In the order of the command list the program shows.
constexpr Command Commands[] = {
    {0x01, "Read Coils", RequestKind::ReadBits},
    {0x02, "Read Discrete Inputs", RequestKind::ReadBits},
    {0x03, "Read Holding Registers", RequestKind::ReadRegisters},
    {0x04, "Read Input Registers", RequestKind::ReadRegisters},
    {0x05, "Write Single Coil", RequestKind::WriteSingleCoil},
    {0x06, "Write Single Register", RequestKind::WriteSingleRegister},
    {0x0F, "Write Multiple Coils", RequestKind::WriteMultipleCoils},
    {0x10, "Write Multiple Registers", RequestKind::WriteMultipleRegisters},
};

const Command *FindCommand(int32_t functionCode);

// Limits of one request, as the Modbus application protocol sets them.
constexpr int MaxReadBits = 2000;
constexpr int MaxReadRegisters = 125;
constexpr int MaxWriteBits = 1968;
constexpr int MaxWriteRegisters = 123;
constexpr int MaxUnitAddress = 247;
constexpr uint16_t CoilOn = 0xFF00;
constexpr uint16_t CoilOff = 0x0000;

// Polynomial 0xA001 (reflected 0x8005), start value 0xFFFF. On the line the
// low byte goes first.
uint16_t Crc16(const uint8_t *data, size_t count);

// Error numbers reported to the user, one per kind of fault.
enum ErrorCode : int32_t {
    UnknownCommand = 1,
    WrongLength = 2,
    BadSlaveAddress = 3,
    BadQuantity = 4,
    AddressOverflow = 5,
    BadCoilValue = 6,
    BadByteCount = 7,
    CrcError = 12,
    NoModbusAnswer = 13,
};

struct Message {
    int32_t code;
    std::string text;
};

struct EncodeResult {
    Bytes frame;                  // empty when the request was refused
    std::optional<Message> error; // why it was refused
};

// The parameter bytes are the slave address, then the request's fields that
// follow the function code (big-endian); the function code comes from the
// command.
EncodeResult EncodeRequest(int32_t functionCode, const uint8_t *params, size_t count);

// What the parameters of a command are, one line for the user.
std::string ParameterLayout(const Command &command);

// The wizard's fields as the user typed them: numbers in decimal, or in hex
// as 0x1F or 1Fh; lists separated by blanks, commas or semicolons.
struct WizardFields {
    std::string slave;
    std::string address;
    std::string quantity; // reads
    std::string value;    // Write Single Register
    bool coilOn = true;   // Write Single Coil
    std::string values;   // multiple writes: register values, or coil states as 0 and 1
};

struct ParametersResult {
    Bytes params; // empty when a field is wrong
    std::optional<std::string> error;
};

// The parameter bytes for the command, checked as EncodeRequest checks them.
ParametersResult ParametersFromFields(const Command &command, const WizardFields &fields);
std::optional<unsigned> ParseNumber(const std::string &text);

// Collects received bytes and takes complete answer frames out of them.
// Bytes that begin no answer, or an answer whose CRC is wrong, are skipped one
// at a time, so the decoder finds the next good frame. A run of such bytes is
// reported once; the next report comes only after a good frame.
class AnswerDecoder {
public:
    struct Result {
        Bytes frames;                   // every complete answer, one after the other
        std::optional<Message> message; // skipped bytes to report
    };

    Result Feed(const uint8_t *data, size_t count);
    void Clear(); // forgets a partial frame

    size_t PendingCount() const { return pending_.size(); }

private:
    void Skip(size_t count, ErrorCode reason, Result &result);

    Bytes pending_;
    size_t head_ = 0;             // first byte of pending_ not used yet
    size_t lookaheadChecked_ = 0; // bytes after the head already searched for a frame
    bool runReported_ = false;
};

} // namespace modbus_rtu
