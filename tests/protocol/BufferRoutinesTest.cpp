// SPDX-License-Identifier: MIT
#include "HeapProbe.h"
#include "protocol/OXAport_Library.h"
#include "support/RecordingSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <optional>
#include <ostream>
#include <set>
#include <vector>

namespace host = OXAport_Library;

namespace {

// Returns a reference to the packet's own pointer field, so tests can assign through it as well as
// read. The index is zero-based, so index 2 is RawData, which selector 3 names. Nothing checks the
// range: the index must be 0 to 3.
uint8_t *&Data(TProtocolPacket &packet, int buffer)
{
    uint8_t **data[] = {&packet.ParamData, &packet.FrameData, &packet.RawData, &packet.DecodedData};
    return *data[buffer];
}

// Keeps the same order as Data, so one index gives a pointer and the length that belongs to it.
// Reordering one array alone would pair them wrongly.
int32_t &Length(TProtocolPacket &packet, int buffer)
{
    int32_t *length[] = {&packet.ParamLen, &packet.FrameLen, &packet.RawLen, &packet.DecodedLen};
    return *length[buffer];
}

// Only its address matters: tests install it to see whether a routine replaces OnMessage or leaves
// it.
void SomeOtherMessageProc(int32_t, const char *, int32_t) {}

// Which of the buffers 1..4 (bits 0..3) a selector names.
struct SelectorCase {
    uint32_t selector;
    unsigned buffers;
};

// Only the low byte of a selector counts: 256 has low byte 0 and names all four buffers, 0x102
// acts as 2 and 0xFFFFFF03 as 3. Low bytes above 4, such as 5 or 255, name no buffer.
const SelectorCase SelectorCases[] = {
    {0, 0b1111}, {1, 0b0001}, {2, 0b0010},   {3, 0b0100},     {4, 0b1000},          {5, 0},
    {7, 0},      {255, 0},    {256, 0b1111}, {0x102, 0b0010}, {0xFFFFFF03, 0b0100},
};

void PrintTo(const SelectorCase &c, std::ostream *out)
{
    *out << "selector " << c.selector;
}

bool Selected(const SelectorCase &c, int buffer)
{
    // With buffers 0b0100, index 2 shifts the set bit down to 1, and the other indexes give 0.
    return (c.buffers >> buffer) & 1u;
}

class SelectorTest : public ::testing::TestWithParam<SelectorCase> {};

INSTANTIATE_TEST_SUITE_P(Selectors, SelectorTest, ::testing::ValuesIn(SelectorCases));

TEST_P(SelectorTest, InitPacketEmptiesSelectedBuffersWithoutReleasingAndInstallsTheDefaultMessageProc)
{
    // Blocks on the stack: releasing any of them would be reported by ASan.
    uint8_t blocks[4][2] = {};
    TProtocolPacket packet{};
    packet.Command = 77;
    // Starts with a different procedure from the default, so the check after the call fails if
    // InitPacket leaves OnMessage alone.
    packet.OnMessage = &SomeOtherMessageProc;
    for (int i = 0; i < 4; ++i) {
        Data(packet, i) = blocks[i];
        Length(packet, i) = 2;
    }

    host::InitPacket(&packet, GetParam().selector);

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        // A buffer that is not selected must keep both its pointer and its length of 2.
        EXPECT_EQ(Data(packet, i), Selected(GetParam(), i) ? nullptr : blocks[i]);
        EXPECT_EQ(Length(packet, i), Selected(GetParam(), i) ? 0 : 2);
    }
    EXPECT_EQ(packet.OnMessage, &host::DefaultMessageProc);
    EXPECT_EQ(packet.Command, 77);
}

TEST_P(SelectorTest, AllocPacketBufferGivesEachSelectedBufferItsOwnBlock)
{
    TProtocolPacket packet{};
    host::AllocPacketBuffer(&packet, GetParam().selector, 16);

    std::set<uint8_t *> blocks;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        if (Selected(GetParam(), i)) {
            // Fatal on null, because the fill below writes through the pointer.
            ASSERT_NE(Data(packet, i), nullptr);
            EXPECT_EQ(Length(packet, i), 16);
            std::fill_n(Data(packet, i), 16, uint8_t(0xA5)); // ASan checks the block's size
            blocks.insert(Data(packet, i));
        } else {
            EXPECT_EQ(Data(packet, i), nullptr);
            EXPECT_EQ(Length(packet, i), 0);
        }
    }
    // The set drops duplicates, so two buffers sharing a block would make it smaller than the
    // number of selected bits: 4 for 0b1111, 0 for a selector that names nothing.
    EXPECT_EQ(blocks.size(), size_t(std::popcount(GetParam().buffers)));
    host::FreePacketBuffer(&packet, OXA_BUFFER_ALL);
}

