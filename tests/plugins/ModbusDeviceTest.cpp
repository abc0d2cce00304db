// SPDX-License-Identifier: MIT
#include "ModbusDevice.h"
#include "ModbusFixture.h"
#include "support/PtyPair.h"

#include <functional>
#include <memory>

namespace {

// Our library as the master, libmodbus as the slave, a pseudo-terminal pair
// as the line between them.
class ModbusAgainstLibmodbus : public ModbusLibrary {
protected:
    void SetUp() override
    {
        ModbusLibrary::SetUp();
        ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
        device = std::make_unique<ModbusDevice>(pair.first().toStdString());
        ASSERT_TRUE(device->isValid()) << device->error();
        line = std::make_unique<MasterLine>(pair.second().toStdString());
        ASSERT_TRUE(line->isValid());
    }

    // The device's answer to the request our library encodes.
    Bytes Ask(uint8_t functionCode, const Bytes &params)
    {
        const Outcome request = EncodeCommand(functionCode, params);
        EXPECT_EQ(request.result, 0);
        return line->Exchange(request.bytes);
    }

    PtyPair pair;
    std::unique_ptr<ModbusDevice> device;
    std::unique_ptr<MasterLine> line;
};

struct DeviceCase {
    const char *name;
    uint8_t functionCode;
    const char *params;
    const char *answer; // without its CRC
    std::function<void(ModbusDevice &)> check;
};

// The device's map: coil i on when i % 3 == 0, input i on when i is odd,
// holding register i 0x1000 + i, input register i 0x2000 + i.
const DeviceCase Cases[] = {
    {"Read Coils 19..28", 0x01, "11 00 13 00 0A", "11 01 02 24 01", nullptr},
    {"Read Discrete Inputs 0..7", 0x02, "11 00 00 00 08", "11 02 01 AA", nullptr},
    {"Read Holding Registers 0x6B..0x6D", 0x03, "11 00 6B 00 03", "11 03 06 10 6B 10 6C 10 6D", nullptr},
    {"Read Input Registers 8..9", 0x04, "11 00 08 00 02", "11 04 04 20 08 20 09", nullptr},
    {"Write Single Coil 172 on", 0x05, "11 00 AC FF 00", "11 05 00 AC FF 00",
     [](ModbusDevice &device) { EXPECT_EQ(device.Coils(172, 1), std::vector<bool>{true}); }},
    {"Write Single Register 1", 0x06, "11 00 01 00 03", "11 06 00 01 00 03",
     [](ModbusDevice &device) { EXPECT_EQ(device.Registers(1, 1), std::vector<uint16_t>{3}); }},
    {"Write Multiple Coils 19..28", 0x0F, "11 00 13 00 0A 02 CD 01", "11 0F 00 13 00 0A",
     [](ModbusDevice &device) {
         EXPECT_EQ(device.Coils(19, 10), (std::vector<bool>{1, 0, 1, 1, 0, 0, 1, 1, 1, 0}));
     }},
    {"Write Multiple Registers 1..2", 0x10, "11 00 01 00 02 04 00 0A 01 02", "11 10 00 01 00 02",
     [](ModbusDevice &device) {
         EXPECT_EQ(device.Registers(1, 2), (std::vector<uint16_t>{0x000A, 0x0102}));
     }},
    // Addresses beyond the map: exception 02, illegal data address.
    {"Read Holding Registers beyond the map", 0x03, "11 03 00 00 01", "11 83 02", nullptr},
    {"Write Single Coil beyond the map", 0x05, "11 01 00 FF 00", "11 85 02", nullptr},
    {"Write Single Register beyond the map", 0x06, "11 02 00 00 07", "11 86 02", nullptr},
};

TEST_F(ModbusAgainstLibmodbus, TheDeviceAcceptsEachCommandAndItsAnswerDecodes)
{
    // The map as it was, so that every write is seen to change it.
    EXPECT_EQ(device->Coils(172, 1), std::vector<bool>{false});
    EXPECT_EQ(device->Registers(1, 2), (std::vector<uint16_t>{0x1001, 0x1002}));
    EXPECT_EQ(device->Coils(19, 10), (std::vector<bool>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0}));

    for (const DeviceCase &c : Cases) {
        const Bytes answer = Ask(c.functionCode, Hex(c.params));
        const Bytes expected = Hex(c.answer);
        ASSERT_EQ(answer.size(), expected.size() + 2) << c.name;
        EXPECT_EQ(Bytes(answer.begin(), answer.end() - 2), expected) << c.name;
        EXPECT_EQ(Decode(answer).bytes, answer) << c.name;
        if (c.check)
            c.check(*device);
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(ModbusAgainstLibmodbus, EveryAnswerDecodesHoweverTheLineCutsIt)
{
    std::vector<Bytes> answers;
    for (const DeviceCase &c : Cases) {
        answers.push_back(Ask(c.functionCode, Hex(c.params)));
        ASSERT_EQ(answers.back().size(), Hex(c.answer).size() + 2) << c.name;
    }

    for (const Bytes &answer : answers) {
        std::vector<Bytes> bytes;
        for (const uint8_t byte : answer)
            bytes.push_back({byte});
        EXPECT_EQ(DecodeBlocks(bytes), answer);
        for (size_t cut = 1; cut < answer.size(); ++cut)
            EXPECT_EQ(DecodeBlocks({Bytes(answer.begin(), answer.begin() + ptrdiff_t(cut)),
                                    Bytes(answer.begin() + ptrdiff_t(cut), answer.end())}),
                      answer)
                << "cut at " << cut;
    }

    const Bytes all = Join(answers);
    EXPECT_EQ(Decode(all).bytes, all);
    for (const size_t size : {2, 3, 7, 16}) {
        std::vector<Bytes> blocks;
        for (size_t at = 0; at < all.size(); at += size)
            blocks.emplace_back(all.begin() + ptrdiff_t(at),
                                all.begin() + ptrdiff_t(std::min(all.size(), at + size)));
        EXPECT_EQ(DecodeBlocks(blocks), all) << "blocks of " << size;
    }
    EXPECT_TRUE(sink.messages.empty());
}

// A CRC that disagrees with libmodbus's in any bit would refuse its answers;
// one flipped bit anywhere in an answer makes it refused.
TEST_F(ModbusAgainstLibmodbus, AnAnswerWithAnyBitFlippedIsRefusedAndTheNextOneShown)
{
    size_t damaged = 0;
    for (const DeviceCase &c : Cases) {
        const Bytes answer = Ask(c.functionCode, Hex(c.params));
        ASSERT_FALSE(answer.empty()) << c.name;
        for (size_t at = 0; at < answer.size(); ++at) {
            for (const uint8_t bit : {0x01, 0x80}) {
                Bytes flipped = answer;
                flipped[at] ^= bit;
                host::ClearDecodeBuffer();
                EXPECT_EQ(Decode(Join({flipped, answer})).bytes, answer) << c.name << ", byte " << at;
                ++damaged;
            }
        }
    }
    // One report for each damaged answer, since a good one came after each.
    EXPECT_EQ(sink.messages.size(), damaged);
}

} // namespace
