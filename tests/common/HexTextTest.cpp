// SPDX-License-Identifier: MIT
#include "common/HexText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// One row of the table below: hexToBytes must turn text, read in the given way, into exactly these
// bytes. The text is a plain C string, so a row can't contain a zero byte.
struct ReadCase {
    const char *text;
    HexReading reading;
    Bytes bytes;
};

class HexTextReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(HexTextReading, GivesTheBytes)
{
    const ReadCase &c = GetParam();
    EXPECT_EQ(hexToBytes(c.text, c.reading), c.bytes);
}

// The same text can differ by reading: "ABC" gives AB C0 with DigitsOnly but AB with WholePairs,
// and "1 B" gives 1B or nothing. In "0x0A,gG-ff" the digits left are 0 0 A f f, so the result is
// 00 AF F0. The literal with \xC8 is split because a hex escape takes in each hex digit that
// follows it.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexTextReading,
    ::testing::Values(
        // Digits only: separators and other letters dropped, an odd last digit padded.
        ReadCase{"1B", HexReading::DigitsOnly, {0x1B}},
        ReadCase{"1b 5B", HexReading::DigitsOnly, {0x1B, 0x5B}},
        ReadCase{"1 B", HexReading::DigitsOnly, {0x1B}},
        ReadCase{"ABC", HexReading::DigitsOnly, {0xAB, 0xC0}}, ReadCase{"1", HexReading::DigitsOnly, {0x10}},
        ReadCase{"", HexReading::DigitsOnly, {}}, ReadCase{"xyz", HexReading::DigitsOnly, {}},
        ReadCase{"0x0A,gG-ff", HexReading::DigitsOnly, {0x00, 0xAF, 0xF0}},
        ReadCase{"\xC8"
                 "0\xB9"
                 "9",
                 HexReading::DigitsOnly,
                 {0x09}},
        // Whole pairs only: a digit without its partner is dropped.
        ReadCase{"1B 5b", HexReading::WholePairs, {0x1B, 0x5B}},
        ReadCase{"1B 2 3C", HexReading::WholePairs, {0x1B, 0x3C}},
        ReadCase{"ABC", HexReading::WholePairs, {0xAB}}, ReadCase{"1 B", HexReading::WholePairs, {}},
        ReadCase{"00ff\r\n7f", HexReading::WholePairs, {0x00, 0xFF, 0x7F}},
        ReadCase{"", HexReading::WholePairs, {}}));

TEST(HexText, DigitValuesOfEveryCharacter)
{
    // Goes past 127 so that the cast also yields negative values where char is signed; these must
    // give -1 like other characters that aren't digits.
    for (int c = 0; c < 256; ++c) {
        int expected = -1;
        if (c >= '0' && c <= '9')
            expected = c - '0';
        else if (c >= 'A' && c <= 'F')
            expected = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            expected = c - 'a' + 10;
        EXPECT_EQ(hexDigitValue(static_cast<char>(c)), expected) << "character " << c;
    }
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(hexDigitValue(hexDigit(v)), v);
    EXPECT_EQ(hexDigit(10), 'A');
}

TEST(HexText, EveryByteWrittenAndReadBack)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string text = bytesToHex(all);
    // Two digits for each of 256 bytes. An ASSERT, because the substr calls below throw if the
    // text is too short.
    ASSERT_EQ(text.size(), 512u);
    EXPECT_EQ(text.substr(0, 6), "000102");
    // Byte 7F starts at digit 254; the six digits cross from 7F to 80, where a signed char turns
    // negative.
    EXPECT_EQ(text.substr(0x7F * 2, 6), "7F8081");
    EXPECT_EQ(text.substr(506), "FDFEFF");
    const Bytes back = hexToBytes(text, HexReading::WholePairs);
    EXPECT_EQ(std::string(back.begin(), back.end()), all);
}

TEST(HexText, SeparatorGoesBetweenPairsOnly)
{
    EXPECT_EQ(bytesToHex(std::string("\x1b\x0d\xff", 3), " "), "1B 0D FF");
    EXPECT_EQ(bytesToHex(std::string("\x1b", 1), ", "), "1B");
    EXPECT_EQ(bytesToHex(std::string(), " "), "");
    // The length is given because the constructor would otherwise stop at the zero byte, which has
    // to come out as 00.
    EXPECT_EQ(bytesToHex(std::string("A\0B", 3)), "410042");
}

TEST(HexText, WritesPairsIntoABufferAndSaysWhereItEnded)
{
    const std::uint8_t bytes[] = {0xC8, 0x01};
    // The dashes show how far the writing went: two bytes fill four places, and the last two must
    // stay, so no terminating zero is written either.
    char out[6] = {'-', '-', '-', '-', '-', '-'};
    EXPECT_EQ(writeHexPairs(bytes, 2, out), out + 4);
    EXPECT_EQ(std::string(out, 6), "C801--");

    // Lengths around the sixteen-byte steps, from every kind of start.
    std::vector<std::uint8_t> many(64);
    // Spreads the values over both digits: the first three bytes are 03, FA and F1.
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<std::uint8_t>(0xF7 * i + 3);
    // Each start is tried with each count that fits, from 0 up to 64 less the start, so 15, 16 and
    // 17 are among them.
    for (std::size_t start : {0u, 1u, 7u})
        for (std::size_t count = 0; count + start <= many.size(); ++count) {
            std::string expected;
            for (std::size_t i = start; i < start + count; ++i) {
                expected += hexDigit(many[i] >> 4);
                // Passes the whole byte and counts on hexDigit using the low four bits: FA gives F
                // from the shifted call and A from this one.
                expected += hexDigit(many[i]);
            }
            // One place more than needed, so a write past the end would replace the last dash.
            std::string written(2 * count + 1, '-');
            EXPECT_EQ(writeHexPairs(many.data() + start, count, written.data()), written.data() + 2 * count);
            EXPECT_EQ(written, expected + "-") << "start " << start << ", count " << count;
        }
}

TEST(HexText, NumbersOfOneToFifteenDigits)
{
    EXPECT_EQ(hexNumber("10"), 16);
    EXPECT_EQ(hexNumber("fF"), 255);
    // Fifteen digits are the most allowed. The sixteen in the list below are refused for their
    // count, though that value would fit in 64 bits.
    EXPECT_EQ(hexNumber("FFFFFFFFFFFFFFF"), 0xFFFFFFFFFFFFFFFLL);
    for (const char *bad : {"", "1000000000000000", "0x10", " 10", "1 ", "-1", "G"})
        EXPECT_FALSE(hexNumber(bad).has_value()) << bad;
}

} // namespace