TEST_P(SelectorTest, FreePacketBufferReleasesOnlyTheSelectedBuffers)
{
    TProtocolPacket packet{};
    packet.Command = 5;
    packet.OnMessage = &SomeOtherMessageProc;
    host::AllocPacketBuffer(&packet, OXA_BUFFER_ALL, 8);
    uint8_t *before[4];
    for (int i = 0; i < 4; ++i)
        before[i] = Data(packet, i);

    // For a selector such as 5 this must release nothing, leaving all four blocks to the final
    // call.
    host::FreePacketBuffer(&packet, GetParam().selector);

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(Data(packet, i), Selected(GetParam(), i) ? nullptr : before[i]);
        EXPECT_EQ(Length(packet, i), Selected(GetParam(), i) ? 0 : 8);
    }
    EXPECT_EQ(packet.Command, 5);
    EXPECT_EQ(packet.OnMessage, &SomeOtherMessageProc);
    // A buffer released twice would fail here under ASan, one kept would leak.
    host::FreePacketBuffer(&packet, OXA_BUFFER_ALL);
}

class NonPositiveSizeTest : public ::testing::TestWithParam<int32_t> {};

INSTANTIATE_TEST_SUITE_P(Sizes, NonPositiveSizeTest, ::testing::Values(0, -1, INT32_MIN));

TEST_P(NonPositiveSizeTest, AllocPacketBufferChangesNothing)
{
    // One buffer is filled beforehand and the others are empty, so the test catches both a
    // replaced block and a newly set one.
    uint8_t held[3] = {};
    TProtocolPacket packet{};
    packet.FrameData = held;
    packet.FrameLen = 3;

    host::AllocPacketBuffer(&packet, OXA_BUFFER_ALL, GetParam());

    EXPECT_EQ(packet.ParamData, nullptr);
    EXPECT_EQ(packet.ParamLen, 0);
    EXPECT_EQ(packet.FrameData, held);
    EXPECT_EQ(packet.FrameLen, 3);
    EXPECT_EQ(packet.RawData, nullptr);
    EXPECT_EQ(packet.DecodedData, nullptr);
}

// A pointer with no positive length is not the host's to release, but the
// buffer is emptied all the same.
struct UnreleasedBuffer {
    bool withPointer;
    int32_t length;
};

void PrintTo(const UnreleasedBuffer &b, std::ostream *out)
{
    *out << (b.withPointer ? "pointer" : "null") << ", length " << b.length;
}

class UnreleasedBufferTest : public ::testing::TestWithParam<UnreleasedBuffer> {};

INSTANTIATE_TEST_SUITE_P(Buffers, UnreleasedBufferTest,
                         ::testing::Values(UnreleasedBuffer{false, 0}, UnreleasedBuffer{false, 5},
                                           UnreleasedBuffer{true, 0}, UnreleasedBuffer{true, -4}));

TEST_P(UnreleasedBufferTest, FreePacketBufferReleasesNothingAndClears)
{
    uint8_t onStack[4] = {};
    TProtocolPacket packet{};
    // When a pointer is given it points at the stack, so an attempt to free it would be reported
    // by ASan.
    packet.RawData = GetParam().withPointer ? onStack : nullptr;
    // A null pointer with length 5 must still end with length 0, so clearing cannot depend on
    // there being a block.
    packet.RawLen = GetParam().length;

    host::FreePacketBuffer(&packet, OXA_BUFFER_RAW);

    EXPECT_EQ(packet.RawData, nullptr);
    EXPECT_EQ(packet.RawLen, 0);
}

// The host knows its own blocks: a length that lies about one does not keep
// it from being released.
class HandedOutBlockTest : public ::testing::TestWithParam<int32_t> {};

INSTANTIATE_TEST_SUITE_P(Lengths, HandedOutBlockTest, ::testing::Values(0, -4, INT32_MIN));

