// SPDX-License-Identifier: MIT
#include "HeapProbe.h"
#include "LibraryFixture.h"
#include "TestLibraries.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <ostream>

namespace {

using ::testing::HasSubstr;

enum class Call { Encode, Decode, Wizard };

// What a library that behaves gives for each call, parameters 10 20 and
// received block 01 02.
std::vector<uint8_t> Behaved(Call call)
{
    switch (call) {
    case Call::Encode:
        return {0x02, 0x10, 0x20, 0x03};
    case Call::Decode:
        return {0x02, 0x01};
    case Call::Wizard:
        break;
    }
    return {0xA1, 0xB2, 0xC3};
}

struct MistakeCase {
    const char *what;
    const char *mistake; // OXA_TEST_MISTAKE of the careless library
    Call call;
    std::vector<uint8_t> trusted;     // all the host may send, show or take as input
    const char *field;                // named in the one report
    std::vector<std::string> ownText; // the library's own messages, per call
};

void PrintTo(const MistakeCase &c, std::ostream *out)
{
    *out << c.what;
}

const MistakeCase Mistakes[] = {
    {"FrameOfItsOwn", "FrameOfItsOwn", Call::Encode, {}, "FrameData", {}},
    {"FreesItsOwnFrame", "FreesItsOwnFrame", Call::Encode, {}, "FrameData", {}},
    {"FrameLenBeyondBlock", "FrameLenBeyondBlock", Call::Encode, {0x02, 0x10, 0x20, 0x03}, "FrameLen", {}},
    {"NegativeFrameLen", "NegativeFrameLen", Call::Encode, {}, "FrameLen", {}},
    {"FrameAllocatedTwice", "FrameAllocatedTwice", Call::Encode, {0x02, 0x10, 0x20, 0x03}, "FrameData", {}},
    {"EncodeInitsHostPacket", "InitsHostPacket", Call::Encode, {}, "ParamData", {}},
    {"MessageBeyondText", "MessageBeyondText", Call::Encode, {}, "OnMessage", {"ERROR(12):CRC error"}},
    {"MessageBeyondBlock", "MessageBeyondBlock", Call::Encode, {}, "OnMessage", {"ERROR(12):CRC error"}},
    {"DecodedOfItsOwn", "DecodedOfItsOwn", Call::Decode, {}, "DecodedData", {}},
    {"DecodedLenBeyondBlock", "DecodedLenBeyondBlock", Call::Decode, {0x02, 0x01}, "DecodedLen", {}},
    {"DecodeInitsHostPacket", "InitsHostPacket", Call::Decode, {}, "RawData", {}},
    {"ParamsOfItsOwn", "ParamsOfItsOwn", Call::Wizard, {}, "ParamData", {}},
    {"ParamLenBeyondBlock", "ParamLenBeyondBlock", Call::Wizard, {0xA1, 0xB2, 0xC3}, "ParamLen", {}},
};

// Lines of the log that start with `prefix`, without it.
std::vector<std::string> Entries(const std::vector<std::string> &log, const std::string &prefix)
{
    std::vector<std::string> entries;
    for (const std::string &line : log) {
        if (line.rfind(prefix, 0) == 0)
            entries.push_back(line.substr(prefix.size()));
    }
    return entries;
}

class Careless : public LibraryTest {
protected:
    std::vector<uint8_t> Run(Call call)
    {
        const uint8_t params[] = {0x10, 0x20};
        const uint8_t block[] = {0x01, 0x02};
        switch (call) {
        case Call::Encode:
            return session.Encode(0, params, 2).bytes;
        case Call::Decode:
            return session.Decode(block, 2).bytes;
        case Call::Wizard:
            break;
        }
        return session.Wizard(0, 0).bytes;
    }

    // The host's messages about the library: all but the library's own.
    std::vector<std::string> Reports(const std::vector<std::string> &own) const
    {
        std::vector<std::string> reports;
        std::copy_if(sink.messages.begin(), sink.messages.end(), std::back_inserter(reports),
                     [&](const std::string &m) { return std::find(own.begin(), own.end(), m) == own.end(); });
        return reports;
    }

    // Every block the library logged as dropped or spoiled is freed.
    void ExpectLoggedBlocksFreed()
    {
        for (const std::string &block : Entries(Log(), "block ")) {
            SCOPED_TRACE(block);
            EXPECT_NE(std::stoull(block, nullptr, 16), 0u);
            if (const auto allocated = StillAllocated(std::stoull(block, nullptr, 16))) {
                EXPECT_FALSE(*allocated);
            }
        }
    }
};

class CarelessCalls : public Careless, public ::testing::WithParamInterface<MistakeCase> {};

INSTANTIATE_TEST_SUITE_P(Mistakes, CarelessCalls, ::testing::ValuesIn(Mistakes),
                         [](const auto &test) { return std::string(test.param.what); });

TEST_P(CarelessCalls, AreToldOnceAndOnlyTheLibrarysRealBytesAreUsed)
{
    const MistakeCase &c = GetParam();
    ASSERT_TRUE(session.Start(CarelessLibrary).started);
    SetLibraryEnv("OXA_TEST_MISTAKE", c.mistake);

    EXPECT_EQ(Run(c.call), c.trusted);
    EXPECT_EQ(Run(c.call), c.trusted);

    const std::vector<std::string> reports = Reports(c.ownText);
    ASSERT_EQ(reports.size(), 1u) << ::testing::PrintToString(sink.messages);
    EXPECT_THAT(reports[0], HasSubstr(CarelessLibrary));
    EXPECT_THAT(reports[0], HasSubstr(c.field));
    EXPECT_EQ(sink.messages.size(), 1 + 2 * c.ownText.size());
    ExpectLoggedBlocksFreed();

    // The host goes on as before with the library's next, proper call.
    SetLibraryEnv("OXA_TEST_MISTAKE", "");
    EXPECT_EQ(Run(c.call), Behaved(c.call));
    EXPECT_EQ(sink.messages.size(), 1 + 2 * c.ownText.size());
}

TEST_F(Careless, HugeInfoLengthCostsOnlyTheTextAndIsToldOnce)
{
    SetLibraryEnv("OXA_TEST_MISTAKE", "HugeInfoLength");

    const ProtocolListing first = session.Start(CarelessLibrary);
    const ProtocolListing second = session.Start(CarelessLibrary);

    EXPECT_EQ(first.info, QStringList{"Careless test library"});
    EXPECT_EQ(first.commands, QStringList{"Echo"});
    EXPECT_EQ(second.info, first.info);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_THAT(sink.messages[0], HasSubstr(CarelessLibrary));
    EXPECT_THAT(sink.messages[0], HasSubstr("GetLibraryInfo"));

    // The resident memory when the library is asked for the length and when
    // it is handed the block: the 256 MiB it claimed must not be touched.
    const std::vector<std::string> null = Entries(Log(), "GetLibraryInfo null resident ");
    const std::vector<std::string> block = Entries(Log(), "GetLibraryInfo buffer resident ");
    ASSERT_EQ(null.size(), 2u);
    ASSERT_EQ(block.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_LT(std::stol(block[i]) - std::stol(null[i]), 32L * 1024) << "kB more resident";
}

} // namespace
