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
//
// An incomplete start right after a good answer, or one that begins the answer
// to the request sent last, is waited for until it is whole. Any other
// incomplete start may be noise: when a complete good frame lies behind it,
// the decoder skips to that frame at once instead of holding it back.
class AnswerDecoder {
public:
    struct Span {
        const uint8_t *data;
        size_t size;
    };
    struct Result {
        // The complete answers in their order, as runs of bytes that lie in
        // the block given to Feed or in the decoder; valid until the next
        // call of Feed or Clear.
        std::vector<Span> frames;
        size_t size = 0;                // of all the runs together
        std::optional<Message> message; // skipped bytes to report

        void Add(const uint8_t *frame, size_t length);
    };

    Result Feed(const uint8_t *data, size_t count);
    void Clear(); // forgets a partial frame

    // The request frame just sent (as EncodeRequest made it): its answer is
    // what the slave sends next.
    void ExpectAnswerTo(const Bytes &request);

    size_t PendingCount() const { return pending_.size(); }

private:
    struct ExpectedAnswer {
        uint8_t slave;
        uint8_t functionCode;
        int byteCount; // of a read's answer; -1 for a write's echo
    };

    bool BeginsExpectedAnswer(const uint8_t *bytes, size_t available) const;
    // Whether the incomplete start is known to begin an answer, so that it is
    // waited for instead of looked past.
    bool HeadIsAnswer(const uint8_t *start, size_t available) const;
    // Where the first complete good frame after the start begins, 0 for none.
    size_t FindLaterAnswer(const uint8_t *start, size_t available) const;
    // Takes the complete answers out of bytes (into kept_ when keep is set,
    // since the bytes are pending_'s); returns where the unused rest begins.
    size_t Scan(const uint8_t *bytes, size_t size, Result &result, bool keep);
    // How many new bytes the held ones need before they are scanned again.
    size_t HeldBytesWanted() const;
    // Called for bytes the caller skips: the held start begins somewhere else.
    void Skipped(ErrorCode reason, Result &result);

    Bytes pending_;               // the start of an answer that is not complete yet
    Bytes kept_;                  // answers completed in pending_ during this call
    size_t lookaheadChecked_ = 0; // bytes after the held start already searched for a frame
    bool runReported_ = false;
    bool afterAnswer_ = false;    // the held start is where a good answer ended
    std::optional<ExpectedAnswer> expected_;
};

} // namespace modbus_rtu