// Zero and negative lengths stop a release in UnreleasedBufferTest, but here the pointer came from
// AllocPacketBuffer, and that origin decides.
TEST_P(HandedOutBlockTest, FreePacketBufferReleasesItWhateverItsLength)
{
    TProtocolPacket packet{};
    host::AllocPacketBuffer(&packet, OXA_BUFFER_FRAME, 8);
    ASSERT_NE(packet.FrameData, nullptr);
    // The address is saved as an integer before the release, since a pointer to a freed block may
    // no longer be used.
    const auto block = reinterpret_cast<std::uintptr_t>(packet.FrameData);
    packet.FrameLen = GetParam();

    host::FreePacketBuffer(&packet, OXA_BUFFER_FRAME);

    EXPECT_EQ(packet.FrameData, nullptr);
    EXPECT_EQ(packet.FrameLen, 0);
    // StillAllocated may have no answer; the release check is then skipped and only the cleared
    // fields are verified.
    if (const auto allocated = StillAllocated(block)) {
        EXPECT_FALSE(*allocated);
    }
}

TEST(FreePacketBuffer, ReleasesABlockHeldByTwoBuffersOnce)
{
    TProtocolPacket packet{};
    host::AllocPacketBuffer(&packet, OXA_BUFFER_FRAME, 8);
    // Both buffers now hold the same pointer with a positive length, so each looks releasable on
    // its own. Both must still end up null.
    packet.DecodedData = packet.FrameData;
    packet.DecodedLen = 8;

    host::FreePacketBuffer(&packet, OXA_BUFFER_ALL); // a second free() would be reported by ASan

    EXPECT_EQ(packet.FrameData, nullptr);
    EXPECT_EQ(packet.DecodedData, nullptr);
}

struct MessageCase {
    int32_t code;
    std::string text;
    int32_t length;
    // Holds nothing when no text is to be produced, which is the expected result for zero and
    // negative lengths.
    std::optional<std::string> shown;
};

void PrintTo(const MessageCase &c, std::ostream *out)
{
    *out << "code " << c.code << ", length " << c.length;
}

class ProtocolMessageTextTest : public ::testing::TestWithParam<MessageCase> {};

// Length counts bytes: 3 of "abcdef" gives "abc". Byte E9 is one Latin-1 character and becomes two
// bytes in UTF-8. The case with an embedded NUL passes explicit sizes, 3 and 9 + 3 = 12, because a
// string built from a plain literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(Messages, ProtocolMessageTextTest,
                         ::testing::Values(MessageCase{12, "CRC error", 9, "ERROR(12):CRC error"},
                                           MessageCase{-3, "abcdef", 3, "ERROR(-3):abc"},
                                           MessageCase{INT32_MIN, "x", 1, "ERROR(-2147483648):x"},
                                           MessageCase{7, "\xE9t\xE9", 3, "ERROR(7):\u00E9t\u00E9"},
                                           MessageCase{1, std::string("a\0b", 3), 3,
                                                       std::string("ERROR(1):a\0b", 12)},
                                           MessageCase{12, "CRC error", 0, std::nullopt},
                                           MessageCase{12, "CRC error", -1, std::nullopt}));

TEST_P(ProtocolMessageTextTest, TakesExactlyLengthBytesOfLatin1Text)
{
    // Exactly the text's bytes on the heap, no terminator: reading past
    // Length would be reported by ASan.
    std::vector<char> text(GetParam().text.begin(), GetParam().text.end());
    EXPECT_EQ(host::ProtocolMessageText(GetParam().code, text.data(), GetParam().length), GetParam().shown);
}

TEST(ShowProtocolMessage, ShowsTheTextThroughTheSinkUnlessLengthIsZero)
{
    RecordingSink sink;
    // The sink is a local object, so it has to be unset again before the test ends; otherwise the
    // host would keep a pointer to a destroyed sink.
    host::SetMessageSink(&sink);
    host::ShowProtocolMessage(12, "CRC error", 9);
    host::ShowProtocolMessage(12, "CRC error", 0);
    host::SetMessageSink(nullptr);

    // Two calls were made but one message is expected, which shows that the call with length 0
    // added nothing.
    EXPECT_EQ(sink.messages, std::vector<std::string>{"ERROR(12):CRC error"});
    EXPECT_TRUE(sink.errors.empty());
}

} // namespace
