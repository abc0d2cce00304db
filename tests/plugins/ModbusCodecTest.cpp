// SPDX-License-Identifier: MIT
#include "ModbusFixture.h"
#include "ModbusRtuCommands.h"
#include "ModbusRtuCrc.h"
#include "ModbusRtuWizardFields.h"

namespace {

using namespace modbus_rtu;

// Checks the CRC, the byte count of a quantity, number parsing and the step from wizard text to
// parameter bytes by calling the functions directly, with no plugin loaded and no dialog open. The
// tests walk tables of inputs and expected results, and Hex turns the spaced byte strings into
// vectors. The CRC is checked against fixed values and then against a slow bitwise calculation, so
// a fault in the table and a fault in the code would not hide each other. The wizard tests need
// both good and refused input, because a refusal must give an error and no bytes.
struct CrcCase {
    const char *bytes;
    uint16_t crc;
};

// Worked out bit by bit, and the request frames of the Modbus documents.
TEST(ModbusCrc, MatchesFramesWorkedOutByHand)
{
    // The values are numbers, not bytes in line order: 0x8776 goes out as 76 87, low byte first.
    // With no input the CRC is its start value, 0xFFFF.
    const CrcCase cases[] = {
        {"", 0xFFFF},
        {"01", 0x807E},
        {"11 03 00 6B 00 03", 0x8776},
        {"01 03 00 00 00 0A", 0xCDC5},
        {"01 05 00 00 FF 00", 0x3A8C},
        {"01 06 00 01 00 03", 0x0B98},
        {"11 0F 00 13 00 0A 02 CD 01", 0x0BBF},
        {"11 0F 00 13 00 0A", 0x9926},
    };
    for (const CrcCase &c : cases) {
        // For the empty string data() may be null, so Crc16 must read nothing when the length is
        // 0.
        const Bytes bytes = Hex(c.bytes);
        EXPECT_EQ(Crc16(bytes.data(), bytes.size()), c.crc) << c.bytes;
    }
}

// The definition itself, one bit at a time.
uint16_t BitByBitCrc(const Bytes &bytes, size_t count)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        // The lowest bit leaves first, so the polynomial 0x8005 appears bit-reversed as 0xA001.
        // For the single byte 01 the register starts at 0xFFFE, becomes 0x7FFF, then 0x9FFE, and
        // ends at 0x807E after eight steps.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

TEST(ModbusCrc, AgreesWithTheDefinitionAtEveryLengthOfALongAnswer)
{
    Bytes bytes(300);
    // The multiplier is odd, so the first 256 bytes are all different and each byte value passes
    // through the CRC.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 151 + 7);
    // Both ends count: 0 bytes and all 300. ASSERT stops at the first length that differs, which
    // is the one worth knowing.
    for (size_t count = 0; count <= bytes.size(); ++count)
        ASSERT_EQ(Crc16(bytes.data(), count), BitByBitCrc(bytes, count)) << count << " bytes";
}

// The quantity is in coils, inputs or registers as the kind implies; dataBytes leaves out the
// header and the CRC.
struct QuantityCase {
    RequestKind kind;
    size_t quantity;
    size_t dataBytes;
};

// Requests, answers and the wizard all count a quantity's bytes by this rule.
TEST(ModbusQuantities, TakeABytePerEightCoilsAndTwoPerRegister)
{
    // Bits round up to whole bytes, so 8 need one byte and 9 need two. The limits give 2000 / 8 =
    // 250 and 1968 / 8 = 246 for bits, 125 * 2 = 250 and 123 * 2 = 246 for registers.
    const QuantityCase cases[] = {
        {RequestKind::ReadBits, 1, 1},
        {RequestKind::ReadBits, 8, 1},
        {RequestKind::ReadBits, 9, 2},
        {RequestKind::ReadBits, MaxReadBits, 250},
        {RequestKind::WriteMultipleCoils, 10, 2},
        {RequestKind::WriteMultipleCoils, MaxWriteBits, 246},
        {RequestKind::ReadRegisters, 1, 2},
        {RequestKind::ReadRegisters, MaxReadRegisters, 250},
        {RequestKind::WriteMultipleRegisters, 3, 6},
        {RequestKind::WriteMultipleRegisters, MaxWriteRegisters, 246},
    };
    for (const QuantityCase &c : cases)
        EXPECT_EQ(DataByteCount(c.kind, c.quantity), c.dataBytes)
            << "kind " << int(c.kind) << ", quantity " << c.quantity;
}

TEST(ModbusNumbers, TakeDecimalAndHexAsTyped)
{
    // Hex needs a marker, 0x in front or h behind in either case, so "12a" is refused and not read
    // as hex. A marker without digits, a sign or an inner space is refused too, and a number too
    // large for unsigned gives nullopt instead of wrapping.
    const std::pair<const char *, std::optional<unsigned>> cases[] = {
        {"17", 17},
        {" 42 ", 42},
        {"0x6B", 0x6B},
        {"0X1f", 0x1F},
        {"6Bh", 0x6B},
        {"FFH", 0xFF},
        {"0", 0},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"12a", std::nullopt},
        {"0x", std::nullopt},
        {"h", std::nullopt},
        {"-1", std::nullopt},
        {"1 2", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto &[text, value] : cases)
        EXPECT_EQ(ParseNumber(text), value) << '"' << text << '"';
}

// Exactly one of params and errorPart is set, and the test chooses its branch by params.
struct FieldsCase {
    uint8_t functionCode;
    WizardFields fields;
    const char *params;    // expected, when the fields are right
    const char *errorPart; // a part of the error, when they are not
};

TEST(ModbusWizardFields, BecomeTheParameterBytesOrSayWhatIsWrong)
{
    const auto fields = [](std::string slave, std::string address, std::string quantity, std::string value,
                           bool coilOn, std::string values) {
        return WizardFields{slave, address, quantity, value, coilOn, values};
    };
    // Coil states fill each byte from its lowest bit: 1011 0011 sets bits 0, 2, 3, 6 and 7, which
    // is CD, and the ninth state starts a second byte, 01. Hence quantity 00 09 and byte count 02.
    // Register values go high byte first, so 0x102 becomes 01 02.
    const FieldsCase cases[] = {
        {0x03, fields("17", "0x6B", "3", "", true, ""), "11 00 6B 00 03", nullptr},
        {0x01, fields("0x11", "19", "37", "", true, ""), "11 00 13 00 25", nullptr},
        {0x05, fields("17", "ACh", "", "", true, ""), "11 00 AC FF 00", nullptr},
        {0x05, fields("17", "172", "", "", false, ""), "11 00 AC 00 00", nullptr},
        {0x05, fields("0", "172", "", "", true, ""), "00 00 AC FF 00", nullptr}, // broadcast write
        {0x06, fields("1", "1", "", "3", true, ""), "01 00 01 00 03", nullptr},
        {0x0F, fields("17", "0x13", "", "", true, "1011 0011, 1"), "11 00 13 00 09 02 CD 01", nullptr},
        {0x0F, fields("17", "0", "", "", true, "0 0 0 0 0 0 0 0"), "11 00 00 00 08 01 00", nullptr},
        {0x10, fields("17", "1", "", "", true, "10; 0x102"), "11 00 01 00 02 04 00 0A 01 02", nullptr},
        {0x03, fields("seventeen", "0", "1", "", true, ""), nullptr,
         "Slave address: \"seventeen\" is no number"},
        {0x03, fields("", "0", "1", "", true, ""), nullptr, "Slave address: \"\" is no number"},
        {0x03, fields("17", "70000", "1", "", true, ""), nullptr,
         "Start address 70000 (0x11170) is above 65535"},
        {0x03, fields("17", "0", "126", "", true, ""), nullptr,
         "Quantity 126 (0x7E) is outside 1 to 125 registers"},
        {0x03, fields("0", "0", "1", "", true, ""), nullptr, "Slave address 0 is the broadcast"},
        {0x06, fields("17", "1", "", "0x10000", true, ""), nullptr, "Value 65536 (0x10000) is above 65535"},
        {0x0F, fields("17", "0", "", "", true, "1 2"), nullptr, "Coil states: \"2\" is not made of 0 and 1"},
        {0x0F, fields("17", "0", "", "", true, " "), nullptr, "Coil states: give at least one state"},
        {0x10, fields("17", "0", "", "", true, ""), nullptr, "Register values: give at least one value"},
        {0x10, fields("17", "0xFFFF", "", "", true, "1 2"), nullptr, "runs past the last address 65535"},
    };
    for (const FieldsCase &c : cases) {
        // The result of FindCommand is dereferenced at once, so a row may use only function codes
        // it knows.
        const ParametersResult result = ParametersFromFields(*FindCommand(c.functionCode), c.fields);
        if (c.params) {
            EXPECT_EQ(result.params, Hex(c.params)) << c.params;
            EXPECT_FALSE(result.error) << *result.error;
        } else {
            EXPECT_TRUE(result.params.empty()) << c.errorPart;
            // This must be an ASSERT, since the next check dereferences the error.
            ASSERT_TRUE(result.error) << c.errorPart;
            EXPECT_NE(result.error->find(c.errorPart), std::string::npos) << *result.error;
        }
    }
}

TEST(ModbusWizardFields, TakeAsManyValuesAsOneRequestCarries)
{
    const Command &coils = *FindCommand(0x0F);
    const Command &registers = *FindCommand(0x10);
    WizardFields fields{"1", "0", "", "", true, ""};

    // One unbroken run of digits counts as 1968 states. The 6 bytes in front of the data are
    // slave, start address (2), quantity (2) and byte count.
    fields.values = std::string(1968, '1');
    EXPECT_EQ(ParametersFromFields(coils, fields).params.size(), 6u + 246u);
    fields.values += '0';
    EXPECT_EQ(ParametersFromFields(coils, fields).error, "Coil states: 1969 are more than 1968");

    fields.values.clear();
    // The space after the last 7 matters: the "7" added below becomes value 124 instead of turning
    // the last one into 77.
    for (int i = 0; i < 123; ++i)
        fields.values += "7 ";
    EXPECT_EQ(ParametersFromFields(registers, fields).params.size(), 6u + 246u);
    fields.values += "7";
    EXPECT_EQ(ParametersFromFields(registers, fields).error, "Register values: 124 are more than 123");
}

} // namespace
