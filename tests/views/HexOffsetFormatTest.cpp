// SPDX-License-Identifier: MIT
#include "views/HexCharTable.h"
#include "views/HexOffsetFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// Checks how offset formats turn a position into text and how the character tables map stored
// bytes to shown characters and typed characters to bytes. Each format case goes through Parse and
// then Format, while malformed formats must come back from Parse as an empty optional.
// CustomCharTable hands out one process-wide table by reference, so the fixture saves it before
// each of its tests and puts it back afterwards.
struct OffsetCase {
    const char *format;
    std::int64_t position;
    std::string text;
};

class OffsetText : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetText, FormatsThePosition)
{
    const OffsetCase &c = GetParam();
    auto format = HexOffsetFormat::Parse(QString::fromLatin1(c.format));
    // Stops here on a failed parse, since the next line dereferences the optional.
    ASSERT_TRUE(format.has_value());
    EXPECT_EQ(format->Format(c.position).toStdString(), c.text);
}

// The numbers inside a format are hexadecimal: base 10 is sixteen, A is ten, and 40 asks for 64
// digits. With "4%4!A:[|]", 0x100 is 256, divided by 4 gives 64, padded to four decimal digits
// gives 0064. A longer number is never cut to the width, and -1 shows as 0.
INSTANTIATE_TEST_SUITE_P(
    Formats, OffsetText,
    ::testing::Values(OffsetCase{"8!10:|:", 0, "00000000:"}, OffsetCase{"8!10:|:", 0x10, "00000010:"},
                      OffsetCase{"8!10:|:", 0x1F0, "000001F0:"}, OffsetCase{"8!10:|:", 0x1000, "00001000:"},
                      OffsetCase{"8!10:|:", 0x7FFFFFFF, "7FFFFFFF:"},
                      OffsetCase{"8!10:|:", 0x123456789A, "123456789A:"}, OffsetCase{"10:|", 255, "FF"},
                      OffsetCase{"A:0x|h", 4096, "0x4096h"}, OffsetCase{"4%4!A:[|]", 0x100, "[0064]"},
                      OffsetCase{"2:|", 5, "101"}, OffsetCase{"40!2:|", 1, std::string(63, '0') + "1"},
                      OffsetCase{"2:|", INT64_MAX, std::string(63, '1')}, OffsetCase{"2:|", -1, "0"}));

TEST(OffsetFormat, RejectsMalformedFormats)
{
    // Bases 1 and 11 (17 in decimal) and width 41 (65) lie just outside what is accepted, and a
    // divisor of 0 is refused.
    for (const char *text : {"", "8!10", "8!10:", "8!1:|:", "8!11:|:", "0%10:|:", "x!10:|:", "8!!10:|:",
                             "41!10:|:", "0x8!10:|:", " 8!10:|:"})
        EXPECT_FALSE(HexOffsetFormat::Parse(QString::fromLatin1(text)).has_value()) << text;
}

class CharTableTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = CustomCharTable(); }
    void TearDown() override { CustomCharTable() = saved_; }
    TMPHCharTable saved_{};
};

TEST_F(CharTableTest, ViewTableShowsPrintableBytesAndDotsForTheRest)
{
    CustomCharTable() = ViewCharTable;
    std::string shown;
    for (int b : {0x41, 0x00, 0x7F, 0x80, 0xFF, 0x0D, 0x0A, 0x20})
        shown += static_cast<char>(shownCharacter(tkCustom, '0', static_cast<std::uint8_t>(b)));
    // 0x7F comes through as itself; 0x00, 0x80, 0xFF and the line ends become dots.
    EXPECT_EQ(shown, std::string("A.\x7f.... "));
    // Typed characters are stored unchanged, the high half included.
    EXPECT_EQ(storedByte(tkCustom, 0xE9), 0xE9);
    EXPECT_EQ(storedByte(tkCustom, 'a'), 'a');
}

TEST(CharTable, ProcessTableStartsAsIdentityWithControlCodesMasked)
{
    // Tests that write the table put it back, so it is still the initial one here.
    const TMPHCharTable &table = CustomCharTable();
    // The table holds two maps of 256 entries one after the other, so both halves are checked.
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(table[static_cast<std::size_t>(i)], i);
        ASSERT_EQ(table[static_cast<std::size_t>(256 + i)], i);
    }
    EXPECT_EQ(shownCharacter(tkCustom, '0', 0x01), '0');
    EXPECT_EQ(shownCharacter(tkCustom, '0', 0xE9), 0xE9);
}

TEST(CharTable, AsciiTranslationMasksHighBytesAndRefusesThemTyped)
{
    EXPECT_EQ(shownCharacter(tkASCII, '0', 'A'), 'A');
    EXPECT_EQ(shownCharacter(tkASCII, '0', 0x0D), '0');
    EXPECT_EQ(shownCharacter(tkASCII, '0', 0xC8), '0');
    EXPECT_EQ(storedByte(tkASCII, 'A'), 'A');
    // -1 lies outside the byte range, so a refusal can't be mistaken for a stored byte.
    EXPECT_EQ(storedByte(tkASCII, 0xE9), -1);
    EXPECT_EQ(shownCharacter(tkAsIs, '.', 0xE9), 0xE9);
}
